// Signing in and starting the game from the windowed launcher, as a player does it:
// the window on a private X server, the client, the sign-in service and the log upload
// all from a running vxostrel-devserver, the game a small script that records how it was
// started. Each run is followed through the launcher's log.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "windowed/fixture.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using namespace e2e::controls;
using testing::Count;
using testing::ReadFile;
using testing::WriteFile;

// The stand-in game: writes beside itself the limits of the launcher that started it
// (its parent, still running), the descriptors it was given and its arguments, then
// exits with the code in "game-exit" (0 without one).
const std::string kGame = R"(#!/bin/sh
here=$(dirname "$0")
cat /proc/$PPID/limits > "$here/launcher-limits.txt"
ls -l /proc/self/fd > "$here/game-fds.txt"
echo "$@" > "$here/game-args.tmp" && mv "$here/game-args.tmp" "$here/game-args.txt"
exit $(cat "$here/game-exit" 2>/dev/null || echo 0)
)";

const std::string kAccounts =
    "player1   secret11\n"
    "banned201 -  201\n"
    "outdated  -  900\n";

const std::string kDownloadLink = "https://downloads.example.invalid/launcher";

// The descriptors in a listing of "ls -l /proc/self/fd" (lines "... 3 -> target"), but
// the one ls read the listing through.
std::set<int> descriptorsIn(const std::string& listing) {
  std::set<int> fds;
  const std::regex line("([0-9]+) -> (.*)");
  std::istringstream in(listing);
  std::smatch m;
  for (std::string l; std::getline(in, l);) {
    if (!std::regex_search(l, m, line)) continue;
    if (std::regex_match(m[2].str(), std::regex("/proc/[0-9]+/fd"))) continue;
    fds.insert(std::stoi(m[1]));
  }
  return fds;
}
const std::set<int> kStandardStreams = {0, 1, 2};

// Programs started meanwhile may write core files of any size: the soft limit raised to
// the hard one, and the address sanitizer told to leave it (it lowers it by default).
class CoreDumpsAllowed {
 public:
  explicit CoreDumpsAllowed(std::map<std::string, std::string>& environment) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] = (asan ? std::string(asan) + ":" : "") + "disable_coredump=0";
    ::getrlimit(RLIMIT_CORE, &saved_);
    rlimit raised = saved_;
    raised.rlim_cur = raised.rlim_max;
    ::setrlimit(RLIMIT_CORE, &raised);
  }
  ~CoreDumpsAllowed() { ::setrlimit(RLIMIT_CORE, &saved_); }
  CoreDumpsAllowed(const CoreDumpsAllowed&) = delete;
  CoreDumpsAllowed& operator=(const CoreDumpsAllowed&) = delete;

 private:
  rlimit saved_{};
};

// Log records the tests follow.
const std::string kFinished = "update finished version=7 ";
const std::string kRequested = "requesting a login token ";
const std::string kShowing = "showing a message to the user ";
const std::string kGameStarted = "the game process was started";

struct SignIn : e2e::WindowedLauncherTest {
  std::unique_ptr<e2e::Process> devserver;
  std::string base;  // https://127.0.0.1:PORT
  std::string site = dir / "site";
  std::string uploads = dir / "site-uploads";  // the devserver's default for `site`

  void SetUp() override {
    e2e::WindowedLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(site);
    std::filesystem::create_directories(dir / "devserver");
    WriteFile(dir / "accounts.txt", kAccounts);
    caFile = dir / "ca.pem";
    devserver = std::make_unique<e2e::Process>(
        std::vector<std::string>{DEVSERVER, "--root", site, "--ca-out", caFile, "--accounts", dir / "accounts.txt"},
        std::map<std::string, std::string>{}, dir / "devserver");
    const std::regex banner(" at (https://127\\.0\\.0\\.1:[0-9]+)/ ");
    std::smatch m;
    std::string out;
    ASSERT_TRUE(e2e::WaitUntil([&] {
      out = devserver->stdoutText();
      return std::regex_search(out, m, banner) || !devserver->running();
    }));
    ASSERT_TRUE(std::regex_search(out, m, banner)) << devserver->output();
    base = m[1];
    published = {{"System/VX.exe", kGame},
                 {"System/Localization-e.ini", "english"},
                 {"System/Localization-ru.ini", "russian"},
                 {"Data/a.pak", std::string(3000, 'a')}};
    PublishTo(site, base);
    manifestURL = base + "/manifest.json";
    // The desktop's opener, standing in for the browser: records the descriptors it was
    // given and what it was asked to open.
    WriteFile(dir / "bin/xdg-open", "#!/bin/sh\nls -l /proc/self/fd > \"" + openerFds() + "\"\necho \"$1\" >> \"" +
                                        opened() + "\"\n");
    ::chmod((dir / "bin/xdg-open").c_str(), 0755);
    const char* path = std::getenv("PATH");
    environment["PATH"] = dir / "bin" + (path ? std::string(":") + path : "");
  }
  std::string opened() const { return dir / "opened.txt"; }
  std::string openerFds() const { return dir / "opener-fds.txt"; }

