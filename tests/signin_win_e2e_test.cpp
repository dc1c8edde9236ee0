// Signing in and starting the game from the windowed launcher on Windows, as a player
// does it: vxostrel-launcher.exe under Wine on an X server of its own (run-on-x-server),
// driven through the system's input; the client, the sign-in service and the log upload
// of the development server (its services, mounted on this test's loopback server); the
// game a stand-in Windows program that records how it was started. Each run is followed
// through the launcher's log.
//
// The services run in this process rather than as a vxostrel-devserver beside it: a
// Windows program under Wine starts a Linux one only through the host's loader, and
// the address would have to be read back from its console; in-process they are the
// same code on the same kind of server, with the test's lifetime.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devserver/accounts.h"
#include "devserver/log_store.h"
#include "devserver/login.h"
#include "devserver/service.h"
#include "windowed/win_launcher.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using namespace e2e::controls;
using testing::Count;
using testing::ReadFile;
using testing::WriteFile;

const std::string kAccounts =
    "player1   secret11\n"
    "banned201 -  201\n";

// Log records the tests follow.
const std::string kFinished = "update finished version=7 ";
const std::string kRequested = "requesting a login token ";
const std::string kShowing = "showing a message to the user ";
const std::string kGameStarted = "the game process was started";

// "/" separators and lower case: Windows paths compared as the system does.
std::string comparable(std::string path) {
  std::ranges::replace(path, '\\', '/');
  std::ranges::transform(path, path.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return path;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

struct SignIn : e2e::WinLauncherTest {
  devserver::Services services;
  std::string uploads = dir / "uploads";

  void SetUp() override {
    e2e::WinLauncherTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto accounts = devserver::Accounts::Parse(kAccounts);
    ASSERT_TRUE(accounts) << accounts.error().Message();
    services.accounts = std::make_shared<const devserver::Accounts>(std::move(*accounts));
    auto logs = devserver::LogStore::Open(uploads);
    ASSERT_TRUE(logs) << logs.error().Message();
    services.logs = std::move(*logs);
    devserver::Mount(server, services, nullptr);
    published = {{"System/VX.exe", ReadFile(STANDIN)},
                 {"System/Localization-e.ini", "english"},
                 {"System/Localization-ru.ini", "russian"},
                 {"Data/a.pak", std::string(3000, 'a')}};
    ASSERT_FALSE(published["System/VX.exe"].empty()) << STANDIN;
    Publish();
  }

  // The game's record of how it was started, beside it (written by the stand-in).
  std::string game(const std::string& what) const { return client + "/System/VX.exe." + what; }

  // Starts the launcher with the sign-in and upload services and waits for its update.
  [[nodiscard]] ::testing::AssertionResult StartReady(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--LoginTokenAPIUrl=" + server.URL(std::string(devserver::kLoginPath)),
                                     "--LogUploadApiEndpoint=" + server.URL(std::string(devserver::kUploadPath))};
    args.insert(args.end(), extra.begin(), extra.end());
    Start(args);
    if (HasFatalFailure()) return ::testing::AssertionFailure() << "the launcher did not start";
    if (auto r = WaitForLog(kFinished); !r) return r;
    const std::string finished = e2e::LineOf(Log(), kFinished);
    if (!finished.ends_with(" reason= error=")) return ::testing::AssertionFailure() << "update failed: " << finished;
    return ::testing::AssertionSuccess();
  }

  // Presses start and waits until the window has settled with the sign-in panel up.
  [[nodiscard]] ::testing::AssertionResult OpenSignIn() {
    if (auto r = Press(kStart, "the user pressed start"); !r) return r;
    Settle();
    return ::testing::AssertionSuccess();
  }

  // Types the credentials into the sign-in panel and submits them with Return, again
  // while the panel ignores input (still opening, or cooling down after an attempt).
  [[nodiscard]] ::testing::AssertionResult TypeSignIn(const std::string& account, const std::string& password) {
    const int before = Count(Log(), kRequested);
    for (int attempt = 0; attempt < 15; ++attempt) {
      Click(kAccountField);
      for (const auto& [text, then] : {std::pair{&account, VK_TAB}, std::pair{&password, VK_RETURN}}) {
        Key('A', true);
        Key(VK_BACK);
        Type(*text);
        Key(static_cast<uint16_t>(then));
      }
      if (e2e::PollUntil([&] { return Count(Log(), kRequested) > before || !Running(); }, 2s)) break;
    }
    if (Count(Log(), kRequested) > before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the sign-in was never requested\nlog:\n" << Log() << Output();
  }

  // The message the `nth` message box of this run showed.
  std::string Shown(size_t nth) const { return e2e::LineOf(Log(), kShowing, nth); }

  std::vector<std::string> Uploads() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(testing::U8Path(uploads))) {
      names.push_back(testing::U8Text(e.path().filename()));
    }
    return names;
  }
};

