// The windowed launcher replacing itself with a newer published build: a copy of the
// launcher program finds another build in its own manifest, puts it in place of its
// executable, starts it with the same arguments and exits; the new process deletes the
// old build and opens its window. Broken or missing publications leave the running
// launcher as it is.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/https_server.h"
#include "support/refused_manifests.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "windowed/fixture.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;
using testing::Count;
using testing::ReadFile;
using testing::WriteFile;
namespace fs = std::filesystem;

const std::string kStarting = "launcher starting ";
const std::string kShowing = "the window is showing";
const std::string kHandOff = "launcher updated; handing off to the new process version=L2";
const std::string kUpToDate = "the launcher is up to date version=L2";
const std::string kFailed = "self-update failed; continuing with the running launcher";

// Whether two files hold the same bytes (the launcher is too big to hold twice in memory
// for every comparison).
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> bx(1 << 20), by(1 << 20);
  while (true) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount()) return false;
    if (x.gcount() == 0) return true;
    if (!std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
  }
}

bool Executable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0100);
}

// The processes, other than `except`, whose program is `exe`.
std::vector<pid_t> ProcessesOf(const std::string& exe, pid_t except = -1) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadFile(it->path().string() + "/cmdline");
    const std::string stat = ReadFile(it->path().string() + "/stat");
    const size_t close = stat.rfind(')');
    const bool zombie = close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
    const pid_t pid = std::stoi(name);
    if (!zombie && pid != except && cmdline.substr(0, cmdline.find('\0')) == exe) found.push_back(pid);
  }
  return found;
}

// A copy of the launcher program as the installed ("old") build, and a newer build (the
// same program with bytes appended: another hash, still runnable) published as the
// launcher's own manifest's updater entry.
struct SelfUpdate : e2e::WindowedLauncherTest {
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::string oldBuild = dir / "builds/old", newBuild = dir / "builds/new/vxostrel-launcher";
  std::string installed = dir / "app/vxostrel-launcher";
  pid_t relaunched = -1;  // the process the old build started, once found

  void SetUp() override {
    e2e::WindowedLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The launcher a build hands off to outlives its parent: it becomes this process's
    // child, to be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    caFile = dir / "ca.pem";
    WriteFile(caFile, ca.CertPem());
    server.ServeDir("/pub/", dir / "pub");
    manifestURL = server.URL("/pub/manifest.json");
    PublishTo(dir / "pub", server.URL("/pub"));

    fs::create_directories(dir / "builds/new");
    fs::create_directories(dir / "app");
    fs::copy_file(LAUNCHER, oldBuild);
    fs::copy_file(LAUNCHER, newBuild);
    std::ofstream(newBuild, std::ios::binary | std::ios::app) << "\nanother build\n";
    fs::copy_file(oldBuild, installed);
    ASSERT_TRUE(Executable(installed));
    program = installed;
    selfUpdate = true;
  }

  void TearDown() override {
    if (relaunched > 0) {
      ::kill(relaunched, SIGKILL);
      ::waitpid(relaunched, nullptr, 0);
    }
  }

  // Publishes the build in builds/<build>/ (by default the new one) as version `version`
  // of the updater entry under pub/<name>/, in a manifest issued at `issued` (default:
  // now); the launcher manifest's URL.
  std::string PublishLauncher(const std::string& name, const std::string& build = "new",
                              const std::string& version = "L2", const std::string& issued = "") {
    const std::string out = dir / ("pub/" + name), base = server.URL("/pub/" + name);
    RunTool({PUBLISH, "files", "--key", e2e::kDemoKey, "--client", dir / ("builds/" + build), "--out", out,
             "--base-url", base, "--type", "updater", "--version", version});
    std::vector<std::string> manifest = {PUBLISH,   "manifest", "--key",   e2e::kDemoKey, "--out",
                                         out + "/manifest-launcher.json", "--entry", "updater", "--version",
                                         "updater=" + version + "=" + base + "/" + version + "/files_list.json=live"};
    if (!issued.empty()) manifest.insert(manifest.end(), {"--issued", issued});
    RunTool(manifest);
    return base + "/manifest-launcher.json";
  }