  void TearDown() override {
    launcher.reset();  // the launcher first: it may be talking to the server
    devserver.reset();
  }

  std::string game() const { return client + "/System/VX.exe"; }
  std::string gameArgs() const { return client + "/System/game-args.txt"; }

  // Starts the launcher with the sign-in and upload services and waits for its update.
  // The game is made runnable once installed (downloads are not executable).
  [[nodiscard]] ::testing::AssertionResult StartReady(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--LoginTokenAPIUrl=" + base + "/login",
                                     "--LogUploadApiEndpoint=" + base + "/logs/upload",
                                     "--UpdaterDownloadLink=" + kDownloadLink};
    args.insert(args.end(), extra.begin(), extra.end());
    Start(args);
    if (auto r = WaitForLog(kFinished); !r) return r;
    const std::string finished = e2e::LineWith(Log(), kFinished);
    if (!finished.ends_with(" reason= error=")) return ::testing::AssertionFailure() << "update failed: " << finished;
    ::chmod(game().c_str(), 0755);
    return ::testing::AssertionSuccess();
  }

  // Presses start and waits until the window has settled with the sign-in panel up.
  [[nodiscard]] ::testing::AssertionResult OpenSignIn() {
    if (auto r = Press(kStart, "the user pressed start"); !r) return r;
    SteadyShot();
    return ::testing::AssertionSuccess();
  }

  // Types the credentials into the sign-in panel and submits them with Return, again
  // while the panel ignores input (still opening, or cooling down after an attempt).
  [[nodiscard]] ::testing::AssertionResult TypeSignIn(const std::string& account, const std::string& password) {
    const int before = Count(Log(), kRequested);
    for (int attempt = 0; attempt < 15; ++attempt) {
      if (auto r = Click(kAccountField); !r) return r;
      for (const auto& [text, then] : {std::pair{&account, "Tab"}, std::pair{&password, "Return"}}) {
        if (!x->Key("ctrl+a") || !x->Key("BackSpace") || !x->Type(*text) || !x->Key(then)) {
          return ::testing::AssertionFailure() << "typing failed";
        }
      }
      if (e2e::WaitUntil([&] { return Count(Log(), kRequested) > before || !launcher->running(); }, 2s)) break;
    }
    if (Count(Log(), kRequested) > before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the sign-in was never requested\nlog:\n" << Log() << launcher->output();
  }

  // The message the `nth` message box of this run showed.
  std::string Shown(size_t nth) const { return e2e::LineWith(Log(), kShowing, nth); }

  std::vector<std::string> Uploads() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(uploads)) names.push_back(e.path().filename().string());
    return names;
  }
};

// The game gets the session token for the account, never the password, and nothing of
// the launcher's but the standard streams (no connection to the services, no file);
// neither the password nor the token reaches the log; the launcher, which runs with core
// dumps off, closes by itself.
TEST_F(SignIn, AGoodAccountStartsTheGameWithItsSessionToken) {
  {
    CoreDumpsAllowed allowed(environment);  // the launcher must turn them off itself
    ASSERT_TRUE(StartReady());
  }
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_EQ(launcher->wait(), 0) << Log() << launcher->output();

  ASSERT_TRUE(e2e::WaitUntil([&] { return std::filesystem::exists(gameArgs()); }));
  const std::string args = ReadFile(gameArgs());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(args, m, std::regex("account=player1 password=([0-9a-f]{32}) ip=127\\.0\\.0\\.1\n")))
      << args;
  const std::string token = m[1];
  const std::string fds = ReadFile(client + "/System/game-fds.txt");
  EXPECT_EQ(descriptorsIn(fds), kStandardStreams) << fds;
  const std::string limits = ReadFile(client + "/System/launcher-limits.txt");
  EXPECT_TRUE(std::regex_search(limits, std::regex("\nMax core file size +0 ")))
      << limits;

  const std::string log = ReadFile(LogPath());
  EXPECT_NE(e2e::LineWith(log, kRequested).find("username=player1"), std::string::npos) << log;
  EXPECT_NE(e2e::LineWith(log, "sign-in succeeded ")
                .find("tokenArgs=\"account=<7 chars> password=<32 chars> ip=127.0.0.1\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret11"), std::string::npos) << "the password is in the log";
  EXPECT_EQ(log.find(token), std::string::npos) << "the session token is in the log";
}

