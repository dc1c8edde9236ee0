#include "game/login.h"

#include <gtest/gtest.h>

#include "game/fingerprint.h"
#include "i18n/i18n.h"
#include "netclient/netclient.h"
#include "netclient/test_client.h"
#include "support/https_server.h"

namespace vxo::game {
namespace {

using std::chrono::milliseconds;
using Reply = testing::HttpsServer::Reply;

// One short text per message key, with the code where the key takes one.
i18n::Bundle texts() {
  std::map<std::string, std::string, std::less<>> en;
  for (const char* key : {"error.invalidCredentials", "error.notActivated", "error.maintenance",
                          "error.serversOffline", "error.updaterOutdated", "error.unspecified",
                          "error.serverUnavailable", "error.unhandled"}) {
    // Mapping each key to itself makes the translated text reveal the key that was looked up.
    en[key] = key;
  }
  // The placeholder takes the first argument, so code 201 reads "error.banned 201".
  en["error.banned"] = "error.banned %[1]d";
  return i18n::Bundle({i18n::Lang{"en", "English", true, ""}}, {{"en", en}});
}

// The base classes are built before the members, so ca is ready when the server and the client use
// it.
struct Login : ::testing::Test, netclient::testing::Fixture {
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<netclient::Client> client = Make("", ca.CertPem());
  i18n::Bundle t = texts();

  // The password holds a quote and a space so that JSON escaping is exercised too. By default the
  // request has no deadline of its own and plain HTTP is refused.
  Result<LoginResult> request(const std::string& url, milliseconds timeout = milliseconds(0), bool insecure = false) {
    return RequestLoginToken(Context::Background(), *client, url, timeout, "player_one", insecure, "pa\"ss word",
                             "4.0.4");
  }
};

TEST_F(Login, SuccessSendsTheFourMembersInOrder) {
  server.Serve("/login", {.body = R"({"ok":true,"result":{"authProviderCode":"A1","authnToken":"T2","serverIP":"10.0.0.7"},"extra":1})"});
  std::string url = server.URL("/login");
  // Dropping five characters removes "https" and leaves "://" with the rest of the address.
  auto r = request("HTTPS" + url.substr(5));  // the scheme in upper case is still secure
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->AuthProviderCode, "A1");
  EXPECT_EQ(r->AuthnToken, "T2");
  EXPECT_EQ(r->ServerIP, "10.0.0.7");
  // Comparing the raw body, not parsed JSON, also pins the order of the members and the escaped
  // quote.
  EXPECT_EQ(server.LastBody("/login"), R"({"username":"player_one","password":"pa\"ss word","FP":")" + Fingerprint() +
                                           R"(","updater_version":"4.0.4"})");
  // The part after the quote is searched for, so both the plain and the escaped form of the
  // password would be found.
  EXPECT_EQ(testing::ReadFile(logPath).find("ss word"), std::string::npos) << "the password never reaches the log";

  // A success without "result" is accepted and leaves the values empty.
  server.Serve("/login", {.body = R"({"ok":true})"});
  auto empty = request(url);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->AuthnToken, "");
}

TEST_F(Login, URLRulesAreCheckedBeforeSending) {
  std::string plain = "http://127.0.0.1:1/login";
  // Nothing listens at this address, so getting the plain HTTP text and not the unavailable error
  // shows that no connection was tried.
  auto refused = request(plain);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(),
            "game: \"http://127.0.0.1:1/login\" is plain HTTP; set LoginTokenAllowInsecureHTTP to allow this (see "
            "app.properties)");
  auto other = request("ftp://example.invalid/login");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().Message(), "game: \"ftp://example.invalid/login\" is not an http(s) URL");
  // A rejected URL is neither a refusal nor an outage, so it gets the general text.
  EXPECT_EQ(Message(t, "en", other.error()), "error.unhandled");

  // Allowed, plain HTTP goes out (and here finds nobody listening).
  auto allowed = request(plain, milliseconds(0), true);
  ASSERT_FALSE(allowed.has_value());
  EXPECT_TRUE(Is(allowed.error(), kServerUnavailable)) << allowed.error().Message();
}

