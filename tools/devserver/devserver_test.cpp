// The development server's sign-in and log upload, started in-process on 127.0.0.1 and
// spoken to over verified HTTPS with libcurl (as the launcher does), plus the accounts
// file, the command line and the start-up line that the demo script reads.
#include <curl/curl.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace vxo::devserver {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using vxo::testing::HttpsServer;
using vxo::testing::ReadFile;
using vxo::testing::TempDir;
using vxo::testing::WriteFile;
using Json = nlohmann::json;

// Runs the development server in-process and checks it from outside: the fixture mounts the
// handlers on an HTTPS server with a certificate from a test CA, and libcurl sends the requests,
// trusting only that CA. The free functions build bodies in the launcher's form and read results
// back. Replies, stored files and console notes are checked side by side; the notes arrive on
// server threads, so a mutex guards them. Every fixture test gets a fresh folder and server, which
// is why upload ids start at 1 again. The last two suites call the accounts and option parsers
// directly.
constexpr size_t kMaxLog = 1024;
constexpr const char* kBoundary = "vxo-7f3a9c";
// Must name the same boundary as kBoundary: form() writes that one into the body, and the server
// splits the body by the one announced here.
constexpr const char* kFormType = "multipart/form-data; boundary=vxo-7f3a9c";

// Mixes the layouts the parser has to accept: a comment, a blank line, several blanks in a row, a
// tab and a CRLF ending. It holds six accounts, a number that later tests expect. The "-" is an
// ordinary password field that is not compared when a code is set.
const char* const kAccounts =
    "# demo accounts\n"
    "player1   secret11\n"
    "\n"
    "banned201 -\t201\r\n"
    "notactive - 300\n"
    "maintenance - 400\n"
    "offline - 500\n"
    "outdated - 900\n";

// An HTTP refusal such as 405 is still a completed transfer: it shows in `status` while `error`
// stays empty. With no response at all, `status` stays 0.
struct HttpReply {
  long status = 0;
  std::string body;
  std::string error;  // the transfer's failure, if any
};

// libcurl may deliver a body in several pieces, hence the append. Returning anything but the
// number of bytes received would make it abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One request that trusts only `caFile`; POST unless `method` says otherwise.
HttpReply request(const std::string& caFile, const std::string& url, const std::string& contentType,
                  const std::string& body, const std::string& method = "POST") {
  HttpReply out;
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  // Keeps libcurl from using signals, which is needed because one test sends requests from several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out.body);
  // Any other method leaves libcurl at its default, a GET, so "GET" is the only other value that
  // does what it says; the content type and body are then not sent.
  if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    // The explicit size makes libcurl send the whole body even if it contains a zero byte.
    // POSTFIELDS keeps only the pointer, so `body` has to live until the transfer is over.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  if (CURLcode rc = curl_easy_perform(easy); rc != CURLE_OK) out.error = curl_easy_strerror(rc);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
  // The header list is not copied by libcurl either, so it may be freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return out;
}

// The launcher's sign-in body: its four members in their order.
std::string signIn(const std::string& user, const std::string& password) {
  // An ordered_json is needed here: the plain json type sorts its members, which would put "FP"
  // first, and the server refuses members that are out of order.
  nlohmann::ordered_json body = {{"username", user}, {"password", password},
                                 {"FP", "user=alice;computer=pc;mac=null"}, {"updater_version", "4.0.4"}};
  return body.dump();
}

// The launcher's upload body: one file part "logfile" (unless told otherwise).
std::string form(const std::string& content, const std::string& filename = "updater.log",
                 const std::string& field = "logfile") {
  std::string disposition = "form-data; name=\"" + field + "\"";
  // Without a filename the part counts as a plain form field, which the server must not take for a
  // file.
  if (!filename.empty()) disposition += "; filename=\"" + filename + "\"";
  // The line break before the closing boundary belongs to the boundary, not to the content, so the
  // stored file equals `content` byte for byte.
  return std::string("--") + kBoundary + "\r\nContent-Disposition: " + disposition +
         "\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + kBoundary + "--\r\n";
}