// Refusals show the service's reason and start nothing; the panel takes a new attempt
// after its cool-down. "Out of date" sends the player to the download page (the browser
// given nothing of the launcher's but the standard streams) and closes.
TEST_F(SignIn, RefusalsShowTheirReasonAndOutdatedLeadsToTheDownload) {
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  struct Refusal {
    std::string account, password, message;
  };
  const std::vector<Refusal> refusals = {
      {"player1", "wrongpass", "Invalid account name or password."},
      {"banned201", "anything", "Sorry, but your access to our services is restricted. (Code: 201)"},
      {"outdated", "anything",
       "Your version of the VXOstrel launcher is out of date. Please update to the latest version."},
  };
  for (size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(refusals[i].account);
    ASSERT_TRUE(TypeSignIn(refusals[i].account, refusals[i].password));
    ASSERT_TRUE(WaitForLog("sign-in failed ", static_cast<int>(i + 1)));
    ASSERT_TRUE(WaitForLog(kShowing, static_cast<int>(i + 1)));
    EXPECT_NE(Shown(i).find("message=\"" + refusals[i].message + "\""), std::string::npos) << Shown(i);
    if (i + 1 < refusals.size()) {
      EXPECT_NE(Shown(i).find("closeAfter=false"), std::string::npos) << Shown(i);
      ASSERT_TRUE(Click(kOKOverSignIn));
    }
  }
  EXPECT_NE(Shown(2).find("closeAfter=true"), std::string::npos) << Shown(2);
  ASSERT_TRUE(Press(kOKOverSignIn, "opening a link url=" + kDownloadLink));
  EXPECT_EQ(launcher->wait(), 0) << Log() << launcher->output();
  EXPECT_TRUE(e2e::WaitUntil([&] { return ReadFile(opened()) == kDownloadLink + "\n"; }, 5s)) << ReadFile(opened());
  EXPECT_EQ(descriptorsIn(ReadFile(openerFds())), kStandardStreams) << ReadFile(openerFds());
  EXPECT_EQ(Log().find(kGameStarted), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(gameArgs()));
}

// A game that dies at once is reported and leaves the launcher open for another go.
TEST_F(SignIn, AGameThatExitsAtOnceIsReportedAndStartWorksAgain) {
  ASSERT_TRUE(StartReady());
  WriteFile(client + "/System/game-exit", "1");
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog("the game exited immediately after starting exitCode=1"));
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(Shown(0).find("message=\"Something went wrong! Please restart the launcher.\""), std::string::npos)
      << Shown(0);
  ASSERT_TRUE(e2e::WaitUntil([&] { return std::filesystem::exists(gameArgs()); }));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(launcher->running()) << Log() << launcher->output();

  // Start again opens the sign-in panel again; this time the game stays up.
  std::filesystem::remove(client + "/System/game-exit");
  ASSERT_TRUE(Click(kOKOverMain));
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog(kGameStarted, 2));
  EXPECT_EQ(launcher->wait(), 0) << Log() << launcher->output();
  EXPECT_EQ(Count(Log(), "the game exited immediately"), 1) << Log();
}

// A profile saved through the editor signs in with one click on the next start and is
// gone after its deletion is confirmed. The file keeps no password in clear.
TEST_F(SignIn, AQuickLoginProfileSignsInWithOneClickUntilDeleted) {
  const std::string store = client + "/System/QuickLogin.dat";
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(Click(kSlot3Button));
  SteadyShot();
  ASSERT_TRUE(Click(kEditorAccount));
  ASSERT_TRUE(x->Type("player1"));
  ASSERT_TRUE(Click(kEditorPassword));
  ASSERT_TRUE(x->Type("secret11"));
  ASSERT_TRUE(Click(kEditorFirstIcon));
  ASSERT_TRUE(Click(kEditorSave));
  SteadyShot();
  ASSERT_TRUE(Click(kProfileName));
  ASSERT_TRUE(x->Type("Tanky"));
  ASSERT_TRUE(Press(kProfileConfirm, "saved a Quick Login profile slot=3"));
  ASSERT_TRUE(std::filesystem::exists(store));
  const std::string saved = ReadFile(store);
  EXPECT_EQ(saved.find("secret11"), std::string::npos) << "the password is kept in clear";
  Terminate();

  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(Press(kSlot3Name, "signing in with a Quick Login profile slot=3"));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_NE(e2e::LineWith(Log(), kRequested).find("username=player1"), std::string::npos) << Log();
  EXPECT_EQ(launcher->wait(), 0) << Log() << launcher->output();
  EXPECT_EQ(ReadFile(LogPath()).find("secret11"), std::string::npos) << "the password is in the log";

  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(Press(kSlot3Button, "asking the user to confirm"));
  const std::string question = e2e::LineWith(Log(), "asking the user to confirm");
  EXPECT_NE(question.find("Delete the Quick Login profile"), std::string::npos) << question;
  EXPECT_NE(question.find("Tanky"), std::string::npos) << question;
  ASSERT_TRUE(Press(kYes, "the user confirmed"));
  ASSERT_TRUE(WaitForLog("deleted a Quick Login profile slot=3"));
  Terminate();

  // The row is empty on the next start: its name does nothing, while the panel it is on
  // takes a typed sign-in.
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(Click(kSlot3Name));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Log().find("signing in with a Quick Login profile"), std::string::npos) << Log();
  EXPECT_EQ(Log().find(kRequested), std::string::npos) << Log();
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_EQ(launcher->wait(), 0) << Log() << launcher->output();
}

