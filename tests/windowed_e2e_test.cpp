// The windowed launcher run as a real program: its window on a private X server with a
// compositing manager, a published client on a loopback HTTPS server, and the window's
// controls clicked as a player would click them. Each run is followed through its log.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/https_server.h"
#include "support/ports.h"
#include "support/refused_manifests.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "windowed/fixture.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using testing::ReadFile;
using testing::WriteFile;

// Lines of the launcher's log the tests follow.
const std::string kDecided = "decided what to verify ";
const std::string kFinished = "update finished version=7 ";

// The buttons of the main view (centres, from the shipped layout at scale 1).
constexpr Point kFullCheck{600 + 43, 556 + 15};
constexpr Point kCancel{690 + 43, 556 + 15};
constexpr Point kRussian{54 + 16, 12 + 11};
constexpr Point kExit{764 + 13, 10 + 13};

const std::string kSlowFile = "Data/big.pak";

// The launcher against an in-process HTTPS server that can stall a download.
struct WindowedLauncher : e2e::WindowedLauncherTest {
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};

  void SetUp() override {
    e2e::WindowedLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    caFile = dir / "ca.pem";
    WriteFile(caFile, ca.CertPem());
    server.ServeDir("/pub/", dir / "pub");
    manifestURL = server.URL("/pub/manifest.json");
  }

  // Publishes `published` as version 7 of the entry "live" and lists it in the manifest.
  void Publish() { PublishTo(dir / "pub", server.URL("/pub")); }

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

  // Waits until the slow file is asked for once more (its download began).
  [[nodiscard]] ::testing::AssertionResult WaitForSlowDownload() {
    const std::string path = "/pub/7/files/" + kSlowFile;
    auto asked = [&] { return server.Hits(path) > slowRequests; };
    if (e2e::WaitUntil([&] { return asked() || !launcher->running(); }) && asked()) {
      slowRequests = server.Hits(path);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the slow download never began\nlog:\n" << Log() << launcher->output();
  }
  int slowRequests = 0;  // requests for the slow file WaitForSlowDownload has seen

  // This run decided what to verify as `what` says ("fullCheck=... reason=...").
  void ExpectDecided(const std::string& what) const {
    const std::string log = Log();
    EXPECT_NE(e2e::LineWith(log, kDecided).find(what), std::string::npos) << log;
  }

  // The `nth` update of this run's log was cancelled and left nothing half-written.
  void ExpectCancelled(size_t nth = 0) const {
    const std::string log = Log();
    EXPECT_NE(e2e::LineWith(log, kFinished, nth).find(" reason=cancelled "), std::string::npos) << log;
    ExpectClient(false);
  }
};