// The game gets the session for the account, never the password: each value one
// argument however many spaces, quotes and backslashes it holds, the system folder as
// its working folder, and no handle of the launcher's, not even one the launcher could
// hand on (inheritable, at a value the game is told). Neither the password nor the
// token reaches the log; the launcher closes by itself.
TEST_F(SignIn, AGoodAccountStartsTheGameWithItsSessionAsSingleArguments) {
  // The service's session, with what a command line must carry unharmed.
  const std::string tokenTail = R"( said "hi\" to C:\x\)";
  const std::string ip = R"(10.0.0.7 "lobby 2" \)";
  services.login.serverIP = ip;
  server.Handle(std::string(devserver::kLoginPath), [svc = services, tokenTail](const auto& req) {
    devserver::Answer answer = devserver::AnswerLogin(*svc.accounts, svc.login, req);
    auto body = nlohmann::json::parse(answer.reply.body, nullptr, false);
    if (body.is_object() && body.value("ok", false)) {
      body["result"]["authnToken"] = body["result"]["authnToken"].template get<std::string>() + tokenTail;
      answer.reply.body = body.dump();
    }
    return answer.reply;
  });
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE held = ::CreateFileW((testing::U8Path(dir / "launcher-only.txt")).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ::_putenv_s("VXO_STANDIN_HANDLE", std::to_string(reinterpret_cast<uintptr_t>(held)).c_str());
  const auto ready = StartReady();  // the launcher inherits the handle and the variable
  ::_putenv_s("VXO_STANDIN_HANDLE", "");
  ::CloseHandle(held);
  ASSERT_TRUE(ready);

  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_EQ(WaitForExit(), 0) << Log() << Output();

  ASSERT_TRUE(e2e::PollUntil([&] { return std::filesystem::exists(testing::U8Path(game("args"))); }));
  const std::vector<std::string> args = linesOf(ReadFile(game("args")));
  ASSERT_EQ(args.size(), 3u) << ReadFile(game("args"));
  EXPECT_EQ(args[0], "account=player1");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(args[1], m, std::regex("password=([0-9a-f]{32})(.*)"))) << args[1];
  EXPECT_EQ(m[2].str(), tokenTail);
  const std::string token = m[1];
  EXPECT_EQ(args[2], "ip=" + ip);
  EXPECT_EQ(comparable(ReadFile(game("cwd"))), comparable(client + "/System\n"));
  EXPECT_EQ(ReadFile(game("handle")), "none\n") << "the game inherited a handle of the launcher";

  const std::string log = ReadFile(LogPath());
  EXPECT_NE(e2e::LineOf(log, kRequested).find("username=player1"), std::string::npos) << log;
  EXPECT_NE(e2e::LineOf(log, "sign-in succeeded ").find("account=<7 chars> password=<" +
                                                        std::to_string(32 + tokenTail.size()) + " chars>"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret11"), std::string::npos) << "the password is in the log";
  EXPECT_EQ(log.find(token), std::string::npos) << "the session token is in the log";
}

// Refusals show the service's reason and start nothing; the panel takes a new attempt
// after its cool-down. (Code 900's download page stays in the Linux test: under Wine the
// shell's "open" hands a web link to the host's browser, which no test may start.)
TEST_F(SignIn, RefusalsShowTheirReason) {
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  struct Refusal {
    std::string account, password, message;
  };
  const std::vector<Refusal> refusals = {
      {"player1", "wrongpass", "Invalid account name or password."},
      {"banned201", "anything", "Sorry, but your access to our services is restricted. (Code: 201)"},
  };
  for (size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(refusals[i].account);
    ASSERT_TRUE(TypeSignIn(refusals[i].account, refusals[i].password));
    ASSERT_TRUE(WaitForLog("sign-in failed ", static_cast<int>(i + 1)));
    ASSERT_TRUE(WaitForLog(kShowing, static_cast<int>(i + 1)));
    EXPECT_NE(Shown(i).find("message=\"" + refusals[i].message + "\""), std::string::npos) << Shown(i);
    EXPECT_NE(Shown(i).find("closeAfter=false"), std::string::npos) << Shown(i);
    Click(kOKOverSignIn);
  }
  EXPECT_EQ(Log().find(kGameStarted), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(testing::U8Path(game("args"))));
  CloseWindow();
}

// A profile saved through the editor signs in with one click after the launcher was
// started again, and is gone after its deletion is confirmed. The file keeps no
// password in clear, and its key is in the registry only as the system protected it.
TEST_F(SignIn, AQuickLoginProfileSignsInWithOneClickUntilDeleted) {
  const std::string store = client + "/System/QuickLogin.dat";
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  Click(kSlot3Button);
  Settle();
  Click(kEditorAccount);
  Type("player1");
  Click(kEditorPassword);
  Type("secret11");
  Click(kEditorFirstIcon);
  Click(kEditorSave);
  Settle();
  Click(kProfileName);
  Type("Tanky");
  ASSERT_TRUE(Press(kProfileConfirm, "saved a Quick Login profile slot=3"));
  ASSERT_TRUE(std::filesystem::exists(testing::U8Path(store)));
  EXPECT_EQ(ReadFile(store).find("secret11"), std::string::npos) << "the password is kept in clear";
  CloseWindow();
  // A protected blob is longer than the 32-byte key it holds.
  DWORD type = 0, size = 0;
  EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\VXOstrel\\Launcher", L"QuickLoginKey", RRF_RT_REG_BINARY,
                           &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_GT(size, 32u);

  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(Press(kSlot3Name, "signing in with a Quick Login profile slot=3"));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_NE(e2e::LineOf(Log(), kRequested).find("username=player1"), std::string::npos) << Log();
  EXPECT_EQ(WaitForExit(), 0) << Log() << Output();
  EXPECT_EQ(ReadFile(LogPath()).find("secret11"), std::string::npos) << "the password is in the log";

  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(Press(kSlot3Button, "asking the user to confirm"));
  const std::string question = e2e::LineOf(Log(), "asking the user to confirm");
  EXPECT_NE(question.find("Delete the Quick Login profile"), std::string::npos) << question;
  EXPECT_NE(question.find("Tanky"), std::string::npos) << question;
  ASSERT_TRUE(Press(kYes, "the user confirmed"));
  ASSERT_TRUE(WaitForLog("deleted a Quick Login profile slot=3"));
  CloseWindow();

  // The row is empty on the next start: its name does nothing.
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(OpenSignIn());
  Click(kSlot3Name);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Log().find("signing in with a Quick Login profile"), std::string::npos) << Log();
  EXPECT_EQ(Log().find(kRequested), std::string::npos) << Log();
  CloseWindow();
}

// With the file guard on, a changed game file stops the start and the game does not run;
// the launcher's own files in the system folder (an unreadable Quick Login file, left as
// it is) do not count. Put right, the same launcher starts the game.
TEST_F(SignIn, TheFileGuardStopsAChangedClientButNotTheLaunchersOwnFiles) {
  // Something for each of the shipped patterns (System/*.dat, *.dll, *.exe, *.u).
  published["System/Core.dll"] = "core library";
  published["System/Core.u"] = "core package";
  published["System/Textures.dat"] = "texture data";
  Publish();
  ASSERT_TRUE(StartReady({"--EnableFileGuard=true"}));
  const std::string store = client + "/System/QuickLogin.dat";
  WriteFile(store, "not a sealed file");
  WriteFile(client + "/System/Core.dll", "CORE LIBRARY");  // the same size, other bytes

  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog("the file guard check failed "));
  EXPECT_NE(e2e::LineOf(Log(), "the file guard check failed ").find("System/Core.dll"), std::string::npos) << Log();
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(Shown(0).find("message=\"Game files are corrupted!"), std::string::npos) << Shown(0);
  EXPECT_EQ(Log().find(kGameStarted), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(testing::U8Path(game("args"))));

  WriteFile(client + "/System/Core.dll", "core library");
  Click(kOKOverMain);
  ASSERT_TRUE(OpenSignIn());
  ASSERT_TRUE(TypeSignIn("player1", "secret11"));
  ASSERT_TRUE(WaitForLog("the file guard check passed "));
  ASSERT_TRUE(WaitForLog(kGameStarted));
  EXPECT_EQ(WaitForExit(), 0) << Log() << Output();
  EXPECT_EQ(ReadFile(store), "not a sealed file");
}

