// The windowed launcher run as a real program: its window on a private X server with a
// compositing manager, a published client on a loopback HTTPS server, and the window's
// controls clicked as a player would click them. Each run is followed through its log.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
using namespace e2e::controls;
using testing::ReadFile;
using testing::WriteFile;

// Lines of the launcher's log the tests follow.
const std::string kDecided = "decided what to verify ";
const std::string kFinished = "update finished version=7 ";
const std::string kShownOutcome = "showing how the update ended ";
const std::string kRunAgain = "running the update again in the new language";
const std::string kCheckFirst =
    "the client folder is not known to be good since an update stopped; checking every file first";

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
    Stall();
  }
  void Unstall() {
    server.Serve("/pub/7/files/" + kSlowFile,
                 {.body = published[kSlowFile], .contentType = "application/octet-stream"});
  }
  void Stall() {
    server.Serve("/pub/7/files/" + kSlowFile,
                 {.body = published[kSlowFile], .contentType = "application/octet-stream", .stallAfterBytes = 4096});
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

  // Two pictures of the window are the same, pixel for pixel.
  static void ExpectSameWindow(const testing::XServer::Shot& a, const testing::XServer::Shot& b) {
    ASSERT_EQ(a.width, 800);
    ASSERT_EQ(b.width, 800);
    int differing = 0, top = a.height, bottom = -1;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        if (a.At(x, y) == b.At(x, y)) continue;
        ++differing;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_EQ(differing, 0) << "pixels differ between the two windows, in rows " << top << " to " << bottom;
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

// The Russian flag in the middle of a download rebuilds the window in Russian and runs
// the same update again, in Russian; a stop signal in the middle of it ends the run
// with 0; the next start remembers the language and completes the client.
TEST_F(WindowedLauncher, LanguageSwitchMidDownloadRunsTheUpdateAgainAndIsRemembered) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kRussian, "the user switched language from=en to=ru"));
  ASSERT_TRUE(WaitForLog(kFinished));
  ExpectCancelled();
  ASSERT_TRUE(WaitForLog(kRunAgain));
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

// The update a switch ran again finishes in the new language, continuing from the part
// of the file the stopped one had downloaded.
TEST_F(WindowedLauncher, AnUpdateRunAgainAfterASwitchFinishesInTheNewLanguage) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  Unstall();
  ASSERT_TRUE(Press(kRussian, "the user switched language from=en to=ru"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  const std::string log = Log();
  EXPECT_NE(e2e::LineWith(log, kFinished).find(" reason=cancelled "), std::string::npos) << log;
  EXPECT_NE(log.find(kRunAgain + " language=ru fullCheck=true"), std::string::npos) << log;
  EXPECT_NE(log.find("keeping a partial download to continue it path=" + kSlowFile), std::string::npos) << log;
  EXPECT_TRUE(e2e::LineWith(log, kFinished, 1).ends_with(" reason= error=")) << log;
  // One outcome shown, after the update that finished: the stopped one said nothing.
  EXPECT_EQ(testing::Count(log, kShownOutcome), 1) << log;
  EXPECT_NE(e2e::LineWith(log, kShownOutcome)
                .find("status=\"Проверка файлов успешно завершена. Обновлено до версии 7\" progress=1"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("showing a message to the user "), std::string::npos) << log;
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
  ASSERT_TRUE(WaitForSlowDownload());  // the update again, in Russian
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  const testing::XServer::Shot switched = SteadyShot();

  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished, 3));
  const testing::XServer::Shot cancelled = SteadyShot();
  ExpectSameWindow(switched, cancelled);
  Terminate();
}

// A full check that finds nothing to mend says that it checked every file; switched to
// Russian while idle, the window says it in Russian, as one that started in Russian does.
TEST_F(WindowedLauncher, AnIntactClientsFullCheckSaysSoInEitherLanguage) {
  Publish();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForLog(kShownOutcome, 2));
  std::string log = Log();
  EXPECT_NE(e2e::LineWith(log, kFinished, 1).find("fullCheck=true checked=4 downloaded=0 "), std::string::npos) << log;
  EXPECT_NE(e2e::LineWith(log, kShownOutcome, 1)
                .find("status=\"All 4 files checked: everything is up to date (version 7)\" progress=1"),
            std::string::npos)
      << log;
  ASSERT_TRUE(Press(kRussian, "the user switched language from=en to=ru"));
  const testing::XServer::Shot switched = SteadyShot();
  Terminate();

  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForLog(kShownOutcome, 2));
  log = Log();
  EXPECT_NE(e2e::LineWith(log, kShownOutcome, 1).find("status=\"Проверено файлов: 4. Все файлы актуальны (версия 7)\""),
            std::string::npos)
      << log;
  ExpectSameWindow(switched, SteadyShot());
  Terminate();
}