// With the file guard on, a changed game file stops the start and the game does not run;
// the launcher's own files in the system folder (an unreadable Quick Login file, left as
// it is) do not count.
TEST_F(SignIn, TheFileGuardStopsAChangedClientButNotTheLaunchersOwnFiles) {
  // Something for each of the shipped patterns (System/*.dat, *.dll, *.exe, *.u).
  published["System/Core.dll"] = "core library";
  published["System/Core.u"] = "core package";
  published["System/Textures.dat"] = "texture data";
  PublishTo(site, base);
  ASSERT_TRUE(StartReady({"--EnableFileGuard=true"}));
  const std::string store = client + "/System/QuickLogin.dat";
  WriteFile(store, "not a sealed file");
  WriteFile(client + "/System/Core.dll", "CORE LIBRARY");  // the same size, other bytes

  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog("the file guard check failed "));
  EXPECT_NE(e2e::LineWith(Log(), "the file guard check failed ").find("System/Core.dll"), std::string::npos) << Log();
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(Shown(0).find("message=\"Game files are corrupted!"), std::string::npos) << Shown(0);
  EXPECT_EQ(Log().find(kGameStarted), std::string::npos) << Log();

  // Put right, the same launcher starts the game.
  WriteFile(client + "/System/Core.dll", "core library");
  ASSERT_TRUE(Click(kOKOverMain));
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog("the file guard check passed "));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_EQ(launcher->wait(), 0) << Log() << launcher->output();
  EXPECT_EQ(ReadFile(store), "not a sealed file");
}

// F8 sends the log to support, which keeps it under the id the player is told; a second
// F8 right after is refused without sending anything.
TEST_F(SignIn, F8SendsTheLogOnceAMinute) {
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(WaitForLog("interface ready "));
  ASSERT_TRUE(Click({400, 300}));  // the window's background: focus, as a player would
  ASSERT_TRUE(x->Key("F8"));
  ASSERT_TRUE(WaitForLog("the log was sent to support id="));
  std::smatch m;
  const std::string sent = e2e::LineWith(Log(), "the log was sent to support id=");
  ASSERT_TRUE(std::regex_search(sent, m, std::regex("id=([0-9]+)"))) << sent;
  const std::string id = m[1];
  ASSERT_EQ(Uploads(), std::vector<std::string>{id + ".log"});
  const std::string uploaded = ReadFile(uploads + "/" + id + ".log");
  EXPECT_NE(uploaded.find("interface ready language=en "), std::string::npos) << uploaded;
  EXPECT_TRUE(ReadFile(LogPath()).starts_with(uploaded)) << "the upload is not the log as it was:\n" << uploaded;
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(Shown(0).find("Please give them this ID: " + id + "\""), std::string::npos) << Shown(0);

  ASSERT_TRUE(Click(kOKOverMain));
  ASSERT_TRUE(x->Key("F8"));
  ASSERT_TRUE(WaitForLog("the log was sent too recently"));
  ASSERT_TRUE(WaitForLog(kShowing, 2));
  EXPECT_NE(Shown(1).find("You are sending the log too often."), std::string::npos) << Shown(1);
  EXPECT_EQ(Uploads().size(), 1u);
  Terminate();
}

// An endpoint that refuses the upload shows the failure text; the attempt still counts
// for the rate limit.
TEST_F(SignIn, F8ToAnEndpointThatRefusesShowsTheFailure) {
  ASSERT_TRUE(StartReady({"--LogUploadApiEndpoint=" + base + "/logs/nowhere"}));
  ASSERT_TRUE(WaitForLog("interface ready "));
  ASSERT_TRUE(Click({400, 300}));
  ASSERT_TRUE(x->Key("F8"));
  ASSERT_TRUE(WaitForLog("could not send the log to support "));
  EXPECT_NE(e2e::LineWith(Log(), "could not send the log to support ").find("404"), std::string::npos) << Log();
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(Shown(0).find("message=\"Failed to send the log. Please contact support for assistance.\""),
            std::string::npos)
      << Shown(0);
  EXPECT_TRUE(Uploads().empty());
  ASSERT_TRUE(Click(kOKOverMain));
  ASSERT_TRUE(x->Key("F8"));
  ASSERT_TRUE(WaitForLog("the log was sent too recently"));
  Terminate();
}

}  // namespace
}  // namespace vxo
