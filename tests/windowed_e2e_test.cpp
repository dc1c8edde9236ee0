// The windowed launcher run as a real program: its window on a private X server with a
// compositing manager, a published client on a loopback HTTPS server, and the window's
// controls clicked as a player would click them. Each run is followed through its log.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "manifest/sign.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/x_server.h"

extern char** environ;

namespace vxo {
namespace {

using namespace std::chrono_literals;
using testing::Files;
using testing::ReadFile;
using testing::WriteFile;

const std::string kDemoKey = FIXTURES "/demo-signing.key";
const std::string kWindowClass = "VXOstrelLauncherWindow";
// Generous bounds for a sanitized build on a busy machine; the waits end as soon as the
// launcher gets there.
constexpr auto kLimit = 40s;

bool buildUsesTheDemoKey() {
  return ReadFile(FIXTURES "/demo-signing.pub").starts_with(manifest::EmbeddedPublicKeyText());
}

// Lines of the launcher's log the tests follow.
const std::string kDecided = "decided what to verify ";
const std::string kFinished = "update finished version=7 ";

// Polls `done` until it holds or `limit` passes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The line of `text` holding `what` (the first one), or "".
std::string lineWith(const std::string& text, const std::string& what, size_t nth = 0) {
  size_t p = text.find(what);
  for (; p != std::string::npos && nth > 0; --nth) p = text.find(what, p + 1);
  if (p == std::string::npos) return {};
  const size_t start = text.rfind('\n', p);
  const size_t end = text.find('\n', p);
  return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A program running in the background; killed and reaped if the test leaves it running.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
           const std::string& outDir)
      : out_(outDir + "/out"), err_(outDir + "/err") {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (size_t eq = kv.find('='); eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : overrides) {
      if (v.empty()) {
        env.erase(k);
      } else {
        env[k] = v;
      }
    }
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
  }
  ~Process() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() {
    if (status_) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
    status_ = st;
    return false;
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  // The exit code once it has ended by itself, -1 when a signal ended it, nullopt when
  // it still runs at `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit = kLimit) {
    if (!waitUntil([this] { return !running(); }, limit)) return std::nullopt;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  // What it printed, for failure messages.
  std::string output() const { return "stdout:\n" + ReadFile(out_) + "\nstderr:\n" + ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The buttons of the main view (centres, from the shipped layout at scale 1).
struct Point {
  int x, y;
};
constexpr Point kFullCheck{600 + 43, 556 + 15};
constexpr Point kCancel{690 + 43, 556 + 15};
constexpr Point kRussian{54 + 16, 12 + 11};
constexpr Point kExit{764 + 13, 10 + 13};

const std::string kSlowFile = "Data/big.pak";

struct WindowedLauncher : ::testing::Test {
  testing::TempDir dir;
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<testing::XServer> x;
  std::string client = dir / "client";
  Files published = {{"System/VX.exe", "the game"},
                     {"Data/a.pak", std::string(3000, 'a')},
                     {"Data/Maps/b.map", std::string(5000, 'b')},
                     {"empty.dat", ""}};
  std::unique_ptr<Process> launcher;
  std::string manifestURL;
  size_t logStart = 0;  // where the current run's records begin in the log
  int runs = 0;

  void SetUp() override {
    if (!buildUsesTheDemoKey()) GTEST_SKIP() << "this build trusts another publishing key";
    auto started = testing::XServer::Start({.compositor = true});
    ASSERT_TRUE(started) << started.error().Message();
    x = std::move(*started);
    WriteFile(dir / "ca.pem", ca.CertPem());
    server.ServeDir("/pub/", dir / "pub");
    manifestURL = server.URL("/pub/manifest.json");
    for (const char* folder : {"home", "runtime"}) {
      std::filesystem::create_directories(dir / folder);
      std::filesystem::permissions(dir / folder, std::filesystem::perms::owner_all);
    }
  }

  // Publishes `published` as version 7 of the entry "live" and lists it in the manifest.
  void Publish() {
    const std::string src = dir / "src";
    testing::WriteTree(src, published);
    const std::string fileList = server.URL("/pub/7/files_list.json");
    runTool({PUBLISH, "files", "--key", kDemoKey, "--client", src, "--out", dir / "pub", "--base-url",
             server.URL("/pub"), "--type", "live", "--version", "7"});
    runTool({PUBLISH, "manifest", "--key", kDemoKey, "--out", dir / "pub/manifest.json", "--entry",
             "live,selectable", "--version", "live=7=" + fileList + "=live"});
  }
  void runTool(const std::vector<std::string>& argv) {
    Process tool(argv, {}, dir.path());
    auto code = tool.wait();
    ASSERT_EQ(code, 0) << tool.output();
  }

  // Publishes with one larger file whose download sends its first bytes and then stalls
  // until `Unstall`: slow enough for any click.
  void PublishWithSlowFile() {
    published[kSlowFile] = std::string(200000, 's');
    Publish();
    server.Serve("/pub/7/files/" + kSlowFile,
                 {.body = published[kSlowFile], .contentType = "application/octet-stream", .stallAfterBytes = 4096});
  }
  void Unstall() {
    server.Serve("/pub/7/files/" + kSlowFile,
                 {.body = published[kSlowFile], .contentType = "application/octet-stream"});
  }

  void Start() {
    logStart = ReadFile(logPath()).size();
    std::vector<std::string> argv = {LAUNCHER,
                                     "--NoSelfUpdate",
                                     "--Theme=VXOstrel",
                                     "--MinimalExpectedClientFilesCount=0",
                                     "--LaunchPath=" + client,
                                     "--ManifestURL=" + manifestURL};
    const std::string outDir = dir / ("run" + std::to_string(++runs));
    std::filesystem::create_directories(outDir);
    launcher = std::make_unique<Process>(argv,
                                          std::map<std::string, std::string>{{"DISPLAY", x->Display()},
                                                                             {"SSL_CERT_FILE", dir / "ca.pem"},
                                                                             {"HOME", dir / "home"},
                                                                             {"XDG_CACHE_HOME", dir / "cache"},
                                                                             {"XDG_CONFIG_HOME", dir / "config"},
                                                                             {"XDG_DATA_HOME", dir / "data"},
                                                                             {"XDG_RUNTIME_DIR", dir / "runtime"},
                                                                             {"HTTPS_PROXY", ""},
                                                                             {"https_proxy", ""}},
                                          outDir);
  }

  std::string logPath() const { return client + "/System/updater.log"; }
  // The current run's log records.
  std::string Log() const {
    std::string all = ReadFile(logPath());
    return all.size() < logStart ? all : all.substr(logStart);  // a rotated log starts over
  }

  // Waits until the current run has logged `what` `times` times; the launcher must keep
  // running meanwhile.
  [[nodiscard]] ::testing::AssertionResult WaitForLog(const std::string& what, int times = 1) {
    bool ended = false;
    bool seen = waitUntil([&] {
      if (testing::Count(Log(), what) >= times) return true;
      ended = !launcher->running();
      return ended;
    });
    if (seen && !ended) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (ended ? "the launcher ended" : "timed out") << " waiting for \"" << what
                                         << "\" ×" << times << "\nlog:\n"
                                         << Log() << "\n"
                                         << launcher->output();
  }

  // Clicks a control of the window until the log shows that the launcher acted on it
  // (a click before the control is enabled does nothing; the window may still be
  // coming up).
  [[nodiscard]] ::testing::AssertionResult Press(Point at, const std::string& logged) {
    auto window = x->FindWindow(kWindowClass, kLimit);
    if (!window) return ::testing::AssertionFailure() << "no launcher window: " << window.error().Message();
    const int before = testing::Count(Log(), logged);
    for (int attempt = 0; attempt < 10; ++attempt) {
      auto clicked = x->Click(*window, at.x, at.y);
      if (!clicked) return ::testing::AssertionFailure() << "click: " << clicked.error().Message();
      if (waitUntil([&] { return testing::Count(Log(), logged) > before || !launcher->running(); }, 3s)) {
        if (testing::Count(Log(), logged) > before) return ::testing::AssertionSuccess();
        break;
      }
    }
    return ::testing::AssertionFailure() << "clicking (" << at.x << "," << at.y << ") never logged \"" << logged
                                         << "\"\nlog:\n"
                                         << Log() << "\n"
                                         << launcher->output();
  }

  // The temporary download files in the client folder.
  std::vector<std::string> PartFiles() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(client, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() == ".part") found.push_back(it->path().string());
    }
    return found;
  }
  [[nodiscard]] ::testing::AssertionResult WaitForSlowDownload() {
    if (waitUntil([&] { return !PartFiles().empty() || !launcher->running(); }) && !PartFiles().empty()) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the slow download never began\nlog:\n" << Log() << launcher->output();
  }

  // The `nth` update of this run's log was cancelled and left nothing half-written.
  void ExpectCancelled(size_t nth = 0) const {
    const std::string log = Log();
    EXPECT_NE(lineWith(log, kFinished, nth).find(" reason=cancelled "), std::string::npos) << log;
    EXPECT_TRUE(PartFiles().empty());
    ExpectClient(false);
  }

  // The client folder holds nothing but published files with their published bytes
  // (besides the launcher's log); with `complete`, every one of them.
  void ExpectClient(bool complete) const {
    Files tree = testing::ReadTree(client);
    std::erase_if(tree, [](const auto& kv) { return kv.first.starts_with("System/updater.log"); });
    for (const auto& [path, content] : tree) {
      auto it = published.find(path);
      if (it == published.end()) {
        ADD_FAILURE() << "not published: " << path;
      } else {
        EXPECT_TRUE(content == it->second) << path << " differs from the published file (" << content.size()
                                           << " bytes, published " << it->second.size() << ")";
      }
    }
    if (complete) {
      for (const auto& [path, content] : published) EXPECT_TRUE(tree.contains(path)) << "missing: " << path;
    }
  }

  // What the window shows once it has stopped changing, with the pointer over its
  // background (no hover highlight, no tooltip).
  testing::XServer::Shot SteadyShot() {
    auto window = x->FindWindow(kWindowClass, kLimit);
    if (!window) return {};
    auto geometry = x->WindowGeometry(*window);
    if (!geometry || !x->MouseMove(*window, 400, 300)) return {};
    auto take = [&] {
      auto shot = x->Screenshot(geometry->x, geometry->y, geometry->width, geometry->height);
      return shot ? std::move(*shot) : testing::XServer::Shot{};
    };
    testing::XServer::Shot last = take();
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(250ms);
      testing::XServer::Shot next = take();
      if (next.rgba == last.rgba) break;
      last = std::move(next);
    }
    return last;
  }