// What scripts/demo takes for the server's base address from the start line:
// sed -E 's/.* at (https:[^ ]*)\/ .*/\1/' (the last " at " that fits wins).
std::string demoBase(const std::string& line) {
  for (size_t at = line.rfind(" at "); at != std::string::npos && at > 0; at = line.rfind(" at ", at - 1)) {
    const size_t start = at + 4, end = line.find(' ', start);
    if (line.compare(start, 6, "https:") == 0 && end != std::string::npos && line[end - 1] == '/') {
      return line.substr(start, end - 1 - start);
    }
  }
  return "<no match>";
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before tests compare
  // them.
  std::ranges::sort(out);
  return out;
}

// Members are built in the order they are declared and destroyed in reverse, and the fixture
// relies on both: the paths need dir_, the server needs ca_, and the server is gone before the
// folder and the notes are.
class DevserverTest : public ::testing::Test {
 protected:
  DevserverTest() {
    curl_global_init(CURL_GLOBAL_DEFAULT);  // before any thread makes a handle
    vxo::testing::WritePem(caFile_, ca_.CertPem());
    auto accounts = Accounts::Parse(kAccounts);
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a constructor. The
    // code therefore carries on after a failure, with an empty account list or without a log
    // store.
    EXPECT_TRUE(accounts) << accounts.error().Message();
    services_.accounts = std::make_shared<const Accounts>(accounts ? std::move(*accounts) : Accounts());
    services_.login = {.serverIP = "10.0.0.7", .downloadLink = "https://downloads.example/launcher"};
    auto logs = LogStore::Open(uploads_);
    EXPECT_TRUE(logs) << logs.error().Message();
    if (logs) services_.logs = std::move(*logs);
    services_.maxLogBytes = kMaxLog;
    // The callback runs on the server's threads while the test's own thread may be reading, so it
    // takes the lock for each line.
    Mount(server_, services_, [this](const std::string& line) {
      std::lock_guard lock(mu_);
      notes_ += line + "\n";
    });
  }

  HttpReply login(const std::string& body, const std::string& type = "application/json") {
    return request(caFile_, server_.URL(kLoginPath), type, body);
  }
  HttpReply upload(const std::string& body, const std::string& type = kFormType) {
    return request(caFile_, server_.URL(kUploadPath), type, body);
  }
  // Hands out a copy made under the lock, so a test can search it while the server goes on
  // writing.
  std::string notes() {
    std::lock_guard lock(mu_);
    return notes_;
  }

  TempDir dir_;
  vxo::testing::TestCA ca_;
  std::string caFile_ = dir_ / "ca.pem";
  std::string uploads_ = dir_ / "uploads";
  std::mutex mu_;  // before the server: its threads write the notes until it stops
  std::string notes_;
  HttpsServer server_{ca_.Issue({"127.0.0.1"}), BodyLimit(kMaxLog)};
  Services services_;
};

