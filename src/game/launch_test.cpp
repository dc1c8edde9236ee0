#include "game/launch.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/spawn.h"
#include "platform/native_path.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace vxo::game {
namespace {

using std::chrono::milliseconds;
using testing::ReadFile;
using testing::WriteFile;

#ifndef _WIN32
// A stand-in for a program of the client folder: records its working folder and its
// arguments beside itself, then sleeps and exits as its "behaviour" file says (on
// Windows the stand-in program of win/standin.cpp does the same).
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
#endif

// The stand-in program at `path`.
void installRecorder(const std::string& path) {
#ifdef _WIN32
  std::filesystem::create_directories(platform::FsPath(path).parent_path());
  std::filesystem::copy_file(platform::FsPath(STANDIN), platform::FsPath(path),
                             std::filesystem::copy_options::overwrite_existing);
#else
  writeProgram(path, kRecorder);
#endif
}

// The argument file a program wrote, once it is there.
std::string argsOf(const std::string& program) {
  // Polls for up to 500 × 10 ms, about 5 seconds. The scripts write to a .tmp name and rename it,
  // so once the file exists its content is complete.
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
    installRecorder(exe);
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
      // Spaces, quotes and backslashes: each value stays one argument, unchanged.
      {{"A \"1\" \\", "T\\\"2 \\\\", "10.0.0.7 \\\"x\\"}, "0 0",
       "account=A \"1\" \\\npassword=T\\\"2 \\\\\nip=10.0.0.7 \\\"x\\\n", true, 0},
      {{"A b", "T 2", "1.2.3.4"}, "2 0", "account=A b\npassword=T 2\nip=1.2.3.4\n", false, 0},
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
    if (!c.exited) {
      EXPECT_TRUE(l->Settle(milliseconds(10000)).Exited) << "its end is seen later";
    }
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
  // Only lengths appear for the first two values: "token123" is logged as 8 characters.
  EXPECT_EQ(a.Redacted(), "account=<3 chars> password=<8 chars> ip=");
  EXPECT_FALSE((LaunchArgs{"acc", "", "1.2.3.4"}).Complete());
}

TEST_F(Game, LocalisationAndMissingFiles) {
  auto ru = Prepare(system, "VX.exe", true, "ru");
  ASSERT_TRUE(ru.has_value()) << ru.error().Message();
  EXPECT_EQ(ReadFile(system + "/Localization.ini"), "русский");
#ifndef _WIN32  // Windows files have no mode
  struct stat st;
  ASSERT_EQ(::stat((system + "/Localization.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif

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

  // There but not a program it can run (Linux: a download keeps no mode; Windows: not
  // an executable): prepared, but it cannot start.
#ifdef _WIN32
  WriteFile(exe, "not a program");
#else
  ::chmod(exe.c_str(), 0644);
#endif
  auto plain = Prepare(system, "VX.exe", false, "en");
  ASSERT_TRUE(plain.has_value()) << plain.error().Message();
  auto started = plain->Start({.Account = "a", .Password = "p", .IP = ""});
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().Message().starts_with("start " + exe + ": ")) << started.error().Message();
}

#ifndef _WIN32  // Linux alone starts a Windows program through wine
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
// descriptor, not even one opened without close-on-exec (as a library may). On Windows
// see NoHandleOfTheLauncherIsInherited.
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

#else
// The file the stand-in wrote beside itself once its arguments are there.
std::string besideOf(const std::string& program, const std::string& suffix) {
  argsOf(program);
  return ReadFile(program + suffix);
}

TEST_F(Game, RuntimeInstallerOnce) {
  const std::string installer = system + "/vcredist_x86.exe";
  installRecorder(installer);
  behave("0 0");
  EXPECT_EQ(InstallVcredistOnce(system, true).value_or(true), false);
  EXPECT_FALSE(std::filesystem::exists(platform::FsPath(installer + ".args")));
  auto ran = InstallVcredistOnce(system, false);
  ASSERT_TRUE(ran.has_value()) << ran.error().Message();
  EXPECT_TRUE(*ran);
  EXPECT_EQ(argsOf(installer), "/Q\n");
  EXPECT_EQ(ReadFile(installer + ".cwd"), system + "\n");

  std::this_thread::sleep_for(milliseconds(200));  // let it end before its file goes
  std::filesystem::remove(platform::FsPath(installer));
  EXPECT_EQ(InstallVcredistOnce(system, false).value_or(true), false);
}

// The game and the runtime installer get no handle of the launcher's, not even one made
// inheritable (as a library may).
TEST_F(Game, NoHandleOfTheLauncherIsInherited) {
  const std::string marker = dir / "launcher-only.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE h = ::CreateFileW(platform::NativePath(marker).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::SetEnvironmentVariableW(L"VXO_STANDIN_HANDLE", std::to_wstring(reinterpret_cast<uintptr_t>(h)).c_str());
  behave("0 0");

  // The stand-in does see the handle when it is handed on.
  testing::Run({exe});
  EXPECT_NE(besideOf(exe, ".handle").find("launcher-only.txt"), std::string::npos) << ReadFile(exe + ".handle");

  const std::string installer = system + "/vcredist_x86.exe";
  installRecorder(installer);
  std::filesystem::remove(platform::FsPath(exe + ".args"));
  auto g = Prepare(system, "VX.exe", false, "en");
  ASSERT_TRUE(g.has_value()) << g.error().Message();
  auto l = g->Start(LaunchArgs{"A1", "T2", ""});
  ASSERT_TRUE(l.has_value()) << l.error().Message();
  EXPECT_TRUE(l->Settle(milliseconds(5000)).Exited);
  auto ran = InstallVcredistOnce(system, false);
  ASSERT_TRUE(ran.has_value()) << ran.error().Message();
  for (const std::string& program : {exe, installer}) EXPECT_EQ(besideOf(program, ".handle"), "none\n") << program;

  ::SetEnvironmentVariableW(L"VXO_STANDIN_HANDLE", nullptr);
  ::CloseHandle(h);
  std::this_thread::sleep_for(milliseconds(200));  // let the installer end before its file goes
}

// The path taken when the game demands administrator rights: the shell's "runas" verb
// with the same arguments and working folder.
TEST_F(Game, ElevatedStart) {
  behave("0 3");
  auto l = startElevated(exe, {"account=A b", "password=T\\\"2\\"}, system);
  ASSERT_TRUE(l.has_value()) << l.error().Message();
  EXPECT_TRUE(l->Elevated);
  EXPECT_GT(l->PID, 0);
  auto settled = l->Settle(milliseconds(10000));
  EXPECT_TRUE(settled.Exited);
  EXPECT_EQ(settled.ExitCode, 3);
  EXPECT_EQ(argsOf(exe), "account=A b\npassword=T\\\"2\\\n");
  EXPECT_EQ(ReadFile(exe + ".cwd"), system + "\n");

  auto missing = startElevated(system + "/Missing.exe", {}, system);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Message().starts_with("ShellExecuteExW runas " + system + "/Missing.exe: "))
      << missing.error().Message();
}
#endif

}  // namespace
}  // namespace vxo::game