  // The log from the `nth` (from 0) start on.
  std::string LogFromStart(size_t nth) {
    const std::string log = Log();
    size_t p = log.find(kStarting);
    for (; p != std::string::npos && nth > 0; --nth) p = log.find(kStarting, p + 1);
    return p == std::string::npos ? std::string() : log.substr(p);
  }

  // After a failed or skipped update: the installed build untouched and nothing beside
  // it, the launcher running with its window.
  void ExpectKeptRunning() {
    EXPECT_TRUE(WaitForLog(kShowing));
    EXPECT_TRUE(SameBytes(installed, oldBuild)) << "the installed build changed";
    EXPECT_TRUE(Executable(installed));
    EXPECT_FALSE(fs::exists(installed + ".new"));
    EXPECT_FALSE(fs::exists(installed + ".old"));
    EXPECT_EQ(Count(Log(), kStarting), 1) << Log();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(launcher->running()) << Log() << launcher->output();
    Terminate();
  }
};

TEST_F(SelfUpdate, AnOlderBuildUpdatesItselfHandsOffAndIsThenUpToDate) {
  const std::string launcherManifest = PublishLauncher("launcher");
  const std::string stale = "--CleanupOld=" + (dir / "gone/vxostrel-launcher.old");
  Start({"--LauncherManifestURL=" + launcherManifest, stale});

  // The old process installs the new build and ends.
  ASSERT_EQ(launcher->wait(), 0) << Log() << launcher->output();
  EXPECT_EQ(Count(Log(), kHandOff), 1) << Log();
  EXPECT_TRUE(SameBytes(installed, newBuild)) << "the path does not hold the new build";
  EXPECT_TRUE(Executable(installed));
  EXPECT_FALSE(fs::exists(installed + ".new"));

  // The new process starts with the same arguments, no stale clean-up, and its own.
  ASSERT_TRUE(e2e::WaitUntil([&] { return Count(Log(), kStarting) >= 2; })) << Log();
  const std::string second = e2e::LineWith(Log(), kStarting, 1);
  const std::vector<std::string> inOrder = {"--LaunchPath=" + client, "--ManifestURL=" + manifestURL,
                                            "--LauncherManifestURL=" + launcherManifest, "--NoSelfUpdate",
                                            "--CleanupOld=" + installed + ".old"};
  size_t at = 0;
  for (const std::string& arg : inOrder) {
    const size_t found = second.find(arg, at);
    EXPECT_NE(found, std::string::npos) << arg << " is missing or out of order in: " << second;
    if (found != std::string::npos) at = found + arg.size();
  }
  EXPECT_EQ(Count(second, "--CleanupOld="), 1) << second;
  EXPECT_EQ(Count(second, "--NoSelfUpdate"), 1) << second;

  ASSERT_TRUE(e2e::WaitUntil([&] { return ProcessesOf(installed).size() == 1; })) << "no single new process";
  relaunched = ProcessesOf(installed).front();
  EXPECT_TRUE(e2e::WaitUntil([&] { return !fs::exists(installed + ".old"); })) << "the old build was not deleted";
  EXPECT_TRUE(e2e::WaitUntil([&] { return Count(LogFromStart(1), kShowing) >= 1; })) << Log();
  EXPECT_EQ(Count(LogFromStart(1), "self-update"), 0) << "the new process checked again:\n" << Log();

  ::kill(relaunched, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(relaunched, &status, 0), relaunched);
  relaunched = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Log();

  // Started again, the new build finds itself up to date.
  Start({"--LauncherManifestURL=" + launcherManifest});
  EXPECT_TRUE(WaitForLog(kUpToDate));
  EXPECT_TRUE(WaitForLog(kShowing));
  EXPECT_TRUE(SameBytes(installed, newBuild));
  EXPECT_FALSE(fs::exists(installed + ".new"));
  EXPECT_FALSE(fs::exists(installed + ".old"));
  Terminate();
}