// A full check stopped after it found missing files leaves the folder not known to be
// good: START checks it first and says why, instead of starting the game on it; the next
// start checks in full although a full check ended minutes before, with START off while
// it runs; once a full check has ended well, START goes on to the game.
TEST_F(WindowedLauncher, AStoppedCheckIsRunAgainBeforeTheGameStarts) {
  PublishWithSlowFile();
  Unstall();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  ASSERT_TRUE(e2e::LineWith(Log(), kFinished).ends_with(" reason= error=")) << Log();
  Terminate();

  // Two files go missing behind the launcher's back; the full check that finds them is
  // cancelled while it fetches them again.
  std::filesystem::remove(client + "/Data/a.pak");
  std::filesystem::remove(client + "/" + kSlowFile);
  Stall();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  ExpectDecided("fullCheck=false run=true allowCancel=true reason=\"checking for updates on startup\"");
  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  ExpectCancelled(1);
  EXPECT_NE(e2e::LineWith(Log(), kShownOutcome, 1).find("status=\"The download was cancelled.\" progress=0"),
            std::string::npos)
      << Log();

  ASSERT_TRUE(Press(kStart, "the user pressed start"));
  ASSERT_TRUE(WaitForLog(kCheckFirst));
  ASSERT_TRUE(WaitForLog("showing a message to the user "));
  EXPECT_NE(e2e::LineWith(Log(), "showing a message to the user ")
                .find("message=\"The last update or check of the game files did not finish, so the files are being "
                      "checked now. Press START again when the check is done.\""),
            std::string::npos)
      << Log();
  ASSERT_TRUE(Click(kOKOverMain));
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished, 3));
  EXPECT_NE(e2e::LineWith(Log(), kFinished, 2).find("fullCheck=true "), std::string::npos) << Log();
  Terminate();
  for (const char* started : {"the game files are not ready to launch", "could not start the game",
                              "the game process was started"}) {
    EXPECT_EQ(Log().find(started), std::string::npos) << Log();
  }

  Start();
  ASSERT_TRUE(WaitForLog(kDecided));
  ExpectDecided("fullCheck=true run=true allowCancel=true "
                "reason=\"it has been too long since the last full check\"");
  ASSERT_TRUE(WaitForSlowDownload());
  // START is off while the check runs: its click is handled before the cancel's and does
  // nothing.
  ASSERT_TRUE(Click(kStart));
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  EXPECT_EQ(testing::Count(Log(), "the user pressed start"), 0) << Log();
  ASSERT_TRUE(WaitForLog(kFinished));

  Unstall();
  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  ASSERT_TRUE(e2e::LineWith(Log(), kFinished, 1).ends_with(" reason= error=")) << Log();
  ExpectClient(true);
  ASSERT_TRUE(Press(kStart, "the user pressed start"));
  Terminate();
  EXPECT_EQ(testing::Count(Log(), kCheckFirst), 0) << Log();
  EXPECT_EQ(testing::Count(Log(), kFinished), 2) << Log();
}