// F8 sends the log to support, which keeps it under the id the player is told; a second
// F8 right after is refused without sending anything.
TEST_F(SignIn, F8SendsTheLogOnceAMinute) {
  ASSERT_TRUE(StartReady());
  ASSERT_TRUE(WaitForLog("interface ready "));
  Click({400, 300});  // the window's background: focus, as a player would
  Key(VK_F8);
  ASSERT_TRUE(WaitForLog("the log was sent to support id="));
  std::smatch m;
  const std::string sent = e2e::LineOf(Log(), "the log was sent to support id=");
  ASSERT_TRUE(std::regex_search(sent, m, std::regex("id=([0-9]+)"))) << sent;
  const std::string id = m[1];
  ASSERT_EQ(Uploads(), std::vector<std::string>{id + ".log"});
  const std::string uploaded = ReadFile(uploads + "/" + id + ".log");
  EXPECT_NE(uploaded.find("interface ready language=en "), std::string::npos) << uploaded;
  EXPECT_TRUE(ReadFile(LogPath()).starts_with(uploaded)) << "the upload is not the log as it was:\n" << uploaded;
  ASSERT_TRUE(WaitForLog(kShowing));
  EXPECT_NE(Shown(0).find("Please give them this ID: " + id + "\""), std::string::npos) << Shown(0);

  Click(kOKOverMain);
  Key(VK_F8);
  ASSERT_TRUE(WaitForLog("the log was sent too recently"));
  ASSERT_TRUE(WaitForLog(kShowing, 2));
  EXPECT_NE(Shown(1).find("You are sending the log too often."), std::string::npos) << Shown(1);
  EXPECT_EQ(Uploads().size(), 1u);
  CloseWindow();
}

}  // namespace
}  // namespace vxo
