#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "netclient/netclient.h"
#include "netclient/test_client.h"
#include "netclient/verify.h"
#include "support/connect_proxy.h"
#include "support/https_server.h"

namespace vxo::netclient {
namespace {

using namespace std::chrono_literals;
using testing::Count;
using testing::Fixture;
using vxo::testing::HttpsServer;

// Has no deadline and is not cancelled, so a request made with it ends only by its answer or by
// the client's own limits.
const Context bg = Context::Background();

TEST(Client, GetStatusesUserAgentAndServerClock) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  // A fixed Date makes the server clock exact: this moment is 784111777 seconds after the Unix
  // epoch, and ServerTime counts in nanoseconds, hence the factor of 1000000000 below.
  server.Serve("/ok", {.body = "hello", .headers = {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}}});
  server.Serve("/missing", {.status = 404, .body = "nope"});
  server.Serve("/nodate", {.body = "x", .noDate = true});
  auto client = f.Trusting();
  EXPECT_FALSE(client->ServerTime());

  auto ok = client->Get(bg, server.URL("/ok"));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->statusText, "200 OK");
  EXPECT_EQ(ok->body, "hello");
  EXPECT_EQ(server.LastHeader("/ok", "User-Agent"), "VXOstrelLauncher/4.0.4");
  EXPECT_EQ(client->ServerTime(), 784111777LL * 1000000000);

  client->Get(bg, server.URL("/nodate")).value();
  EXPECT_EQ(client->ServerTime(), 784111777LL * 1000000000);  // no Date: unchanged

  // Get turns a 404 into an error instead of a Response. StatusCodeOf finds the status in it, also
  // through a %w wrapper, and gives 0 for an error that carries no status.
  auto missing = client->Get(bg, server.URL("/missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "unexpected status 404 for " + server.URL("/missing"));
  EXPECT_EQ(StatusCodeOf(missing.error()), 404);
  EXPECT_EQ(StatusCodeOf(Errorf("wrapped: %w", missing.error())), 404);
  EXPECT_EQ(StatusCodeOf(Error("other")), 0);
  // "/missing" sets neither a Date nor noDate, so the server stamps the present time, which
  // replaces the one from 1994.
  EXPECT_NE(client->ServerTime(), 784111777LL * 1000000000);  // the 404's Date counts too
}

TEST(Client, OnlyHTTPSLeavesTheMachine) {
  Fixture f;
  auto client = f.Trusting();
  // The message is about the scheme and not about a refused connection, although nothing listens
  // on port 1: the check comes before any attempt to connect.
  auto plain = client->Get(bg, "http://127.0.0.1:1/manifest.json");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().Message(),
            "URL \"http://127.0.0.1:1/manifest.json\" is not HTTPS; the launcher only downloads over HTTPS");
  EXPECT_FALSE(client->PostJSON(bg, "http://127.0.0.1:1/auth", "{}"));

  // Lifting the HTTPS rule does not lift the others: an address without a scheme and a scheme
  // other than http or https are still refused, and the message quotes the scheme as it was
  // written.
  EXPECT_EQ(client->PostJSONInsecure(bg, "127.0.0.1/auth", "{}").error().Message(),
            "netclient: \"127.0.0.1/auth\" is not a URL");
  EXPECT_EQ(client->PostJSONInsecure(bg, "FTP://x/auth", "{}").error().Message(),
            "netclient: unsupported scheme \"FTP\" (only http and https are allowed)");
  // Plain HTTP is attempted (nothing listens there), after a warning.
  EXPECT_FALSE(client->PostJSONInsecure(bg, "HTTP://127.0.0.1:1/auth", "{}"));
  // The upper-case scheme passed the check, so case does not matter there, and the log shows the
  // URL as the caller gave it.
  EXPECT_EQ(Count(f.Log(), "WARN: sending a request over plain HTTP - this is a temporary, explicitly configured "
                           "exception url=HTTP://127.0.0.1:1/auth"),
            1);
}

