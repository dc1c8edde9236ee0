// The network test helpers seen from a verifying TLS client: scripted replies and
// faults, certificates the client must accept or refuse, a folder of files, the proxy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/connect_proxy.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace vxo::testing {
namespace {

using Reply = HttpsServer::Reply;
using ::testing::ElementsAre;

// Gives each test its own CA and temporary folder, so certificates and files do not carry over
// from one test to the next.
class SupportTest : public ::testing::Test {
 protected:
  // The client takes its trust root as a file path, so the CA certificate must be on disk before
  // Client() is used.
  SupportTest() { WritePem(dir_ / "ca.pem", ca_.CertPem()); }

  // A client that trusts only the test CA and checks the server's name.
  std::unique_ptr<httplib::SSLClient> Client(const HttpsServer& server) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
    client->set_ca_cert_path((dir_ / "ca.pem").c_str());
    client->enable_server_certificate_verification(true);
    return client;
  }

  TempDir dir_;
  TestCA ca_;
};

TEST_F(SupportTest, ScriptedRepliesComeInOrderAndTheLastRepeats) {
  HttpsServer server(ca_.Issue({"127.0.0.1"}));
  // Three replies for four requests: the fourth has to get the third reply again.
  server.Script("/status", {{.status = 503}, {.status = 503}, {.status = 200, .body = R"({"ok":true})"}});
  auto client = Client(server);
  client->set_default_headers({{"User-Agent", "probe/1"}});

  std::vector<int> statuses;
  // The query belongs to the same script: "/status?x=1" takes the second reply. "/other" has no
  // reply set and gives 404.
  for (const char* target : {"/status", "/status?x=1", "/status", "/status", "/other"}) {
    auto res = client->Get(target);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    statuses.push_back(res->status);
  }
  EXPECT_THAT(statuses, ElementsAre(503, 503, 200, 200, 404));
  // Hits are counted by path without the query, hence 4, while Paths() below keeps the query as it
  // was sent.
  EXPECT_EQ(server.Hits("/status"), 4);
  EXPECT_EQ(server.Hits("/other"), 1);
  EXPECT_THAT(server.Paths(), ElementsAre("/status", "/status?x=1", "/status", "/status", "/other"));
  // Asked for in lower case though sent as "User-Agent": the lookup must ignore case. A path that
  // was not requested gives an empty text.
  EXPECT_EQ(server.LastHeader("/status", "user-agent"), "probe/1");
  EXPECT_EQ(server.LastHeader("/never", "User-Agent"), "");
}

TEST_F(SupportTest, DateHeaderIsCurrentUnlessOverriddenOrDropped) {
  HttpsServer server(ca_.Issue({"127.0.0.1"}));
  server.Serve("/now", {.body = "{}"});
  server.Serve("/odd", {.body = "{}", .headers = {{"Date", "not a date"}}});
  server.Serve("/none", {.body = "{}", .noDate = true});
  auto client = Client(server);

  auto now = client->Get("/now");
  ASSERT_TRUE(now);
  EXPECT_TRUE(std::regex_match(now->get_header_value("Date"),
                               std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT)")))
      << now->get_header_value("Date");
  auto odd = client->Get("/odd");
  ASSERT_TRUE(odd);
  // A scripted Date has to replace the server's own; a second header beside it would make the
  // count 2.
  EXPECT_EQ(odd->get_header_value_count("Date"), 1u);
  EXPECT_EQ(odd->get_header_value("Date"), "not a date");
  auto none = client->Get("/none");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_header("Date"));
}

// Each fault as a client sees it: the headers arrive, then the body stops, ends early,
// or resumes after a pause shorter than the client's read timeout.
TEST_F(SupportTest, BodyFaults) {
  // 3145735 bytes, well above the 300000 sent before the pause, so most of the body must still
  // arrive after it. The extra 7 keep the length off a round block size.
  const std::string big(3 * 1024 * 1024 + 7, 'b');
  struct Case {
    const char* name;
    Reply reply;
    size_t wantBytes;
    bool wantError;
  } cases[] = {
      {"stall after headers", {.body = "0123456789", .stallAfterHeadersMs = 5000}, 0, true},
      {"stall after bytes", {.body = "0123456789", .stallAfterBytes = 4}, 4, true},
      {"close early", {.body = "0123456789", .stallAfterBytes = 4, .closeEarly = true}, 4, true},
      {"pause mid-body", {.body = big, .stallAfterHeadersMs = 50, .stallAfterBytes = 300000}, big.size(), false},
  };
  HttpsServer server(ca_.Issue({"127.0.0.1"}));
  // Serving "/file" again replaces the previous case's reply. The client is new each time, so a
  // connection broken by one fault is not reused for the next.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Serve("/file", c.reply);
    auto client = Client(server);
    // 150 ms is far below the 5000 ms stall, so the client gives up first; the case that must
    // succeed gets a limit far above its 50 ms pause.
    client->set_read_timeout(std::chrono::milliseconds(c.wantError ? 150 : 5000));
    int status = 0;
    std::string got;
    // Status and bytes are gathered in callbacks because a failed request returns no response to
    // read them from.
    auto res = client->Get(
        "/file",
        [&](const httplib::Response& r) {
          status = r.status;
          return true;
        },
        [&](const char* data, size_t n) {
          got.append(data, n);
          return true;
        });
    EXPECT_EQ(status, 200);
    EXPECT_EQ(got.size(), c.wantBytes);
    // The bytes before the fault must be intact: with wantBytes 4, exactly "0123".
    EXPECT_EQ(got, c.reply.body.substr(0, c.wantBytes));
    EXPECT_EQ(res.error() != httplib::Error::Success, c.wantError) << httplib::to_string(res.error());
  }
}