TEST_F(DevserverTest, SignInAnswersEachAccountWithItsOutcome) {
  struct Case {
    std::string user, password;
    int code;  // -1: signed in
  };
  // A wrong password, an unknown name and a name in the wrong case all give 100, so the reply does
  // not tell them apart. Accounts with a code give that code whatever the password, even an empty
  // one.
  const Case cases[] = {
      {"player1", "secret11", -1},   {"player1", "secret12", 100},   {"Player1", "secret11", 100},
      {"nobody", "secret11", 100},   {"banned201", "anything", 201}, {"banned201", "", 201},
      {"notactive", "x", 300},       {"maintenance", "x", 400},      {"offline", "x", 500},
      {"outdated", "x", 900},
  };
  std::set<std::string> tokens;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " / " + c.password);
    HttpReply reply = login(signIn(c.user, c.password));
    ASSERT_THAT(reply.error, IsEmpty());
    EXPECT_EQ(reply.status, 200);
    const Json body = Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << reply.body;
    if (c.code < 0) {
      // The fallback passed to value() is the opposite of what is expected, so a reply without
      // "ok" fails instead of passing unnoticed.
      EXPECT_EQ(body.value("ok", false), true);
      const Json& result = body["result"];
      EXPECT_EQ(result.value("authProviderCode", ""), c.user);
      EXPECT_EQ(result.value("serverIP", ""), "10.0.0.7");
      EXPECT_THAT(result.value("authnToken", ""), MatchesRegex("[0-9a-f]{32}"));
      tokens.insert(result.value("authnToken", ""));
      continue;
    }
    EXPECT_EQ(body.value("ok", true), false);
    EXPECT_EQ(body["error"], Json(std::to_string(c.code))) << "the code travels as a string of digits";
    if (c.code == 900) {
      EXPECT_EQ(body.value("url", ""), "https://downloads.example/launcher");
    } else {
      // Only code 900 comes with a download address.
      EXPECT_FALSE(body.contains("url"));
    }
  }
  // A second sign-in gets a fresh session; a content type with parameters is still JSON.
  HttpReply again = login(signIn("player1", "secret11"), "Application/JSON; charset=utf-8");
  tokens.insert(Json::parse(again.body, nullptr, false)["result"].value("authnToken", ""));
  // One token comes from the single successful case in the table and one from the repeated
  // sign-in; had the server reused the token, the set would hold just one.
  EXPECT_EQ(tokens.size(), 2u);

  const std::string log = notes();
  EXPECT_THAT(log, HasSubstr("sign-in of \"banned201\": refused with code 201"));
  EXPECT_THAT(log, HasSubstr("sign-in of \"player1\": wrong password, refused with code 100"));
  EXPECT_THAT(log, HasSubstr("sign-in of \"player1\": signed in"));
  // The password "x" is not looked for, since a single letter can occur in ordinary words.
  for (const char* password : {"secret11", "secret12", "anything"}) EXPECT_THAT(log, Not(HasSubstr(password)));
}