TEST_F(WindowedLauncher, InstallsThenStartsIncrementallyAndFullCheckRepairs) {
  Publish();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  std::string log = Log();
  ExpectDecided("fullCheck=true run=true allowCancel=true "
                "reason=\"no client directory is recorded\"");
  EXPECT_NE(log.find("interface ready language=en theme=VXOstrel "), std::string::npos) << log;
  EXPECT_NE(e2e::LineWith(log, kFinished).find("fullCheck=true checked=4 downloaded=4 deleted=0 "), std::string::npos)
      << log;
  EXPECT_TRUE(e2e::LineWith(log, kFinished).ends_with(" reason= error=")) << log;
  Terminate();
  ExpectClient(true);

  // The same version again, with one file damaged behind the launcher's back: the start
  // is incremental and, the version being current, looks at nothing.
  WriteFile(client + "/Data/Maps/b.map", "damaged");
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  log = Log();
  ExpectDecided("fullCheck=false run=true allowCancel=true "
                "reason=\"checking for updates on startup\"");
  EXPECT_NE(e2e::LineWith(log, kFinished).find("fullCheck=false checked=0 downloaded=0 deleted=0 "), std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(client + "/Data/Maps/b.map"), "damaged");

  // Full check hashes everything and fetches the damaged file again.
  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  log = Log();
  const std::string full = e2e::LineWith(log, kFinished, 1);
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
  ExpectDecided("fullCheck=true run=true allowCancel=true "
                "reason=\"it has been too long since the last full check\"");
  EXPECT_TRUE(e2e::LineWith(log, kFinished).ends_with(" reason= error=")) << log;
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
  ExpectClient(false);

  Unstall();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  std::string log = Log();
  EXPECT_NE(log.find("interface ready language=ru "), std::string::npos) << log;
  EXPECT_TRUE(e2e::LineWith(log, kFinished).ends_with(" reason= error=")) << log;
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

// Also: a mistyped setting is named in the log with the one that was probably meant.
TEST_F(WindowedLauncher, AnUnreachableManifestShowsTheFailure) {
  manifestURL = "https://127.0.0.1:" + std::to_string(testing::FreePort()) + "/manifest.json";
  Start({"--LogUploadEndpoint=https://127.0.0.1:1/"});
  ASSERT_TRUE(WaitForLog("showing a message to the user "));
  const std::string log = Log();
  EXPECT_NE(log.find("WARN: unknown setting; it is ignored key=LogUploadEndpoint closest=LogUploadApiEndpoint"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: could not load the manifest error="), std::string::npos) << log;
  EXPECT_NE(e2e::LineWith(log, "showing a message to the user ").find("message=\"Failed to fetch the version list!\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(kDecided), std::string::npos) << log;
  Terminate();
  ExpectClient(false);
}

// Correctly signed manifests the window must not take, after one it took: an older one
// (a replay), one issued more than a day after this machine's clock, one more than a day
// after the server's. Each shows as a manifest that could not be fetched, and the client
// stays as the first run installed it.
TEST_F(WindowedLauncher, RefusesOlderAndFutureManifestsAsUnfetched) {
  // The Date the manifest and its signature go out with ("": now); shared with the
  // server, which outlives this body.
  struct Date {
    std::mutex mu;
    std::string value;
  };
  auto date = std::make_shared<Date>();
  for (std::string path : {"/pub/manifest.json", "/pub/manifest.json.sig"}) {
    server.Handle(path, [date, file = dir.path() + path](const testing::HttpsServer::Request&) {
      std::lock_guard lock(date->mu);
      testing::HttpsServer::Reply r{.body = ReadFile(file)};
      if (!date->value.empty()) r.headers = {{"Date", date->value}};
      return r;
    });
  }
  Publish();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  Terminate();
  ExpectClient(true);

  // Version 8 changes every file.
  testing::Files eight = published;
  for (auto& [path, content] : eight) content += " of version 8";
  testing::WriteTree(dir / "src8", eight);
  RunTool({PUBLISH, "files", "--key", e2e::kDemoKey, "--client", dir / "src8", "--out", dir / "pub", "--base-url",
           server.URL("/pub"), "--type", "live", "--version", "8"});
  for (const testing::RefusedManifest& c : testing::RefusedManifests()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {PUBLISH,   "manifest",        "--key",     e2e::kDemoKey,
                                     "--out",   dir / "pub/manifest.json",
                                     "--entry", "live,selectable", "--version",
                                     "live=8=" + server.URL("/pub/8/files_list.json") + "=live"};
    if (!c.issued.empty()) args.insert(args.end(), {"--issued", c.issued});
    RunTool(args);
    {
      std::lock_guard lock(date->mu);
      date->value = c.serverDate;
    }
    Start();
    ASSERT_TRUE(WaitForLog("showing a message to the user "));
    const std::string log = Log();
    EXPECT_NE(e2e::LineWith(log, "ERROR: could not load the manifest error=").find(c.error), std::string::npos) << log;
    EXPECT_NE(e2e::LineWith(log, "showing a message to the user ")
                  .find("message=\"Failed to fetch the version list!\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(kDecided), std::string::npos) << log;
    Terminate();
    ExpectClient(true);
  }
}

// A loopback server that takes every TCP connection and never says a word: a TLS
// handshake with it waits until the client gives up.
class SilentServer {
 public:
  SilentServer() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 16), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
    accepter_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::lock_guard lock(mu_);
        held_.push_back(c);
      }
    });
  }
  ~SilentServer() {
    accepter_ = {};  // joins
    for (int c : held_) ::close(c);
    ::close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  size_t Connections() {
    std::lock_guard lock(mu_);
    return held_.size();
  }

 private:
  int listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port_ = 0;
  std::mutex mu_;
  std::vector<int> held_;
  std::jthread accepter_;
};

// Closing the window while the connectivity diagnosis waits on a server that never
// answers ends the process at once, not when the step would give up (30 s), and so
// frees the single-instance lock for the next start.
TEST_F(WindowedLauncher, ClosingDuringTheConnectivityCheckEndsTheProcess) {
  SilentServer silent;
  manifestURL = "https://127.0.0.1:" + std::to_string(silent.port()) + "/manifest.json";
  Start({"--JsonTimeout=300"});
  // The last retry of the manifest is announced 9 s before it connects; the connection
  // after it is the diagnosis's own, whose handshake then waits for an answer.
  ASSERT_TRUE(WaitForLog("WARN: retrying a failed fetch ", 3));
  const size_t before = silent.Connections();
  ASSERT_TRUE(e2e::WaitUntil([&] { return silent.Connections() >= before + 2; }))
      << silent.Connections() << " connections\nlog:\n" << Log();
  ASSERT_TRUE(WaitForLog("ERROR: could not load the manifest error="));
  ASSERT_TRUE(Press(kExit, "the user closed the launcher"));
  EXPECT_EQ(launcher->wait(10s), 0) << "the launcher did not end within 10 s of closing\nlog:\n"
                                    << Log() << launcher->output();
  const std::string log = Log();
  EXPECT_NE(e2e::LineWith(log, "connectivity check ").find("conclusion=\"TLS handshake was broken off: "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("every check passed"), std::string::npos) << log;

  Start({"--JsonTimeout=300"});
  ASSERT_TRUE(WaitForLog("the window is showing "));
  Terminate();
}

}  // namespace
}  // namespace vxo