// The disk fills in the middle of the download (a small file system over the folder the
// large file goes to, while the client folder itself has room): the window says that the
// device ran out of space and how to mend it, and the bar shows how far the run got.
TEST_F(WindowedLauncher, ADiskThatFillsDuringTheDownloadSaysSo) {
  if (!std::filesystem::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare command to make a mount namespace";
  published[kSlowFile] = std::string(400000, 's');
  Publish();
  const std::string data = client + "/Data";
  std::filesystem::create_directories(data);
  // In a mount namespace of the launcher's own, so that the small file system is its alone.
  const std::string mount = "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 97; exec \"$@\"";
  {
    e2e::Process probe({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", mount, data,
                        "/bin/true"},
                       {}, dir.path());
    if (probe.wait() != 0) GTEST_SKIP() << "cannot mount a file system here: " << probe.output();
  }
  program = dir / "small-disk.sh";
  WriteFile(program, "#!/bin/sh\nexec /usr/bin/unshare --mount --propagation private /bin/sh -c '" + mount + "' \"" +
                         data + "\" \"" + LAUNCHER + "\" \"$@\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Start();
  ASSERT_TRUE(WaitForLog(kShownOutcome));
  const std::string log = Log();
  EXPECT_NE(e2e::LineWith(log, kFinished).find(" reason=no-space "), std::string::npos) << log;
  const std::string shown = e2e::LineWith(log, kShownOutcome);
  EXPECT_NE(shown.find("status=\"The device ran out of free space while the files were downloading.\" "),
            std::string::npos)
      << log;
  const size_t at = shown.find(" progress=");
  ASSERT_NE(at, std::string::npos) << shown;
  const double progress = std::stod(shown.substr(at + 10));
  EXPECT_GE(progress, 0) << shown;
  EXPECT_LT(progress, 1) << shown;
  ASSERT_TRUE(WaitForLog("showing a message to the user "));
  EXPECT_NE(e2e::LineWith(Log(), "showing a message to the user ")
                .find("message=\"The device ran out of free space while the files were downloading.\\n\\nFree some "
                      "space on the device, then try again.\""),
            std::string::npos)
      << Log();
  Terminate();
}

// Also: a mistyped setting is named in the log with the one that was probably meant, and
// a malformed value with why it is not used.
TEST_F(WindowedLauncher, AnUnreachableManifestShowsTheFailure) {
  manifestURL = "https://127.0.0.1:" + std::to_string(testing::FreePort()) + "/manifest.json";
  Start({"--LogUploadEndpoint=https://127.0.0.1:1/", "--DownloadParallelism=abc"});
  ASSERT_TRUE(WaitForLog("showing a message to the user "));
  const std::string log = Log();
  EXPECT_NE(log.find("WARN: unknown setting; it is ignored key=LogUploadEndpoint closest=LogUploadApiEndpoint"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("WARN: malformed setting on the command line; its default is used key=DownloadParallelism "
                     "value=abc problem=\"is not a whole number from 1 to 1024\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: could not load the manifest error="), std::string::npos) << log;
  EXPECT_NE(e2e::LineWith(log, "showing a message to the user ")
                .find("message=\"Failed to fetch the version list: there is no connection to the update server."),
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
                  .find("message=\"Failed to fetch the version list!\\n\\n"),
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
  // The manifest's one attempt ends at the request deadline; the connection after it is
  // the diagnosis's own, whose handshake then waits for an answer behind the message.
  ASSERT_TRUE(WaitForLog("ERROR: could not load the manifest error="));
  ASSERT_TRUE(e2e::WaitUntil([&] { return silent.Connections() >= 2; }))
      << silent.Connections() << " connections\nlog:\n" << Log();
  ASSERT_TRUE(WaitForLog("showing a message to the user "));
  ASSERT_TRUE(Click(kOKOverMain));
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

// A loopback port that refuses connections until `Open`, then relays each one to
// `target`: a server that comes up while the launcher runs.
class LatePort {
 public:
  explicit LatePort(int target) : target_(target) {}
  ~LatePort() {
    accepter_ = {};  // joins
    std::lock_guard lock(mu_);
    relays_.clear();  // stops and joins
    if (listener_ >= 0) ::close(listener_);
  }
  LatePort(const LatePort&) = delete;
  LatePort& operator=(const LatePort&) = delete;
  int port() const { return port_; }

  void Open() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = loopback(port_);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "port " << port_;
    ASSERT_EQ(::listen(listener_, 16), 0);
    accepter_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int in = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (in < 0) continue;
        const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in t = loopback(target_);
        if (::connect(out, reinterpret_cast<sockaddr*>(&t), sizeof t) != 0) {
          ::close(in);
          ::close(out);
          continue;
        }
        std::lock_guard lock(mu_);
        relays_.emplace_back([in, out](std::stop_token stop) {
          relay(in, out, stop);
          ::close(in);
          ::close(out);
        });
      }
    });
  }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }
  // Copies bytes both ways until one side closes.
  static void relay(int a, int b, const std::stop_token& stop) {
    char buf[16384];
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!stop.stop_requested()) {
      const int ready = ::poll(p, 2, 50);
      if (ready < 0) return;
      for (int i = 0; i < 2 && ready > 0; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::read(p[i].fd, buf, sizeof buf);
        if (got <= 0) return;
        for (ssize_t off = 0; off < got;) {
          const ssize_t sent = ::send(p[1 - i].fd, buf + off, static_cast<size_t>(got - off), MSG_NOSIGNAL);
          if (sent <= 0) return;
          off += sent;
        }
      }
    }
  }

  int port_ = testing::FreePort();
  int target_;
  int listener_ = -1;
  std::mutex mu_;
  std::vector<std::jthread> relays_;
  std::jthread accepter_;
};