TEST(Client, PostsJSONAndForms) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/auth", {.status = 400, .body = R"({"code":100})"});
  server.Serve("/upload", {.status = 500});
  auto client = f.Trusting();
  // Unlike Get and PostForm, PostJSON hands back a Response for a 400 as well, so that the caller
  // can read the code in its body.
  auto login = client->PostJSON(bg, server.URL("/auth"), R"({"account":"a"})");
  ASSERT_TRUE(login) << login.error().Message();
  EXPECT_EQ(login->status, 400);  // any status is the caller's to read
  EXPECT_EQ(login->body, R"({"code":100})");
  EXPECT_EQ(server.LastBody("/auth"), R"({"account":"a"})");
  EXPECT_EQ(server.LastHeader("/auth", "Content-Type"), "application/json");

  // A 500 is an error here, yet the form did reach the server, which is why its Content-Type can
  // still be checked.
  auto upload = client->PostForm(bg, server.URL("/upload"), "text/plain; charset=utf-8", "log");
  ASSERT_FALSE(upload);
  EXPECT_EQ(StatusCodeOf(upload.error()), 500);
  EXPECT_EQ(server.LastHeader("/upload", "Content-Type"), "text/plain; charset=utf-8");
}

// The bytes an in-memory reply may have are counted after content decoding.
TEST(Client, RepliesReadIntoMemoryHaveALimit) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/plain", {.body = std::string(1000, 'a')});
  // A thousand zeros shrink to far fewer than 999 bytes on the wire. Were the limit to count
  // compressed bytes, the request with 999 below would wrongly succeed.
  server.Serve("/gzip", {.body = vxo::testing::GzipOfZeros(1000), .headers = {{"Content-Encoding", "gzip"}}});
  server.Serve("/refused", {.status = 403, .body = std::string(1000, 'a')});
  auto client = f.Trusting();
  for (const char* path : {"/plain", "/gzip"}) {
    SCOPED_TRACE(path);
    const std::string url = server.URL(path);
    // The limit is inclusive: 1000 bytes pass a limit of 1000, while a limit of 999 fails the
    // whole request instead of returning a shortened body.
    auto whole = client->Get(bg, url, 1000);
    ASSERT_TRUE(whole) << whole.error().Message();
    EXPECT_EQ(whole->body.size(), 1000u);
    auto cut = client->Get(bg, url, 999);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().Message(), "Get \"" + url + "\": the reply is too large (more than 999 bytes)");
    const ReplyTooLarge* big = As<ReplyTooLarge>(cut.error());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->status, 200);
    EXPECT_EQ(big->limit, 999);
  }
  // The size limit also holds for an answer that is itself a refusal: 1000 bytes against a limit
  // of 10. The error keeps the 403, and it is no NetworkError, so callers can tell an oversized
  // reply from a broken connection.
  auto post = client->PostJSON(bg, server.URL("/refused"), "{}", 10);
  ASSERT_FALSE(post);
  ASSERT_NE(As<ReplyTooLarge>(post.error()), nullptr);
  EXPECT_EQ(As<ReplyTooLarge>(post.error())->status, 403);
  EXPECT_FALSE(As<NetworkError>(post.error()));
}

TEST(Trust, BundledAuthoritiesAreTheSecondTier) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/m", {.body = "{}"});
  // The first argument stands for the system store, the second for the bundle. With the system
  // store left without the test authority, only the second tier can accept the server.
  auto client = f.Make("", f.ca.CertPem());
  // Three requests succeed but leave a single log line, so the notice does not repeat with each
  // download.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->Get(bg, server.URL("/m"))) << i;
  EXPECT_EQ(Count(f.Log(), "certificate accepted using the bundled certificate authorities; the system store did "
                           "not accept it host=127.0.0.1 systemError="),
            1)
      << f.Log();
  // Acceptance through the bundle is full verification and must not count as insecure.
  EXPECT_FALSE(client->InsecureConnectionsUsed());
}

