#include "game/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace vxo::game {
namespace {

using std::chrono::milliseconds;
using testing::ReadFile;
using testing::WriteFile;

// A stand-in for a program of the client folder: records its working folder and its
// arguments beside itself, then sleeps and exits as its "behaviour" file says.
const char* kRecorder = R"(#!/bin/sh
here=$(dirname "$0")
pwd > "$0.cwd"
printf '%s\n' "$@" > "$0.args.tmp" && mv "$0.args.tmp" "$0.args"
read -r pause code < "$here/behaviour" || { pause=0; code=0; }
sleep "$pause"
exit "$code"
)";

void writeProgram(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  ::chmod(path.c_str(), 0755);
}

// The argument file a program wrote, once it is there.
std::string argsOf(const std::string& program) {
  for (int i = 0; i < 500 && !std::filesystem::exists(program + ".args"); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  return ReadFile(program + ".args");
}

struct Game : ::testing::Test {
  testing::TempDir dir;
  std::string system = dir / "System";
  std::string exe = system + "/VX.exe";
  Game() {
    writeProgram(exe, kRecorder);
    WriteFile(system + "/Localization-e.ini", "english");
    WriteFile(system + "/Localization-ru.ini", "русский");
  }
  void behave(const std::string& pauseAndCode) { WriteFile(system + "/behaviour", pauseAndCode + "\n"); }
};

TEST_F(Game, StartsWithTheSessionValuesAndSettles) {
  auto g = Prepare(system, "VX.exe", false, "en");
  ASSERT_TRUE(g.has_value()) << g.error().Message();
  EXPECT_EQ(g->exePath, exe);
  EXPECT_EQ(g->dir, system);

  struct Case {
    LaunchArgs args;
    std::string pauseAndCode, want;
    bool exited;
    int code;
  } cases[] = {
      {{"A1", "T2", ""}, "0 0", "account=A1\npassword=T2\n", true, 0},
      {{"A1", "T2", "10.0.0.7"}, "0 1", "account=A1\npassword=T2\nip=10.0.0.7\n", true, 1},
      {{"A b", "T 2", "1.2.3.4"}, "5 0", "account=A b\npassword=T 2\nip=1.2.3.4\n", false, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(exe + ".args");
    behave(c.pauseAndCode);
    auto l = g->Start(c.args);
    ASSERT_TRUE(l.has_value()) << l.error().Message();
    EXPECT_GT(l->PID, 0);
    EXPECT_FALSE(l->Elevated);
    auto settled = l->Settle(c.exited ? milliseconds(2000) : milliseconds(300));
    EXPECT_EQ(settled.Exited, c.exited) << c.want;
    EXPECT_EQ(settled.ExitCode, c.code) << c.want;
    EXPECT_EQ(argsOf(exe), c.want);
    EXPECT_EQ(ReadFile(exe + ".cwd"), system + "\n");
  }

  std::filesystem::remove(exe + ".args");
  behave("0 0");
  auto bare = g->StartWithoutToken();
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->Settle(milliseconds(2000)).Exited);
  EXPECT_EQ(argsOf(exe), "\n");  // printf of no arguments: one empty line
}

TEST_F(Game, ArgumentsAndTheirLogForm) {
  LaunchArgs a = ArgsFromLogin(LoginResult{"acc", "token123", ""});
  EXPECT_EQ(a.CommandLine(), (std::vector<std::string>{"account=acc", "password=token123"}));
  EXPECT_TRUE(a.Complete());
  EXPECT_EQ(a.Redacted(), "account=<3 chars> password=<8 chars> ip=");
  EXPECT_FALSE((LaunchArgs{"acc", "", "1.2.3.4"}).Complete());
}

TEST_F(Game, LocalisationAndMissingFiles) {
  auto ru = Prepare(system, "VX.exe", true, "ru");
  ASSERT_TRUE(ru.has_value()) << ru.error().Message();
  EXPECT_EQ(ReadFile(system + "/Localization.ini"), "русский");
  struct stat st;
  ASSERT_EQ(::stat((system + "/Localization.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  WriteFile(system + "/Localization.ini", "kept");
  ASSERT_TRUE(Prepare(system, "VX.exe", true, "de").has_value());
  ASSERT_TRUE(Prepare(system, "VX.exe", false, "en").has_value());
  EXPECT_EQ(ReadFile(system + "/Localization.ini"), "kept");

  std::filesystem::remove(system + "/Localization-e.ini");
  auto noEnglish = Prepare(system, "VX.exe", true, "ru");
  ASSERT_FALSE(noEnglish.has_value());
  EXPECT_TRUE(Is(noEnglish.error(), kFilesMissing));
  EXPECT_EQ(noEnglish.error().Message(), "required game files are missing: Localization-e.ini");

  auto noGame = Prepare(system, "Other.exe", false, "en");
  ASSERT_FALSE(noGame.has_value());
  EXPECT_EQ(noGame.error().Message(), "required game files are missing: " + system + "/Other.exe");

  // There but not executable (a download keeps no mode): prepared, but it cannot start.
  ::chmod(exe.c_str(), 0644);
  auto plain = Prepare(system, "VX.exe", false, "en");
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  auto started = plain->Start({.Account = "a", .Password = "p", .IP = ""});
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().Message().starts_with("start " + exe + ": ")) << started.error().Message();
}

TEST_F(Game, WindowsProgramsRunThroughWine) {
  // A stand-in for wine, first on PATH, that records what it was asked to run.
  std::string bin = dir / "bin";
  writeProgram(bin + "/wine", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/wine.args.tmp\" && mv \"$(dirname \"$0\")/wine.args.tmp\" \"$(dirname \"$0\")/wine.args\"\n");
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  WriteFile(exe, std::string("MZ\x90\0\x03", 5));
  auto g = Prepare(system, "VX.exe", false, "en");
  ASSERT_TRUE(g.has_value());
  auto l = g->Start(LaunchArgs{"A1", "T2", ""});
  ASSERT_TRUE(l.has_value()) << l.error().Message();
  EXPECT_TRUE(l->Settle(milliseconds(2000)).Exited);
  EXPECT_EQ(ReadFile(bin + "/wine.args"), exe + "\naccount=A1\npassword=T2\n");

  // The runtime installer, once.
  WriteFile(system + "/vcredist_x86.exe", "MZ");
  std::filesystem::remove(bin + "/wine.args");
  EXPECT_EQ(InstallVcredistOnce(system, true).value_or(true), false);
  auto ran = InstallVcredistOnce(system, false);
  ASSERT_TRUE(ran.has_value()) << ran.error().Message();
  EXPECT_TRUE(*ran);
  EXPECT_EQ(argsOf(bin + "/wine"), system + "/vcredist_x86.exe\n/Q\n");

  // Without wine, starting fails with the reason.
  ::setenv("PATH", (dir / "nowhere").c_str(), 1);
  auto noWine = g->Start(LaunchArgs{"A1", "T2", ""});
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(noWine.has_value());
  EXPECT_NE(noWine.error().Message().find("through wine"), std::string::npos) << noWine.error().Message();

  std::filesystem::remove(system + "/vcredist_x86.exe");
  EXPECT_EQ(InstallVcredistOnce(system, false).value_or(true), false);
}

// The game and the runtime installer get the launcher's standard streams and no other
// descriptor, not even one opened without close-on-exec (as a library may).
TEST_F(Game, StartedProgramsGetOnlyTheStandardStreams) {
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);  // no O_CLOEXEC
  struct stat st;
  ASSERT_EQ(::fstat(leaky[0], &st), 0);
  const std::string leaked = " -> pipe:[" + std::to_string(st.st_ino) + "]";

  const std::string lister = "#!/bin/sh\nls -l /proc/self/fd > \"$0.fds.tmp\" && mv \"$0.fds.tmp\" \"$0.fds\"\n";
  writeProgram(exe, lister);
  std::string bin = dir / "bin";
  writeProgram(bin + "/wine", lister);
  WriteFile(system + "/vcredist_x86.exe", "MZ");
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  auto g = Prepare(system, "VX.exe", false, "en");
  ASSERT_TRUE(g.has_value()) << g.error().Message();
  auto l = g->Start(LaunchArgs{"A1", "T2", ""});
  ASSERT_TRUE(l.has_value()) << l.error().Message();
  EXPECT_TRUE(l->Settle(milliseconds(2000)).Exited);
  auto ran = InstallVcredistOnce(system, false);
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(ran.has_value()) << ran.error().Message();
  ::close(leaky[0]);
  ::close(leaky[1]);

  for (const std::string& program : {exe, bin + "/wine"}) {
    for (int i = 0; i < 500 && !std::filesystem::exists(program + ".fds"); ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    const std::string fds = ReadFile(program + ".fds");
    EXPECT_NE(fds.find(" 2 -> "), std::string::npos) << program << "\n" << fds;
    EXPECT_EQ(fds.find(leaked), std::string::npos) << program << "\n" << fds;
  }
}

}  // namespace
}  // namespace vxo::game