const std::string kShowing = "showing a message to the user ";
const std::string kRetryHint =
    "\\n\\nCheck your internet connection, then press Full check to try again. If it keeps happening, press F8 to "
    "send the log to support.\"";

// The manifest's server refuses connections at start: the player is told there is no
// connection and how to go on, and Full check, offered for it, fetches the version list
// again once the server is up; the update then runs as at any first start.
TEST_F(WindowedLauncher, FullCheckFetchesTheVersionListAgainOnceTheServerIsUp) {
  Publish();
  LatePort late(server.port());
  manifestURL = "https://127.0.0.1:" + std::to_string(late.port()) + "/pub/manifest.json";
  Start({"--JsonTimeout=3000"});
  ASSERT_TRUE(WaitForLog(kShowing));
  std::string log = Log();
  EXPECT_NE(e2e::LineWith(log, kShowing)
                .find("message=\"Failed to fetch the version list: there is no connection to the update server." +
                      kRetryHint),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(kDecided), std::string::npos) << log;

  late.Open();
  ASSERT_TRUE(Click(kOKOverMain));
  ASSERT_TRUE(Press(kFullCheck, "the user asked to fetch the version list again"));
  ASSERT_TRUE(WaitForLog(kFinished));
  log = Log();
  ExpectDecided("fullCheck=true run=true allowCancel=true reason=\"no client directory is recorded\"");
  EXPECT_TRUE(e2e::LineWith(log, kFinished).ends_with(" reason= error=")) << log;
  EXPECT_EQ(testing::Count(log, kShowing), 1) << log;
  ExpectClient(true);
  Terminate();
}