TEST_F(Login, RepliesAndTheirMessages) {
  // The cases pair a reply with every trace it should leave: error text, player message, login
  // code and HTTP status. The 503 pair shows the split: with a JSON refusal the login code is kept
  // and no status is carried, while with HTML the status is carried and there is no login code.
  struct Case {
    const char* what;
    Reply reply;
    std::string error;    // the error's text, or its start
    std::string message;  // Message()
    int code;             // the LoginError's code, -1 for none
    int status;           // the HTTP status carried, 0 for none
  } cases[] = {
      {"banned", {.body = R"({"ok":false,"error":"201"})"}, "login rejected: code 201", "error.banned 201", 201, 0},
      {"wrong password", {.body = R"({"ok":false,"error":"100"})"}, "login rejected: code 100",
       "error.invalidCredentials", 100, 0},
      {"maintenance", {.body = R"({"ok":false,"error":"400"})"}, "login rejected: code 400", "error.maintenance", 400,
       0},
      {"not a number", {.body = R"({"ok":false,"error":"E42"})"}, "login rejected: code 0", "error.unspecified", 0, 0},
      {"unknown code", {.body = R"({"ok":false,"error":"1234"})"}, "login rejected: code 1234", "error.unspecified",
       1234, 0},
      {"refusal with 503", {.status = 503, .body = R"({"ok":false,"error":"500"})"}, "login rejected: code 500",
       "error.serversOffline", 500, 0},
      {"html with 503", {.status = 503, .body = "<html>busy</html>", .contentType = "text/html"},
       "unexpected status 503 for ", "error.unhandled", -1, 503},
      {"html with 200", {.body = "<html>busy</html>", .contentType = "text/html"},
       "game: reading the server's response: ", "error.unhandled", -1, 0},
      {"wrong member type", {.body = R"({"ok":"yes"})"}, "game: reading the server's response: ", "error.unhandled",
       -1, 0},
  };
  for (const Case& c : cases) {
    server.Serve("/login", c.reply);
    auto r = request(server.URL("/login"));
    ASSERT_FALSE(r.has_value()) << c.what;
    // Only the start is compared, because some texts go on with the URL or the parser's own words.
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.what << ": " << r.error().Message();
    EXPECT_EQ(Message(t, "en", r.error()), c.message) << c.what;
    const LoginError* le = As<LoginError>(r.error());
    // -1 marks the absence of a LoginError, since 0 is a real result for an unreadable code such
    // as "E42".
    EXPECT_EQ(le ? le->Code : -1, c.code) << c.what;
    EXPECT_EQ(netclient::StatusCodeOf(r.error()), c.status) << c.what;
    if (le) {
      // None of these cases uses code 900, the one code that yields the download link.
      EXPECT_EQ(le->RedirectURL("https://get.example.invalid/"), "") << c.what;
    }
  }

  server.Serve("/login", {.body = R"({"ok":false,"error":"900"})"});
  auto outdated = request(server.URL("/login"));
  // The pointer refers to the payload held by the error, so the result is kept in a named variable
  // while it is used.
  const LoginError* le = As<LoginError>(outdated.error());
  ASSERT_NE(le, nullptr);
  EXPECT_EQ(le->RedirectURL("https://get.example.invalid/"), "https://get.example.invalid/");
  EXPECT_EQ(Message(t, "en", outdated.error()), "error.updaterOutdated");
}

// A reply too long to be one ends the request once 64 KiB of it is decoded, also a small
// gzip body that inflates without end. The server stalls after the bytes given, so a
// client that read on would wait for its deadline and fail as unavailable instead.
TEST_F(Login, RepliesTooLongToBeOneEndAtOnce) {
  const std::string url = server.URL("/login");
  const std::string tooLarge = "Post \"" + url + "\": the reply is too large (more than 65536 bytes)";
  const std::string bomb = testing::GzipOfZeros(64 << 20);
  struct Case {
    const char* what;
    Reply reply;
    std::string error;
    int status;  // the HTTP status carried, 0 for none
  } cases[] = {
      {"long", {.body = std::string(1 << 20, ' '), .stallAfterBytes = 256 << 10},
       "game: reading the server's response: " + tooLarge, 0},
      {"inflating", {.body = bomb, .headers = {{"Content-Encoding", "gzip"}}, .stallAfterBytes = 16 << 10},
       "game: reading the server's response: " + tooLarge, 0},
      {"long, with 503", {.status = 503, .body = std::string(1 << 20, '<'), .stallAfterBytes = 256 << 10},
       "unexpected status 503 for " + url, 503},
  };
  for (const Case& c : cases) {
    server.Serve("/login", c.reply);
    auto r = request(url, std::chrono::seconds(60));
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().Message(), c.error) << c.what;
    EXPECT_EQ(As<netclient::ReplyTooLarge>(r.error()) != nullptr, c.status == 0) << c.what;
    EXPECT_EQ(netclient::StatusCodeOf(r.error()), c.status) << c.what;
    EXPECT_EQ(Message(t, "en", r.error()), "error.unhandled") << c.what;
  }

  // Within the limit, a bad token is quoted in a few hundred bytes only (the error goes
  // into the log as it is).
  server.Serve("/login", {.body = R"({"ok":")" + std::string(60000, 'x') + "\x01\"}"});
  auto bad = request(url);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("game: reading the server's response: parse error"))
      << bad.error().Message();
  EXPECT_LT(bad.error().Message().size(), 400u);
}

TEST_F(Login, NoAnswerIsTheUnavailableService) {
  // The body is held back for 3000 ms, ten times the 300 ms deadline used below, so the request
  // times out after the headers have arrived.
  server.Serve("/slow", {.body = R"({"ok":true})", .stallAfterHeadersMs = 3000});
  // A failed connection and an expired deadline must end in the same error kind and the same
  // message.
  for (const std::string& url : {std::string("https://127.0.0.1:1/login"), server.URL("/slow")}) {
    auto r = request(url, milliseconds(300));
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_TRUE(r.error().Message().starts_with("game: the server is unavailable: ")) << r.error().Message();
    EXPECT_TRUE(Is(r.error(), kServerUnavailable));
    EXPECT_EQ(Message(t, "en", r.error()), "error.serverUnavailable");
  }
}

}  // namespace
}  // namespace vxo::game