TEST_F(DevserverTest, MalformedSignInRequestsAreRefusedWithoutEchoingThem) {
  struct Case {
    const char* what;
    std::string method, type, body;
    long status;
  };
  const std::string good = signIn("player1", "secret11");
  // Each case departs from a valid request in its own way. The text/plain case sends the valid
  // body unchanged, so only its media type can cause the refusal. The last body is one byte over
  // the server's limit and is the only one to get 413.
  const Case cases[] = {
      {"a GET", "GET", "application/json", "", 405},
      {"a form instead of JSON", "POST", "application/x-www-form-urlencoded",
       "username=player1&password=secret11", 400},
      {"the JSON sent as text", "POST", "text/plain", good, 400},
      {"no JSON at all", "POST", "application/json", "username=player1 password=secret11", 400},
      {"a JSON array", "POST", "application/json", "[\"player1\",\"secret11\"]", 400},
      {"a member missing", "POST", "application/json",
       R"({"username":"player1","password":"secret11","updater_version":"4.0.4"})", 400},
      {"members out of order", "POST", "application/json",
       R"({"password":"secret11","username":"player1","FP":"f","updater_version":"4.0.4"})", 400},
      {"an extra member", "POST", "application/json",
       R"({"username":"player1","password":"secret11","FP":"f","updater_version":"4.0.4","x":1})", 400},
      {"a password that is no string", "POST", "application/json",
       R"({"username":"player1","password":11,"FP":"f","updater_version":"4.0.4"})", 400},
      {"a body over the limit", "POST", "application/json", std::string(BodyLimit(kMaxLog) + 1, ' '), 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply reply = request(caFile_, server_.URL(kLoginPath), c.type, c.body, c.method);
    ASSERT_THAT(reply.error, IsEmpty());
    EXPECT_EQ(reply.status, c.status);
    const Json body = Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << reply.body;
    EXPECT_EQ(body.value("ok", true), false);
    // Error "0" marks a request that could not be understood. It comes with a 4xx status, whereas
    // a refused account gets status 200 and its own code.
    EXPECT_EQ(body.value("error", ""), "0");
    EXPECT_THAT(body.value("message", ""), Not(IsEmpty()));
    // Most of these bodies contain the password, so a reply that quoted its input would be caught
    // here; the console notes are checked the same way after the loop.
    EXPECT_THAT(reply.body, Not(HasSubstr("secret11")));
  }
  EXPECT_THAT(notes(), Not(HasSubstr("secret11")));
}

TEST_F(DevserverTest, UploadedLogsAreKeptUnderNamesTheServerChooses) {
  const std::string first = "2026-01-02 10:00:00 INFO launcher starting\n";
  const std::string second(kMaxLog, 'x');  // exactly the limit is still taken
  // The name sent along points to another folder. It may appear in the console note, but the file
  // on disk is named after its id.
  HttpReply one = upload(form(first, "../../outside.log"));
  HttpReply two = upload(form(second));
  ASSERT_THAT(one.error, IsEmpty());
  EXPECT_EQ(one.status, 200);
  // The id is compared as a string: a numeric 1 would not be equal. The order of the members does
  // not matter with this json type.
  EXPECT_EQ(Json::parse(one.body, nullptr, false), Json({{"status", "success"}, {"unique_id", "1"}})) << one.body;
  EXPECT_EQ(Json::parse(two.body, nullptr, false), Json({{"status", "success"}, {"unique_id", "2"}})) << two.body;

  EXPECT_THAT(filesIn(uploads_), ::testing::ElementsAre("1.log", "2.log"));
  EXPECT_EQ(ReadFile(uploads_ + "/1.log"), first);
  EXPECT_EQ(ReadFile(uploads_ + "/2.log"), second);
  // The mask keeps only the read, write and execute bits; what remains must be read and write for
  // the owner and nothing for anyone else.
  EXPECT_EQ(std::filesystem::status(uploads_ + "/1.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "outside.log"));
  EXPECT_THAT(notes(), HasSubstr("log 1 stored as " + uploads_ + "/1.log (" + std::to_string(first.size()) +
                                 " bytes, sent as \"../../outside.log\")"));

  // A server started later on the same folder carries on after the highest id.
  auto again = LogStore::Open(uploads_);
  ASSERT_TRUE(again);
  // 1.log and 2.log are already in the folder, so a store that began at 1 again would collide with
  // them.
  auto stored = (*again)->Save("third");
  ASSERT_TRUE(stored) << stored.error().Message();
  EXPECT_EQ(stored->id, 3u);
  EXPECT_EQ(stored->path, uploads_ + "/3.log");
}

TEST_F(DevserverTest, OverLargeAndMalformedUploadsAreRefusedAndNothingIsKept) {
  struct Case {
    const char* what;
    std::string method, type, body;
    long status;
    std::string message;
  };
  const std::string log = "a log line\n";
  // The last line break followed by "--" is the one before the closing boundary, so the cut leaves
  // the headers and the full log text but no end of the form.
  const std::string unclosed = form(log).substr(0, form(log).rfind("\r\n--"));  // no closing boundary
  // Refused uploads still travel with status 200 and say "error" in the body; only the wrong
  // method gets an HTTP error. A file one byte too long and one of 200 KiB must give the same
  // message.
  const Case cases[] = {
      {"one byte over the limit", "POST", kFormType, form(std::string(kMaxLog + 1, 'x')), 200,
       "larger than 1024 bytes"},
      {"a body too long to read", "POST", kFormType, form(std::string(200 * 1024, 'x')), 200, "larger than 1024 bytes"},
      {"the file under another name", "POST", kFormType, form(log, "updater.log", "file"), 200, "no file part"},
      {"a plain field, not a file", "POST", kFormType, form(log, ""), 200, "no file part"},
      {"not a form", "POST", "application/json", R"({"logfile":"a log line"})", 200, "multipart/form-data"},
      {"a form that never ends", "POST", kFormType, unclosed, 200, "not a readable multipart form"},
      {"a form without a boundary", "POST", "multipart/form-data", form(log), 200, "not a readable multipart form"},
      {"a GET", "GET", "", "", 405, "takes a POST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply reply = request(caFile_, server_.URL(kUploadPath), c.type, c.body, c.method);
    ASSERT_THAT(reply.error, IsEmpty());
    EXPECT_EQ(reply.status, c.status);
    const Json body = Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << reply.body;
    EXPECT_EQ(body.value("status", ""), "error");
    EXPECT_THAT(body.value("message", ""), HasSubstr(c.message));
    EXPECT_FALSE(body.contains("unique_id"));
  }
  // Checked once after the loop, so a file left behind by any of the cases, even a partial one,
  // fails the test.
  EXPECT_THAT(filesIn(uploads_), IsEmpty());
}

TEST_F(DevserverTest, ConcurrentUploadsGetDistinctIds) {
  constexpr int kUploads = 6;
  // Sized before the threads start, so each writes to its own element and no lock is needed.
  std::vector<std::string> ids(kUploads);
  {
    // The inner block ends the life of the threads: a jthread joins when destroyed, so all ids are
    // in place before they are read below.
    std::vector<std::jthread> senders;
    for (int i = 0; i < kUploads; ++i) {
      senders.emplace_back([&, i] {
        ids[i] = Json::parse(upload(form("log " + std::to_string(i))).body, nullptr, false).value("unique_id", "");
      });
    }
  }
  // Compared as a set because the uploads may arrive in any order; a duplicate id would make the
  // set smaller.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
  for (const std::string& id : ids) {
    // Which sender got which id is left open. The pattern has to match the whole file, so two logs
    // mixed into one would fail.
    EXPECT_THAT(ReadFile(uploads_ + "/" + id + ".log"), MatchesRegex("log [0-5]"));
  }
}

TEST_F(DevserverTest, StartLineNamesEveryAddressAndKeepsTheFormTheDemoReads) {
  Options options{.root = dir_ / "site", .caOut = caFile_, .accounts = "accounts.txt"};
  const std::string line = Banner(options, server_, services_);
  EXPECT_THAT(line, HasSubstr(server_.URL("/login") + " (6 accounts from accounts.txt)"));
  EXPECT_THAT(line, HasSubstr(server_.URL("/logs/upload") + " (logs kept in " + uploads_ + ")"));
  // demoBase takes the last address introduced by " at ", so adding another one further along the
  // start line would change what the demo script picks up.
  EXPECT_EQ(demoBase(line), server_.URL(""));

  Services withoutAccounts = services_;
  // A null account list means sign-in is switched off, which differs from an empty list. Only the
  // copy is changed.
  withoutAccounts.accounts = nullptr;
  EXPECT_THAT(Banner(options, server_, withoutAccounts), HasSubstr("sign-in: off"));
}

TEST(AccountsTest, FileLinesAndTheirFaults) {
  auto parsed = Accounts::Parse(kAccounts);
  ASSERT_TRUE(parsed) << parsed.error().Message();
  EXPECT_EQ(parsed->size(), 6u);
  ASSERT_NE(parsed->Find("player1"), nullptr);
  EXPECT_EQ(parsed->Find("player1")->password, "secret11");
  EXPECT_EQ(parsed->Find("player1")->code, std::nullopt);
  ASSERT_NE(parsed->Find("banned201"), nullptr);
  EXPECT_EQ(parsed->Find("banned201")->code, 201) << "a tab and a CRLF line end are blanks";
  EXPECT_EQ(parsed->Find("# demo"), nullptr);

  struct Case {
    std::string text, error;
  };
  const Case faults[] = {
      {"player1 secret11\nlonely\n", "accounts: line 2: expected \"name password [code]\", found 1 fields"},
      {"player1 secret11 100 extra\n", "accounts: line 1: expected \"name password [code]\", found 4 fields"},
      {"\n\nplayer1 secret11 banned\n", "accounts: line 3: the code \"banned\" is not a number of up to 9 digits"},
      {"player1 secret11 -5\n", "accounts: line 1: the code \"-5\" is not a number of up to 9 digits"},
      {"player1 secret11 1234567890\n", "accounts: line 1: the code \"1234567890\" is not a number of up to 9 digits"},
      {"player1 secret11\nplayer1 secret12\n", "accounts: line 2: the account \"player1\" is listed twice"},
  };
  for (const Case& c : faults) {
    auto bad = Accounts::Parse(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(bad.error().Message(), c.error);
  }

  // The accounts shipped for demos reach every outcome the launcher shows.
  auto demo = Accounts::Load(DEMO_ACCOUNTS);
  ASSERT_TRUE(demo) << demo.error().Message();
  EXPECT_EQ(demo->Find("player1")->code, std::nullopt);
  // The same names and codes as in kAccounts, so the shipped file and the test's own list have to
  // be kept in step.
  const std::pair<const char*, int> outcomes[] = {
      {"banned201", 201}, {"notactive", 300}, {"maintenance", 400}, {"offline", 500}, {"outdated", 900}};
  for (const auto& [name, code] : outcomes) {
    ASSERT_NE(demo->Find(name), nullptr) << name;
    EXPECT_EQ(demo->Find(name)->code, code) << name;
  }

  TempDir dir;
  WriteFile(dir / "accounts.txt", "a b\na c\n");
  auto loaded = Accounts::Load(dir / "accounts.txt");
  ASSERT_FALSE(loaded);
  // Load puts the path in front of the parser's message. The "/" binds tighter than "+", so the
  // path is joined first and the text is appended to it.
  EXPECT_EQ(loaded.error().Message(), dir / "accounts.txt" + ": accounts: line 2: the account \"a\" is listed twice");
  auto missing = Accounts::Load(dir / "none.txt");
  // A file that cannot be read is an error, not an empty list of accounts.
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), HasSubstr("accounts: reading " + dir / "none.txt"));
}

TEST(OptionsTest, CommandLine) {
  TempDir dir;
  // Has to exist before the options are parsed, since a root that is not a folder is refused.
  std::filesystem::create_directories(dir / "site");
  // The root is given with a trailing slash on purpose: adding "-uploads" without dropping it
  // would give "site/-uploads", a folder inside the served one.
  auto o = ParseOptions(
      {"--root", dir / "site/", "--ca-out", "ca.pem", "--accounts", "a.txt", "--game-ip", "10.1.1.1"});
  ASSERT_TRUE(o) << o.error().Message();
  EXPECT_EQ(o->uploads, dir / "site-uploads") << "beside the served folder, not in it";
  EXPECT_EQ(o->accounts, "a.txt");
  EXPECT_EQ(o->gameIP, "10.1.1.1");
  // Help is accepted without --root and --ca-out, which are otherwise required.
  EXPECT_TRUE(ParseOptions({"--help"})->help);
  EXPECT_EQ(o->port, 0) << "a free port unless one is asked for";
  // 0 and 65535 are the two ends of the accepted range; the faults below try -1 and 65536, just
  // outside it.
  for (const auto& [text, port] : {std::pair{"8443", 8443}, {"0", 0}, {"65535", 65535}}) {
    auto with = ParseOptions({"--root", dir / "site", "--ca-out", "ca.pem", "--port", text});
    ASSERT_TRUE(with) << with.error().Message();
    EXPECT_EQ(with->port, port);
  }

  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The second uploads path resolves to site/x and so still lies in the served folder. "84a3"
  // shows that the whole value must be a number; leading digits are not enough.
  const Case faults[] = {
      {{"--root", dir / "site", "--ca-out", "ca.pem", "--uploads", dir / "site/logs"}, "is inside the served folder"},
      {{"--root", dir / "site", "--ca-out", "ca.pem", "--uploads", dir / "site/../site/x"},
       "is inside the served folder"},
      {{"--root", dir / "none", "--ca-out", "ca.pem"}, "not a folder"},
      {{"--root", dir / "site"}, "--root and --ca-out are required"},
      {{"--root", dir / "site", "--ca-out"}, "missing value after --ca-out"},
      {{"--listen", "8443"}, "unknown option --listen"},
      {{"--root", dir / "site", "--ca-out", "ca.pem", "--port", "65536"}, "--port \"65536\" is not a port number"},
      {{"--root", dir / "site", "--ca-out", "ca.pem", "--port", "-1"}, "--port \"-1\" is not a port number"},
      {{"--root", dir / "site", "--ca-out", "ca.pem", "--port", "84a3"}, "--port \"84a3\" is not a port number"},
      {{"--root", dir / "site", "--ca-out", "ca.pem", "--port", ""}, "--port \"\" is not a port number"},
  };
  for (const Case& c : faults) {
    auto bad = ParseOptions(c.args);
    ASSERT_FALSE(bad) << c.error;
    // Only a part of the message is compared, so its wording around that part may change.
    EXPECT_THAT(bad.error().Message(), HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace vxo::devserver