  // SIGTERM closes the window as its close control does.
  void Terminate() {
    launcher->signal(SIGTERM);
    auto code = launcher->wait();
    EXPECT_EQ(code, 0) << "log:\n" << Log() << launcher->output();
    EXPECT_NE(Log().find("asked to stop by a signal"), std::string::npos) << Log();
  }
};

TEST_F(WindowedLauncher, InstallsThenStartsIncrementallyAndFullCheckRepairs) {
  Publish();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  std::string log = Log();
  EXPECT_NE(lineWith(log, kDecided).find("fullCheck=true run=true allowCancel=true "
                                         "reason=\"no client directory is recorded\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("interface ready language=en theme=VXOstrel "), std::string::npos) << log;
  EXPECT_NE(lineWith(log, kFinished).find("fullCheck=true checked=4 downloaded=4 deleted=0 "), std::string::npos)
      << log;
  EXPECT_TRUE(lineWith(log, kFinished).ends_with(" reason= error=")) << log;
  Terminate();
  ExpectClient(true);

  // The same version again, with one file damaged behind the launcher's back: the start
  // is incremental and, the version being current, looks at nothing.
  WriteFile(client + "/Data/Maps/b.map", "damaged");
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  log = Log();
  EXPECT_NE(lineWith(log, kDecided).find("fullCheck=false run=true allowCancel=true "
                                         "reason=\"checking for updates on startup\""),
            std::string::npos)
      << log;
  EXPECT_NE(lineWith(log, kFinished).find("fullCheck=false checked=0 downloaded=0 deleted=0 "), std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(client + "/Data/Maps/b.map"), "damaged");

  // Full check hashes everything and fetches the damaged file again.
  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  log = Log();
  const std::string full = lineWith(log, kFinished, 1);
  EXPECT_NE(full.find("fullCheck=true checked=4 downloaded=1 deleted=0 "), std::string::npos) << log;
  EXPECT_TRUE(full.ends_with(" reason= error=")) << log;
  ExpectClient(true);

  // The close control ends the run.
  ASSERT_TRUE(Press(kExit, "the user closed the launcher"));
  EXPECT_EQ(launcher->wait(), 0) << launcher->output();
}

// Cancel stops a download in flight and keeps the window open; closing the window in the
// middle of the next one ends the run with 0. Neither leaves a temporary file or a
// half-written one, and the next start completes the client.
TEST_F(WindowedLauncher, CancelAndClosingMidDownloadLeaveNothingHalfWritten) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished));
  ExpectCancelled();
  EXPECT_FALSE(std::filesystem::exists(client + "/" + kSlowFile));
  EXPECT_TRUE(launcher->running()) << "cancelling keeps the window open";

  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kExit, "the user closed the launcher"));
  EXPECT_EQ(launcher->wait(), 0) << launcher->output();
  EXPECT_EQ(testing::Count(Log(), kFinished), 2) << Log();
  ExpectCancelled(1);

  // No full check has completed yet, so the next start makes one.
  Unstall();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  std::string log = Log();
  EXPECT_NE(lineWith(log, kDecided).find("fullCheck=true run=true allowCancel=true "
                                         "reason=\"it has been too long since the last full check\""),
            std::string::npos)
      << log;
  EXPECT_TRUE(lineWith(log, kFinished).ends_with(" reason= error=")) << log;
  ExpectClient(true);
  Terminate();
}