TEST(Trust, ExpiredCertificateWithAndWithoutTheFallback) {
  Fixture f;
  // Both ends of the validity period lie in the past, so the certificate has already expired.
  HttpsServer server(f.ca.Issue({"127.0.0.1"}, -30, -1));
  server.Serve("/m", {.body = "{}"});

  // Both tiers know the issuer, which leaves the expiry as the only reason to refuse.
  auto strict = f.Make(f.ca.CertPem(), f.ca.CertPem());
  auto refused = strict->Get(bg, server.URL("/m"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message().find("tls: cannot verify the certificate for 127.0.0.1: x509: certificate has "
                                           "expired"),
            std::string::npos)
      << refused.error().Message();
  EXPECT_FALSE(strict->InsecureConnectionsUsed());

  // The third argument turns on InsecureTLSFallback. The same server is now accepted, the client
  // remembers that it used an insecure connection, and two requests give one warning.
  auto lenient = f.Make(f.ca.CertPem(), "", true);
  ASSERT_TRUE(lenient->Get(bg, server.URL("/m")));
  ASSERT_TRUE(lenient->Get(bg, server.URL("/m")));
  EXPECT_TRUE(lenient->InsecureConnectionsUsed());
  EXPECT_EQ(Count(f.Log(), "WARN: certificate could not be verified and was accepted anyway because "
                           "InsecureTLSFallback is enabled; downloads are still hash-checked host=127.0.0.1"),
            1)
      << f.Log();
}

TEST(Trust, ANameMismatchIsNeverAccepted) {
  Fixture f;
  // Issued by an authority that the client trusts, so the name is the only thing wrong with it.
  HttpsServer wrongHost(f.ca.Issue({"updates.other.invalid"}));
  wrongHost.Serve("/m", {.body = "{}"});
  // Even with the fallback enabled and both tiers trusting the issuer, the mismatch has to be
  // refused: the fallback covers certificates that cannot be verified, not those of another host.
  auto lenient = f.Make(f.ca.CertPem(), f.ca.CertPem(), true);
  // Refused on both attempts, though the log below holds the error once.
  for (int i = 0; i < 2; ++i) {
    auto r = lenient->Get(bg, wrongHost.URL("/m"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Message().find("tls: the certificate offered for 127.0.0.1 is issued for a different host"),
              std::string::npos)
        << r.error().Message();
  }
  EXPECT_EQ(Count(f.Log(), "ERROR: the certificate offered is for a different host; refusing it even though "
                           "InsecureTLSFallback is enabled host=127.0.0.1"),
            1);
  EXPECT_FALSE(lenient->InsecureConnectionsUsed());

  // The reverse case: the name fits but no known authority signed it, and without the fallback
  // that is refused too.
  HttpsServer selfSigned(vxo::testing::SelfSigned({"127.0.0.1"}));
  selfSigned.Serve("/m", {.body = "{}"});
  auto strict = f.Make(f.ca.CertPem(), f.ca.CertPem());
  auto r = strict->Get(bg, selfSigned.URL("/m"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("tls: cannot verify the certificate for 127.0.0.1"), std::string::npos);
}

TEST(Trust, TrustErrorClassification) {
  // Codes 20 and 10 count as trust errors by themselves, and the mismatch, 62, does not. With code
  // 1 the text decides: "unknown authority" counts, "out of memory" does not.
  EXPECT_TRUE(isTrustError({false, 20, "x509: unable to get local issuer certificate"}));
  EXPECT_TRUE(isTrustError({false, 10, "x509: certificate has expired"}));
  EXPECT_FALSE(isTrustError({false, 62, "x509: hostname mismatch"}));
  EXPECT_TRUE(isTrustError({false, 1, "unknown authority somewhere"}));
  EXPECT_FALSE(isTrustError({false, 1, "out of memory"}));
}

TEST(Proxy, TheEnvironmentsProxyCarriesTheConnection) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/m", {.body = "via proxy"});
  vxo::testing::ConnectProxy proxy;
  // The lower-case name and both NO_PROXY spellings are blanked, since values from the machine
  // running the tests could otherwise redirect the request or let it bypass the proxy.
  testing::ScopedEnv env({{"HTTPS_PROXY", proxy.URL()}, {"https_proxy", ""}, {"NO_PROXY", ""}, {"no_proxy", ""}});
  auto client = f.Trusting();
  auto r = client->Get(bg, server.URL("/m"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->body, "via proxy");
  EXPECT_EQ(proxy.Connects(), 1);
  // The tunnel is asked for by the server's own host and port, which shows that the proxy carried
  // this request and no other.
  EXPECT_EQ(proxy.Targets(), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
}

// Settings that name only a proxy script: the system is asked once per server which
// proxy it names (the launcher runs no script), the environment still comes first, and
// when the system cannot say, the connection is direct and that is logged once.
TEST(Proxy, AScriptsProxyIsAskedOfTheSystem) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/m", {.body = "fine"});
  vxo::testing::ConnectProxy proxy;
  auto noEnv = testing::ScopedEnv({{"HTTPS_PROXY", ""}, {"https_proxy", ""}, {"NO_PROXY", ""}, {"no_proxy", ""}});
  SystemProxy script;
  script.AutoConfigURL = "http://wpad.invalid/proxy.pac";
  std::atomic<int> asked{0};
  // The two schemes get different proxies. Nothing listens on port 1, so a request can only
  // succeed if the client picks the https entry.
  std::string answer = "http=127.0.0.1:1;https=127.0.0.1:" + std::to_string(proxy.port());
  // Both the hook and the resolver capture by reference: a later change of `answer` reaches
  // clients made afterwards, and `asked` counts across all of them.
  f.tune = [&](Settings& s) {
    s.systemProxy = script;
    s.proxyScript = [&](std::string_view url) -> Result<std::string> {
      ++asked;
      EXPECT_EQ(url.substr(0, url.find('/', 8)), server.URL(""));
      return answer;
    };
  };
  auto client = f.Trusting();
  EXPECT_EQ(Count(f.Log(), "the system is asked which proxy it names"), 1) << f.Log();
  ASSERT_TRUE(client->Get(bg, server.URL("/m")));
  // Another address on the same server, so the system is not asked again.
  ASSERT_TRUE(client->Get(bg, server.URL("/m?again")));
  EXPECT_EQ(asked.load(), 1) << "one question per server";
  EXPECT_EQ(proxy.Targets(), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});

  {
    // A dead proxy makes the order visible: the request fails only if the environment wins over
    // the script, whose proxy works. The count of questions stays at 1 for the same reason. The
    // block ends the override before the next client is made.
    auto env = testing::ScopedEnv({{"HTTPS_PROXY", "http://127.0.0.1:1"}, {"https_proxy", ""}});
    auto viaEnv = f.Trusting();
    EXPECT_FALSE(viaEnv->Get(bg, server.URL("/m"))) << "the environment's (dead) proxy comes first";
  }
  EXPECT_EQ(asked.load(), 1);

  answer = "";  // the script says DIRECT
  // A new client, because the first one already has its answer for this server. The proxy's count
  // then stays at 1, as the connection bypasses it.
  auto direct = f.Trusting();
  ASSERT_TRUE(direct->Get(bg, server.URL("/m")));
  EXPECT_EQ(proxy.Connects(), 1);

  f.tune = [&](Settings& s) {
    s.systemProxy = script;
    s.proxyScript = [&](std::string_view) -> Result<std::string> {
      ++asked;
      return Fail(Error("the script could not be fetched"));
    };
  };
  // The resolver now fails, and both requests still succeed without the proxy. The log line
  // carries the resolver's error and appears once for the two.
  auto failing = f.Trusting();
  ASSERT_TRUE(failing->Get(bg, server.URL("/m")));
  ASSERT_TRUE(failing->Get(bg, server.URL("/m")));
  EXPECT_EQ(proxy.Connects(), 1);
  EXPECT_EQ(Count(f.Log(), "which this launcher does not evaluate; connections are made directly config=\"none; "
                           "auto-config script at http://wpad.invalid/proxy.pac (not evaluated)\" "
                           "error=\"the script could not be fetched\""),
            1)
      << f.Log();
}

// A connection left in the pool that a middlebox dropped without telling: the request
// that finds it dead goes out again at once on a new connection, also a form whose body
// was still being sent when the reset came.
TEST(Client, ARequestOnAConnectionThatDiedGoesOutAgainAtOnce) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/m", {.body = "fine"});
  server.Serve("/auth", {.body = R"({"ok":true})"});
  server.Serve("/upload", {.body = R"({"status":"success"})"});
  vxo::testing::ConnectProxy proxy;
  testing::ScopedEnv env({{"HTTPS_PROXY", proxy.URL()}, {"https_proxy", ""}, {"NO_PROXY", ""}, {"no_proxy", ""}});
  auto client = f.Trusting();
  // Leaves one live tunnel in the client's pool for the first case to lose.
  ASSERT_TRUE(client->Get(bg, server.URL("/m")));
  ASSERT_EQ(proxy.Connects(), 1);

  // 512 KiB is meant to be enough that the body is still under way when the reset arrives.
  const std::string bigForm(512 << 10, 'x');  // sent after the headers, without waiting for 100 Continue
  struct Case {
    const char* name;
    std::function<Result<Response>()> request;
    const char* path;
  } cases[] = {
      {"Get", [&] { return client->Get(bg, server.URL("/m")); }, "/m"},
      {"PostJSON", [&] { return client->PostJSON(bg, server.URL("/auth"), "{}"); }, "/auth"},
      {"PostForm", [&] { return client->PostForm(bg, server.URL("/upload"), "text/plain", bigForm); }, "/upload"},
  };
  // Tunnels opened so far. Each case loses the pooled one and must open exactly one more, so the
  // proxy's count goes 2, 3, 4; the new tunnel is in turn the one that the next case loses.
  int connects = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read beforehand because "/m" already has a hit from the warm-up request. One more hit and
    // not two shows that the repeat did not run the request twice.
    const int hits = server.Hits(c.path);
    proxy.ForgetTunnels();
    auto r = c.request();
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(proxy.Connects(), ++connects) << "one new connection";
    EXPECT_EQ(server.Hits(c.path), hits + 1) << "the dead connection delivered nothing";
  }
}