// A test's server goes away while a reply is stalled and while another client keeps an
// idle connection open; neither may hold the destructor (httplib alone would wait out
// its 5 s keep-alive, and the stall for its full minute).
TEST_F(SupportTest, StoppingEndsStalledAndIdleConnections) {
  // Held by pointer so that the test can destroy the server while both clients are still alive.
  auto server = std::make_unique<HttpsServer>(ca_.Issue({"127.0.0.1"}));
  server->Serve("/slow", {.body = "late", .stallAfterHeadersMs = 60000});
  server->Serve("/fast", {.body = "{}"});
  auto idle = Client(*server);
  idle->set_keep_alive(true);
  // One finished request leaves this connection open and idle on the server.
  ASSERT_TRUE(idle->Get("/fast"));

  httplib::Result stalled{nullptr, httplib::Error::Unknown};
  // The client is built in the capture, on this thread, so the waiter does not touch `server`,
  // which is reset below.
  std::thread waiter([&, client = Client(*server)] {
    // Far longer than the 2 s allowed below, so the stalled request must be ended by the server's
    // stop and not by the client's own timeout.
    client->set_read_timeout(std::chrono::seconds(30));
    stalled = client->Get("/slow");
  });
  while (server->Hits("/slow") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // The clock starts once the server has counted the slow request, so the stop does meet a stalled
  // reply.
  const auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The join must come before `stalled` is read, since the other thread writes it.
  waiter.join();
  EXPECT_NE(stalled.error(), httplib::Error::Success);
}

TEST_F(SupportTest, VerifyingClientAcceptsOnlyGoodCertificates) {
  TestCA otherCA("Someone Else");
#ifdef __MINGW32__
  // The library's client on MinGW matches an address only against the common name.
  CertKey chained = ca_.Issue({"127.0.0.1", "localhost", "::1"});
#else
  CertKey chained = ca_.Issue({"localhost", "127.0.0.1", "::1"});
#endif
  chained.certPem = ca_.ChainPem(chained);
  struct Case {
    const char* name;
    CertKey cert;
    bool accepted;
  } cases[] = {
      {"valid", ca_.Issue({"127.0.0.1"}), true},
      {"served with its chain", chained, true},
      {"expired", ca_.Issue({"127.0.0.1"}, -30, -1), false},
      {"not yet valid", ca_.Issue({"127.0.0.1"}, 1, 30), false},
      {"other name", ca_.Issue({"updates.example"}), false},
      {"other CA", otherCA.Issue({"127.0.0.1"}), false},
      {"self-signed", SelfSigned({"127.0.0.1"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsServer server(c.cert);
    server.Serve("/", {.body = "{}"});
    auto res = Client(server)->Get("/");
    EXPECT_EQ(res.error(), c.accepted ? httplib::Error::Success : httplib::Error::SSLServerVerification);
  }
}

TEST_F(SupportTest, ServeDirSendsFilesAndNothingOutsideTheFolder) {
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. This also shows that binary content passes unchanged.
  WriteFile(dir_ / "www/sub/a.bin", std::string("\0\1\2xyz", 6));
  WriteFile(dir_ / "www/empty", "");
  // Beside "www", exactly where "/files/../secret.txt" would lead if the server followed it.
  WriteFile(dir_ / "secret.txt", "secret");
  HttpsServer server(ca_.Issue({"127.0.0.1"}));
  server.ServeDir("/files/", dir_ / "www");
  auto client = Client(server);

  auto found = client->Get("/files/sub/a.bin");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->body, std::string("\0\1\2xyz", 6));
  auto empty = client->Get("/files/empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  // An empty file is found and has length 0; it must not be mistaken for a missing one.
  EXPECT_EQ(empty->get_header_value("Content-Length"), "0");
  // In turn: no such file, a folder, a way out of the folder, and a path outside the served
  // prefix.
  for (const char* missing : {"/files/sub/b.bin", "/files/sub", "/files/../secret.txt", "/secret.txt"}) {
    auto res = client->Get(missing);
    ASSERT_TRUE(res) << missing;
    EXPECT_EQ(res->status, 404) << missing;
  }

  // A Range header gets its part as 206 with Content-Range from a folder; a scripted
  // reply is sent whole with its own status, as by a server without ranges.
  auto part = client->Get("/files/sub/a.bin", {{"Range", "bytes=2-"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  // From offset 2 of 6 bytes to the last offset, 5: four bytes, starting with \2.
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 2-5/6");
  EXPECT_EQ(part->body, std::string("\2xyz", 4));
  server.Serve("/scripted", {.body = "whole body"});
  auto whole = client->Get("/scripted", {{"Range", "bytes=2-"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, "whole body");
  EXPECT_FALSE(whole->has_header("Content-Range"));
}

// Ranges of a served file as a CDN answers them, or ignored as by a server without them;
// every body byte sent is counted.
TEST_F(SupportTest, ServeDirAnswersRangesUnlessTurnedOff) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>('a' + i % 26);
  WriteFile(dir_ / "www/f.bin", data);
  HttpsServer server(ca_.Issue({"127.0.0.1"}));
  server.ServeDir("/", dir_ / "www");
  auto client = Client(server);
  const struct {
    const char* range;
    int status;
    std::string contentRange;  // of a single range; "" for none
    std::vector<std::pair<int, int>> parts;  // first, last of each multipart part
  } cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/1000", {}},
      {"bytes=990-", 206, "bytes 990-999/1000", {}},
      {"bytes=-5", 206, "bytes 995-999/1000", {}},
      {"bytes=-5000", 206, "bytes 0-999/1000", {}},
      {"bytes=998-2000", 206, "bytes 998-999/1000", {}},
      {"bytes=0-1, 500-599,990-", 206, "", {{0, 1}, {500, 599}, {990, 999}}},
      {"bytes=1000-, 0-0", 206, "bytes 0-0/1000", {}},  // the unsatisfiable one left out
      {"bytes=1000-1200", 416, "bytes */1000", {}},
      {"bytes=1000-,2000-", 416, "bytes */1000", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const long long before = server.BodyBytesSent();
    auto res = client->Get("/f.bin", {{"Range", c.range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(server.BodyBytesSent() - before, static_cast<long long>(res->body.size()));
    if (c.status == 416) {
      EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
      EXPECT_EQ(res->body, "");
      continue;
    }
    if (c.parts.empty()) {
      EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
      const int first = std::stoi(c.contentRange.substr(6)), last = std::stoi(c.contentRange.substr(c.contentRange.find('-') + 1));
      EXPECT_EQ(res->body, data.substr(first, last - first + 1));
      continue;
    }
    // multipart/byteranges: each part with its Content-Range and bytes, then the end.
    const std::string type = res->get_header_value("Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
    const std::string boundary = type.substr(type.find('=') + 1);
    std::string want;
    for (auto [first, last] : c.parts) {
      want += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
              std::to_string(first) + "-" + std::to_string(last) + "/1000\r\n\r\n" +
              data.substr(first, last - first + 1) + "\r\n";
    }
    EXPECT_EQ(res->body, want + "--" + boundary + "--\r\n");
  }

  // Off: the whole file, whatever the Range header says.
  server.ServeRanges(false);
  for (const char* range : {"bytes=0-9", "bytes=5000-"}) {
    const long long before = server.BodyBytesSent();
    auto res = client->Get("/f.bin", {{"Range", range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << range;
    EXPECT_EQ(res->body, data);
    EXPECT_FALSE(res->has_header("Content-Range"));
    EXPECT_FALSE(res->has_header("Accept-Ranges"));
    EXPECT_EQ(server.BodyBytesSent() - before, 1000);
  }
}

TEST_F(SupportTest, ProxyTunnelsHttpsAndRefusesOtherMethods) {
  HttpsServer server(ca_.Issue({"127.0.0.1"}));
  server.Serve("/via", {.body = "tunnelled"});
  // Held by pointer so that the proxy can be destroyed before the client that uses it.
  auto proxyOwner = std::make_unique<ConnectProxy>();
  ConnectProxy& proxy = *proxyOwner;
  auto client = Client(server);
  client->set_keep_alive(true);  // the tunnel stays open until the proxy goes
  client->set_proxy("127.0.0.1", proxy.port());

  auto res = client->Get("/via");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->body, "tunnelled");
  EXPECT_EQ(proxy.Connects(), 1);
  // An HTTPS request reaches the proxy as a CONNECT that names the server's host and port, not the
  // path.
  EXPECT_THAT(proxy.Targets(), ElementsAre("127.0.0.1:" + std::to_string(server.port())));
  EXPECT_EQ(server.Hits("/via"), 1);

  // Over plain HTTP the client sends the GET to the proxy itself, which must answer 405 and leave
  // the count of tunnels at 1.
  httplib::Client plain("127.0.0.1", proxy.port());
  auto refused = plain.Get("/via");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 405);
  EXPECT_EQ(proxy.Connects(), 1);

  proxyOwner.reset();  // must not wait for the client to close its tunnel
  // The server still runs, but the client's only way to it is gone, so the request must fail.
  EXPECT_FALSE(client->Get("/via"));
}

}  // namespace
}  // namespace vxo::testing