// The Russian flag in the middle of a download cancels it and rebuilds the window in
// Russian; a stop signal in the middle of the next update ends the run with 0; the next
// start remembers the language and completes the client.
TEST_F(WindowedLauncher, LanguageSwitchMidDownloadCancelsAndIsRemembered) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kRussian, "the user switched language from=en to=ru"));
  ASSERT_TRUE(WaitForLog(kFinished));
  ExpectCancelled();

  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForSlowDownload());
  Terminate();
  EXPECT_TRUE(PartFiles().empty());
  ExpectClient(false);

  Unstall();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  std::string log = Log();
  EXPECT_NE(log.find("interface ready language=ru "), std::string::npos) << log;
  EXPECT_TRUE(lineWith(log, kFinished).ends_with(" reason= error=")) << log;
  ExpectClient(true);
  Terminate();
}

// After a switch in the middle of an update the window is all in the new language: it
// shows the same as a window that started in that language and was cancelled there.
TEST_F(WindowedLauncher, ASwitchedWindowTellsOfTheCancellationInItsNewLanguage) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kRussian, "the user switched language from=en to=ru"));
  ASSERT_TRUE(WaitForLog(kFinished));
  const testing::XServer::Shot switched = SteadyShot();

  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  const testing::XServer::Shot cancelled = SteadyShot();
  ASSERT_EQ(switched.width, 800);
  ASSERT_EQ(cancelled.width, 800);
  int differing = 0, top = switched.height, bottom = -1;
  for (int y = 0; y < switched.height; ++y) {
    for (int x = 0; x < switched.width; ++x) {
      if (switched.At(x, y) == cancelled.At(x, y)) continue;
      ++differing;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(differing, 0) << "pixels differ between the two Russian windows, in rows " << top << " to " << bottom;
  Terminate();
}

TEST_F(WindowedLauncher, AnUnreachableManifestShowsTheFailure) {
  manifestURL = "https://127.0.0.1:" + std::to_string(closedPort()) + "/manifest.json";
  Start();
  ASSERT_TRUE(WaitForLog("showing a message to the user "));
  const std::string log = Log();
  EXPECT_NE(log.find("ERROR: could not load the manifest error="), std::string::npos) << log;
  EXPECT_NE(lineWith(log, "showing a message to the user ").find("message=\"Failed to fetch the version list!\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(kDecided), std::string::npos) << log;
  Terminate();
  ExpectClient(false);
}

}  // namespace
}  // namespace vxo