// Only the final answer counts: the proxy's answer to CONNECT (its 200 is not the
// request's status, its Date not the server clock) and a redirect are not it.
TEST(Proxy, OnlyTheServersAnswerCounts) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/nodate", {.body = "x", .noDate = true});
  server.Serve("/dated", {.body = "x", .headers = {{"Date", "Mon, 07 Nov 1994 08:49:37 GMT"}}});
  server.Serve("/missing", {.status = 404, .noDate = true});
  // Redirects to an undated answer, so any server time seen afterwards could only have come from
  // the redirect itself.
  server.Serve("/moved", {.status = 302,
                          .headers = {{"Location", "/nodate"}, {"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}}});
  vxo::testing::ConnectProxy proxy;
  // The Date would set the clock, and the Via would show up among the response's headers, if the
  // answer to CONNECT were taken for the server's.
  proxy.SetAnswerHeaders({"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Via: 1.1 test-proxy"});
  testing::ScopedEnv env({{"HTTPS_PROXY", proxy.URL()}, {"https_proxy", ""}, {"NO_PROXY", ""}, {"no_proxy", ""}});
  auto client = f.Trusting();

  auto r = client->Get(bg, server.URL("/nodate"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(client->ServerTime()) << "the proxy's clock";
  EXPECT_FALSE(r->HeaderValue("via"));
  // The proxy's 200 comes first on this connection, but the status reported has to be the 404.
  EXPECT_EQ(StatusCodeOf(client->Get(bg, server.URL("/missing")).error()), 404);
  ASSERT_TRUE(client->Get(bg, server.URL("/moved")));
  EXPECT_FALSE(client->ServerTime()) << "a redirect is not the final answer";
  ASSERT_TRUE(client->Get(bg, server.URL("/dated")));
  // One day, 86400 seconds, later than the dates of the proxy and the redirect, so the value can
  // only stem from the server's final answer.
  EXPECT_EQ(client->ServerTime(), (784111777LL + 86400) * 1000000000);
}

TEST(Client, CancellationEndsARequest) {
  Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  // The headers arrive at once and the body stalls for 5 seconds, so the deadline of 150 ms
  // strikes while the body is being read.
  server.Serve("/slow", {.body = "late", .stallAfterHeadersMs = 5000});
  auto client = f.Trusting();
  auto [ctx, cancel] = Context::WithTimeout(bg, std::chrono::milliseconds(150));
  auto r = client->Get(ctx, server.URL("/slow"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kDeadlineExceeded)) << r.error().Message();
  // Called only after the checks, so the error above comes from the deadline and not from a
  // cancellation.
  cancel();
}

// A server that takes the request and does not answer: the wait counts from the request,
// not from the start of the connection, so a generous handshake limit does not add to it.
TEST(Client, TheAnswerIsAwaitedFromTheRequest) {
  Fixture f;
  // The two limits lie far apart on purpose: if the wait for the answer were granted the
  // handshake's 20 s, the handler's late reply would arrive in time and the request would succeed.
  f.tune = [](Settings& s) {
    s.timing.handshake = 20s;
    s.timing.responseHeaders = 300ms;
  };
  auto client = f.Trusting();
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  std::atomic<bool> release{false};
  server.Handle("/silent", [&](const HttpsServer::Request&) {
    // Gives up by itself after 1000 naps of 10 ms, about 10 s: well past the 300 ms limit, yet
    // bounded if the release never comes.
    for (int i = 0; i < 1000 && !release.load(); ++i) std::this_thread::sleep_for(10ms);
    return HttpsServer::Reply{.body = "late"};
  });
  auto r = client->Get(Context::Background(), server.URL("/silent"));
  // Set before the assertions, since a failing ASSERT leaves the test at once and the handler
  // would go on sleeping.
  release = true;
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("timeout awaiting response headers"), std::string::npos) << r.error().Message();
  EXPECT_TRUE(As<NetworkError>(r.error()));
}

}  // namespace
}  // namespace vxo::netclient