// A server that takes the connection and never answers is given up at the request
// deadline, without the retries the deadline leaves no room for, and the player is told
// that it did not answer.
TEST_F(WindowedLauncher, ASilentServerIsGivenUpAtTheRequestDeadline) {
  SilentServer silent;
  manifestURL = "https://127.0.0.1:" + std::to_string(silent.port()) + "/manifest.json";
  Start({"--JsonTimeout=2000"});
  ASSERT_TRUE(WaitForLog(kShowing));
  const std::string log = Log();
  EXPECT_NE(e2e::LineWith(log, kShowing)
                .find("message=\"Failed to fetch the version list: the update server did not answer in time." +
                      kRetryHint),
            std::string::npos)
      << log;
  EXPECT_NE(e2e::LineWith(log, "ERROR: could not load the manifest ").find("context deadline exceeded"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("retrying a failed fetch"), std::string::npos) << log;
  Terminate();
}

// Cancel stops a fetch that waits on a silent server: no failure is reported, and Full
// check, offered in its place, starts the fetch again, which Cancel stops as well.
TEST_F(WindowedLauncher, CancelStopsTheWaitForTheVersionList) {
  SilentServer silent;
  manifestURL = "https://127.0.0.1:" + std::to_string(silent.port()) + "/manifest.json";
  Start({"--JsonTimeout=60000"});  // far longer than this test
  ASSERT_TRUE(e2e::WaitUntil([&] { return silent.Connections() >= 1; })) << Log();
  ASSERT_TRUE(Press(kCancel, "the user stopped fetching the version list"));
  ASSERT_TRUE(Press(kFullCheck, "the user asked to fetch the version list again"));
  ASSERT_TRUE(e2e::WaitUntil([&] { return silent.Connections() >= 2; })) << Log();
  ASSERT_TRUE(Press(kCancel, "the user stopped fetching the version list"));
  const std::string log = Log();
  EXPECT_EQ(testing::Count(log, "the user stopped fetching the version list"), 2) << log;
  EXPECT_EQ(log.find("ERROR: could not load the manifest"), std::string::npos) << log;
  EXPECT_EQ(log.find("connectivity check"), std::string::npos) << log;
  EXPECT_EQ(log.find(kShowing), std::string::npos) << log;
  EXPECT_EQ(log.find("the user cancelled the update"), std::string::npos) << log;
  Terminate();
}

// A server whose certificate no store trusts, and a manifest whose signature is not the
// publisher's: the player is told that the certificate or signature was not accepted.
TEST_F(WindowedLauncher, AnUntrustedCertificateOrSignatureIsSaidSo) {
  Publish();
  testing::TestCA other;
  testing::HttpsServer untrusted(other.Issue({"127.0.0.1"}));
  untrusted.ServeDir("/pub/", dir / "pub");
  const struct {
    std::string name, url;
  } cases[] = {{"certificate", untrusted.URL("/pub/manifest.json")}, {"signature", server.URL("/forged.json")}};
  server.Serve("/forged.json", {.body = ReadFile(dir / "pub/manifest.json")});
  server.Serve("/forged.json.sig", {.body = std::string(128, '0')});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manifestURL = c.url;
    Start({"--JsonTimeout=2000"});
    ASSERT_TRUE(WaitForLog(kShowing));
    const std::string log = Log();
    EXPECT_NE(e2e::LineWith(log, kShowing)
                  .find("message=\"Failed to fetch the version list: the update server's certificate or signature "
                        "was not accepted." +
                        kRetryHint),
              std::string::npos)
        << log;
    Terminate();
  }
  ExpectClient(false);
}

// F8 before the network is set up says so and sends nothing; the press does not count
// against the once-a-minute allowance, so F8 once the network is up sends the log.
TEST_F(WindowedLauncher, F8BeforeTheNetworkIsSetUpSaysSoAndKeepsTheAllowance) {
  Publish();
  server.Handle("/logs", [](const testing::HttpsServer::Request&) {
    return testing::HttpsServer::Reply{.body = R"({"status": "success", "unique_id": "4711"})"};
  });
  // The network is set up with the desktop's proxy settings; a settings schema file
  // that is a pipe holds their reading until the test opens the pipe's other end.
  const std::string schemas = dir / "schemas";
  std::filesystem::create_directories(schemas);
  const std::string pipe = schemas + "/gschemas.compiled";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  environment["GSETTINGS_SCHEMA_DIR"] = schemas;
  Start({"--LogUploadApiEndpoint=" + server.URL("/logs")});
  ASSERT_TRUE(WaitForLog("the window is showing "));
  ASSERT_TRUE(Click({400, 300}));  // the window's background: focus, as a player would
  ASSERT_TRUE(x->Key("F8"));
  ASSERT_TRUE(WaitForLog("WARN: the log cannot be sent before the network is set up"));
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(e2e::LineWith(Log(), kShowing)
                .find("message=\"The launcher is still connecting to the network. Please wait a moment, then press "
                      "F8 again.\""),
            std::string::npos)
      << Log();
  EXPECT_EQ(server.Hits("/logs"), 0);

  ASSERT_TRUE(Click(kOKOverMain));
  int writer = -1;
  ASSERT_TRUE(e2e::WaitUntil([&] {
    writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails while nobody reads
    return writer >= 0;
  })) << "the launcher never read the settings schemas\nlog:\n"
      << Log();
  ::close(writer);
  ASSERT_TRUE(WaitForLog(kFinished));
  ASSERT_TRUE(x->Key("F8"));
  ASSERT_TRUE(WaitForLog("the log was sent to support id=4711"));
  EXPECT_EQ(Log().find("the log was sent too recently"), std::string::npos) << Log();
  EXPECT_EQ(server.Hits("/logs"), 1);
  Terminate();
}

}  // namespace
}  // namespace vxo
