// The windowed launcher on Windows replacing itself with a newer published build:
// a copy of vxostrel-launcher.exe in a client folder (under Wine on the X server of the
// test's command) finds another build in its own manifest, downloads and checks it, moves
// itself aside, puts the new build at its path, starts it with "--NoSelfUpdate" and
// "--CleanupOld=" and exits; the new process deletes the old build. A publication that
// is not the published bytes, or not a program, leaves the running build where it is.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "windowed/win_launcher.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;
using testing::Count;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kDemoKey = FIXTURES "/demo-signing.key";
const std::string kStarting = "launcher starting ";
const std::string kShowing = "the window is showing";
const std::string kHandOff = "launcher updated; handing off to the new process version=L2";
const std::string kUpToDate = "the launcher is up to date version=L2";
const std::string kFailed = "self-update failed; continuing with the running launcher";

// "/" separators (a logged "\" is written "\\"), lower case: Windows paths compared as
// the system does.
std::string comparable(std::string text) {
  std::ranges::replace(text, '\\', '/');
  for (size_t p; (p = text.find("//")) != std::string::npos;) text.erase(p, 1);
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The launcher's window's process, other than `except`, opened to be waited for and
// ended; nullptr while there is none.
HANDLE windowProcess(DWORD except) {
  HWND w = ::FindWindowW(L"VXOstrelLauncherWindow", nullptr);
  DWORD pid = 0;
  if (w == nullptr || ::GetWindowThreadProcessId(w, &pid) == 0 || pid == except) return nullptr;
  return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

// A copy of the launcher as the installed ("old") build in the client folder, and a
// newer build (the same program with bytes appended after its image: another hash, still
// a program that runs) published as version L2 of the launcher manifest's updater entry.
struct WinSelfUpdate : e2e::WinLauncherTest {
  std::string oldBuild = dir / "builds/old.exe", newBuild = dir / "builds/new/vxostrel-launcher.exe";
  std::string installed = client + "/vxostrel-launcher.exe";
  HANDLE relaunched = nullptr;  // the process the old build started, once found

  void SetUp() override {
    e2e::WinLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    published = {{"System/Localization-e.ini", "english"}, {"Data/a.pak", std::string(3000, 'a')}};
    Publish();
    if (HasFatalFailure()) return;
    fs::create_directories(testing::U8Path(dir / "builds/new"));
    fs::create_directories(testing::U8Path(client));
    fs::copy_file(testing::U8Path(LAUNCHER), testing::U8Path(oldBuild));
    fs::copy_file(testing::U8Path(LAUNCHER), testing::U8Path(newBuild));
    std::ofstream(testing::U8Path(newBuild), std::ios::binary | std::ios::app) << "\nanother build\n";
    fs::copy_file(testing::U8Path(oldBuild), testing::U8Path(installed));
  }

  void TearDown() override {
    if (relaunched != nullptr) {
      ::TerminateProcess(relaunched, 1);
      ::WaitForSingleObject(relaunched, 10000);
      ::CloseHandle(relaunched);
    }
    e2e::WinLauncherTest::TearDown();
  }

  // Publishes `build` as the launcher's file under pub/<name>/ and the launcher manifest
  // naming it as version L2 of the updater entry; that manifest's URL.
  std::string PublishLauncher(const std::string& name, const std::string& build) {
    const std::string folder = dir / ("builds/" + name), out = dir / ("pub/" + name);
    const std::string base = server.URL("/pub/" + name);
    fs::create_directories(testing::U8Path(folder));
    fs::copy_file(testing::U8Path(build), testing::U8Path(folder + "/vxostrel-launcher.exe"),
                  fs::copy_options::overwrite_existing);
    auto files = testing::Run({PUBLISH, "files", "--key", kDemoKey, "--client", folder, "--out", out, "--base-url",
                               base, "--type", "updater", "--version", "L2"});
    EXPECT_EQ(files.exitCode, 0) << files.err;
    auto doc = testing::Run({PUBLISH, "manifest", "--key", kDemoKey, "--out", out + "/manifest-launcher.json",
                             "--entry", "updater", "--version", "updater=L2=" + base + "/L2/files_list.json=live"});
    EXPECT_EQ(doc.exitCode, 0) << doc.err;
    return base + "/manifest-launcher.json";
  }

  // Starts the installed build with self-update on.
  void StartInstalled(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = CommonArgs();
    argv.insert(argv.begin(), installed);
    argv.insert(argv.end(), extra.begin(), extra.end());
    Launch(argv);
  }

  bool SameAs(const std::string& path, const std::string& build) const {
    const std::string a = ReadFile(path);
    return !a.empty() && a == ReadFile(build);
  }
};

TEST_F(WinSelfUpdate, AnOlderBuildSwapsItselfOutAndTheNewOneDeletesIt) {
  const std::string manifest = PublishLauncher("launcher", newBuild);
  const std::string stale = "--CleanupOld=" + (dir / "gone/vxostrel-launcher.exe.old");
  StartInstalled({"--LauncherManifestURL=" + manifest, stale});
  ASSERT_FALSE(HasFatalFailure());

  // The old process installs the new build and starts it. Under Wine, destroying the
  // window of a closing launcher takes about 2 s on this X server (the time goes between
  // DestroyWindow and the message loop's end), as long as the new process's clean-up
  // keeps trying: the old process is ended here once it has handed off, as a prompt exit.
  ASSERT_TRUE(WaitForLog(kHandOff));
  testing::Kill(launcher);
  ASSERT_TRUE(WaitForExit().has_value()) << Log() << Output();
  EXPECT_EQ(Count(Log(), kHandOff), 1) << Log();
  EXPECT_TRUE(SameAs(installed, newBuild)) << "the path does not hold the new build";
  EXPECT_FALSE(fs::exists(testing::U8Path(installed + ".new")));

  // The new process: the same arguments, the stale clean-up gone, its own two flags last.
  ASSERT_TRUE(e2e::PollUntil([&] { return Count(Log(), kStarting) >= 2; })) << Log();
  const std::string second = comparable(e2e::LineOf(Log(), kStarting, 1));
  size_t at = 0;
  for (const std::string& arg : {"--LaunchPath=" + client, "--LauncherManifestURL=" + manifest,
                                 std::string("--NoSelfUpdate"), "--CleanupOld=" + installed + ".old"}) {
    const size_t found = second.find(comparable(arg), at);
    EXPECT_NE(found, std::string::npos) << arg << " is missing or out of order in: " << second;
    if (found != std::string::npos) at = found + comparable(arg).size();
  }
  EXPECT_EQ(Count(second, "--cleanupold="), 1) << second;
  EXPECT_EQ(Count(second, "--noselfupdate"), 1) << second;

  ASSERT_TRUE(e2e::PollUntil([&] { return (relaunched = windowProcess(0)) != nullptr; })) << "no new window\n"
                                                                                          << Log();
  // Deleted within the clean-up's retries once the old process has gone.
  EXPECT_TRUE(e2e::PollUntil([&] { return !fs::exists(testing::U8Path(installed + ".old")); }, 5s))
      << "the old build was not deleted\n"
      << Log();
  EXPECT_TRUE(e2e::PollUntil([&] { return Count(Log(), kShowing) >= 1; })) << Log();
  const std::string fromSecond = Log().substr(Log().find(kStarting, Log().find(kStarting) + 1));
  EXPECT_EQ(Count(fromSecond, "self-update"), 0) << "the new process checked again:\n" << Log();

  ::PostMessageW(::FindWindowW(L"VXOstrelLauncherWindow", nullptr), WM_CLOSE, 0, 0);
  ASSERT_EQ(::WaitForSingleObject(relaunched, 60000), WAIT_OBJECT_0) << Log();
  DWORD code = 1;
  ::GetExitCodeProcess(relaunched, &code);
  EXPECT_EQ(code, 0u) << Log();
  ::CloseHandle(relaunched);
  relaunched = nullptr;

  // Started again, the new build finds itself up to date.
  StartInstalled({"--LauncherManifestURL=" + manifest});
  EXPECT_TRUE(WaitForLog(kUpToDate));
  EXPECT_TRUE(WaitForLog(kShowing));
  EXPECT_TRUE(SameAs(installed, newBuild));
  EXPECT_FALSE(fs::exists(testing::U8Path(installed + ".old")));
  CloseWindow();
}

// Other bytes than the published ones, or published bytes that are no program: the
// launcher says why, keeps the installed build and nothing lies beside it.
TEST_F(WinSelfUpdate, AnAlteredOrUnrunnablePublicationKeepsTheRunningBuild) {
  const std::string altered = PublishLauncher("altered", newBuild);
  {  // other bytes of the published length, inside the image
    std::fstream f(testing::U8Path(dir / "pub/altered/L2/files/vxostrel-launcher.exe"),
                   std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(100000);
    f << "not the published bytes";
  }
  std::mt19937 random(11);
  std::string noise(200 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 251 + 3);  // never "MZ" at the start
  WriteFile(dir / "noise.exe", noise);
  const std::string unrunnable = PublishLauncher("noise", dir / "noise.exe");

  struct Case {
    std::string name, manifest, error;
  } cases[] = {
      {"wrong hash", altered, "selfupdate: the downloaded executable failed its hash check"},
      {"not a program", unrunnable, "selfupdate: the downloaded build cannot run on this machine: it is not a PE file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartInstalled({"--LauncherManifestURL=" + c.manifest});
    ASSERT_TRUE(WaitForLog(kFailed));
    const std::string line = e2e::LineOf(Log(), kFailed);
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    EXPECT_NE(line.find("updateAvailable=true"), std::string::npos) << line;
    EXPECT_TRUE(WaitForLog(kShowing));
    EXPECT_TRUE(SameAs(installed, oldBuild)) << "the installed build changed";
    EXPECT_FALSE(fs::exists(testing::U8Path(installed + ".new")));
    EXPECT_FALSE(fs::exists(testing::U8Path(installed + ".old")));
    EXPECT_EQ(Count(Log(), kStarting), 1) << Log();
    EXPECT_TRUE(Running()) << Log() << Output();
    CloseWindow();
  }
}

}  // namespace
}  // namespace vxo