TEST_F(SelfUpdate, ABrokenOrMissingPublicationKeepsTheRunningLauncher) {
  const std::string served = "/L2/files/vxostrel-launcher";
  const std::string badHash = PublishLauncher("bad-hash"), badSize = PublishLauncher("bad-size");
  {  // other bytes of the published length, and a build cut short
    std::fstream f(dir / ("pub/bad-hash" + served), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(1000);
    f << "not the published bytes";
  }
  fs::resize_file(dir / ("pub/bad-size" + served), fs::file_size(newBuild) - 100);
  // A launcher manifest without an updater entry: the game's.
  struct Case {
    std::string name, manifest, error, available;
  } cases[] = {
      {"wrong hash", badHash, "selfupdate: the downloaded executable failed its hash check", "updateAvailable=true"},
      {"wrong size", badSize, "selfupdate: downloaded " + std::to_string(fs::file_size(newBuild) - 100) + " bytes",
       "updateAvailable=true"},
      {"no updater entry", manifestURL, "selfupdate: the manifest has no updater entry", "updateAvailable=false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({"--LauncherManifestURL=" + c.manifest});
    ASSERT_TRUE(WaitForLog(kFailed));
    const std::string line = e2e::LineWith(Log(), kFailed);
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    EXPECT_NE(line.find(c.available), std::string::npos) << line;
    ExpectKeptRunning();
    // A newer build that could not be installed is offered through the download page.
    const bool offered = Log().find("showing a message to the user message=\"A newer version of the launcher (L2) is "
                                    "available") != std::string::npos;
    EXPECT_EQ(offered, c.available == "updateAvailable=true") << Log();
  }
}

// After the launcher took its own manifest listing the running build, correctly signed
// manifests listing a newer build are refused when they are older (a replay) or issued
// more than a day after this machine's clock: no self-update, the running build kept.
TEST_F(SelfUpdate, AnOlderOrFutureLauncherManifestIsNotTaken) {
  fs::create_directories(dir / "builds/current");
  fs::copy_file(oldBuild, dir / "builds/current/vxostrel-launcher");
  const std::string launcherManifest = PublishLauncher("launcher", "current", "L1");
  Start({"--LauncherManifestURL=" + launcherManifest});
  ASSERT_TRUE(WaitForLog("the launcher is up to date version=L1"));
  ExpectKeptRunning();

  const std::string skipped = "could not load the launcher's own manifest; skipping the self-update check";
  for (const testing::RefusedManifest& c : testing::RefusedManifests()) {
    if (!c.serverDate.empty()) continue;  // this server sends its own clock
    SCOPED_TRACE(c.name);
    ASSERT_EQ(PublishLauncher("launcher", "new", "L2", c.issued), launcherManifest);
    Start({"--LauncherManifestURL=" + launcherManifest});
    ASSERT_TRUE(WaitForLog(skipped));
    EXPECT_NE(e2e::LineWith(Log(), skipped).find(c.error), std::string::npos) << Log();
    ExpectKeptRunning();
    EXPECT_EQ(Count(Log(), "self-update"), 1) << "only the skip:\n" << Log();
  }
}

// Launcher publications a hostile or careless server may offer, each its own build
// published as version L2 of the updater entry under pub/<name>/.
struct HostileLauncher : SelfUpdate {
  struct Publication {
    std::string type = "updater";  // the type the file list names
    std::string version = "L2";    // the version the file list names
    bool xz = false;               // published xz-compressed (the first source)
  };
  // `build` as the launcher's file under pub/<name>/; the launcher manifest's URL. The
  // list is listed as version L2 whatever it names.
  std::string PublishBuild(const std::string& name, const std::string& build, const Publication& p) {
    const std::string folder = dir / ("hostile/" + name);
    fs::create_directories(folder);
    WriteFile(folder + "/vxostrel-launcher", build);
    const std::string out = dir / ("pub/" + name), base = server.URL("/pub/" + name);
    std::vector<std::string> files = {PUBLISH, "files",      "--key", e2e::kDemoKey, "--client", folder,
                                      "--out",  out,         "--base-url", base,     "--type",   p.type,
                                      "--version", p.version};
    if (p.xz) files.push_back("--xz");
    RunTool(files);
    RunTool({PUBLISH, "manifest", "--key", e2e::kDemoKey, "--out", out + "/manifest-launcher.json", "--entry",
             "updater", "--version", "updater=L2=" + base + "/" + p.version + "/files_list.json=live"});
    return base + "/manifest-launcher.json";
  }
  static std::string Noise(size_t n) {
    std::mt19937 random(11);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 251 + 3);  // never "#!" or the ELF magic
    return bytes;
  }
};

// Whatever the publication, the installed build is the old one afterwards, nothing is
// left beside it, and the launcher carries on with its window.
TEST_F(HostileLauncher, PublicationsThatMustNotReplaceTheLauncher) {
  const std::string script = "#!/bin/sh\nexit 0\n" + std::string(100000, '#');
  const std::string english = PublishBuild("english", script, {.type = "english"});
  const std::string older = PublishBuild("older", script, {.version = "L1"});
  const std::string endless = PublishBuild("endless", script, {.xz = true});
  const std::string packed = dir / "pub/endless/L2/files/vxostrel-launcher.xz";
  const auto packedSize = static_cast<long long>(fs::file_size(packed));
  // A complete xz build, then a body that goes on (zeros: xz stream padding, which a
  // decoder would read for ever).
  constexpr long long kEndless = 32 << 20;
  fs::resize_file(packed, static_cast<uintmax_t>(packedSize + kEndless));
  const std::string noise = PublishBuild("noise", Noise(200 * 1024), {});
  struct Case {
    std::string name, manifest, error, available;
  } cases[] = {
      {"a file list of another type", english,
       R"(the file list is for type \"english\", not \"updater\")", "updateAvailable=false"},
      {"a file list of another version", older, "the file list is for version L1, not L2", "updateAvailable=false"},
      {"an endless xz body", endless,
       "the server sent more than the expected " + std::to_string(packedSize) + " bytes", "updateAvailable=true"},
      {"random bytes", noise,
       "selfupdate: the downloaded build cannot run on this machine: "
       R"(it is neither an ELF executable nor a \"#!\" script)",
       "updateAvailable=true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long sentBefore = server.BodyBytesSent();
    Start({"--LauncherManifestURL=" + c.manifest});
    ASSERT_TRUE(WaitForLog(kFailed));
    const std::string line = e2e::LineWith(Log(), kFailed);
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    EXPECT_NE(line.find(c.available), std::string::npos) << line;
    ExpectKeptRunning();
    const bool offered = Log().find("showing a message to the user message=\"A newer version of the launcher (L2) is "
                                    "available") != std::string::npos;
    EXPECT_EQ(offered, c.available == "updateAvailable=true") << Log();
    // The transfer ended at the published size, not at the end of the body (socket
    // buffers may hold a few megabytes more).
    if (c.manifest == endless) {
      EXPECT_LT(server.BodyBytesSent() - sentBefore, kEndless / 2);
    }
  }
}

// A build that passes every check but will not start (here: a script whose interpreter
// is missing) is taken back: the previous build is at the path again, and the player is
// told that the launcher they had was kept.
TEST_F(HostileLauncher, ABuildThatWillNotStartIsTakenBack) {
  const std::string manifest =
      PublishBuild("no-interpreter", "#!/no/such/interpreter\n" + std::string(100000, '#'), {});
  Start({"--LauncherManifestURL=" + manifest});
  ASSERT_TRUE(WaitForLog(kFailed));
  const std::string line = e2e::LineWith(Log(), kFailed);
  EXPECT_NE(line.find("selfupdate: the updated launcher could not be started, so the previous build was put back: "
                      "selfupdate: starting the updated launcher: "),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("updateAvailable=true"), std::string::npos) << line;
  EXPECT_EQ(Count(Log(), "the updated launcher could not be started; the previous build is back in place path=" +
                             installed),
            1)
      << Log();
  EXPECT_EQ(Count(Log(), "swapped in the new launcher build path=" + installed), 1) << Log();
  ExpectKeptRunning();
  EXPECT_NE(Log().find("showing a message to the user message=\"A newer version of the launcher (L2) was downloaded, "
                       "but it would not start, so the launcher you had was put back."),
            std::string::npos)
      << Log();

  // The next start runs the build that was put back.
  Start({"--NoSelfUpdate"});
  EXPECT_TRUE(WaitForLog(kShowing));
  Terminate();
}

}  // namespace
}  // namespace vxo
