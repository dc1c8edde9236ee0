#include "netclient/diagnose.h"

#include <cerrno>
#include <future>

#include <gtest/gtest.h>

#include "netclient/test_client.h"
#include "support/https_server.h"
#include "support/ports.h"
#include "support/sockets.h"

namespace vxo::netclient {
namespace {

using namespace std::chrono_literals;
using testing::Count;
using vxo::testing::HttpsServer;

// Far longer than a cancelled walk needs, far shorter than the waits a step would sit
// out without the token (10 s for TCP, 30 s for TLS, a minute for HTTP, for ever for a
// lookup that hangs).
constexpr auto kPrompt = 5s;

// Holds whoever waits on it until opened; shared, so that a waiter may outlive its test.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false, reached = false;
  // Notes that a waiter came, then waits until opened (at most `limit`).
  void Wait(std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mu);
    reached = true;
    cv.notify_all();
    cv.wait_for(lock, limit, [&] { return open; });
  }
  bool WaitReached(std::chrono::seconds limit) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return reached; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

// A listening socket on 127.0.0.1 that never accepts. The kernel completes connections
// into its queue (a TLS client then waits for an answer for ever); with `fill`, the queue
// is made full first, so that a further connection never completes at all.
struct Listener {
  OwnedSocket fd{static_cast<SocketHandle>(vxo::testing::NewTCPSocket())};
  std::vector<OwnedSocket> fillers;
  int port = 0;

  explicit Listener(bool fill) {
    using vxo::testing::Socket;
    const Socket s = static_cast<Socket>(fd.get());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(s, fill ? 0 : 16), 0);
    EXPECT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port = ntohs(a.sin_port);
    if (!fill) return;
    // Connections until one stays pending: the queue is full from then on.
    for (int i = 0; i < 8; ++i) {
      const Socket c = vxo::testing::NewTCPSocket();
      vxo::testing::SetNonBlocking(c);
      (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      pollfd p{c, POLLOUT, 0};
      const bool completed = vxo::testing::PollSockets(&p, 1, 300) > 0;
      fillers.emplace_back(static_cast<SocketHandle>(c));
      if (!completed) return;
    }
    ADD_FAILURE() << "the listener's queue never filled";
  }
  std::string URL() const { return "https://127.0.0.1:" + std::to_string(port) + "/m"; }
};

// A resolver for tests: "127.0.0.1" as itself, any other name unknown. Sends nothing.
Result<HostAddresses> loopbackOnly(const std::string& host, const std::string& port) {
  if (host == "127.0.0.1") return ResolveHost(host, port);
  return Fail(Errorf("lookup %s: Name or service not known", host));
}

// Flattens the steps into comparable text: a passed parse followed by a failed lookup becomes
// "parse the URL", "resolve DNS (failed)".
std::vector<std::string> names(const Diagnosis& d) {
  std::vector<std::string> out;
  for (const auto& s : d.Steps) out.push_back(s.Name + (s.OK() ? "" : " (failed)"));
  return out;
}

TEST(Diagnose, AHealthyServerPassesEveryStep) {
  testing::Fixture f;
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Serve("/manifest.json", {.body = "{}"});
  auto client = f.Trusting();
  Diagnosis d = Diagnose(*client, Context::Background(), server.URL("/manifest.json"));
  EXPECT_EQ(names(d), (std::vector<std::string>{"parse the URL", "resolve DNS", "connect TCP", "TLS handshake",
                                                "HTTPS request"}));
  EXPECT_EQ(d.Summary(), "every check passed");
  EXPECT_EQ(d.Steps[1].Detail, "127.0.0.1 -> 127.0.0.1");
  EXPECT_EQ(d.Steps[2].Detail, "connected to 127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(d.Steps[3].Detail.starts_with("TLS 1.3, certificate for \"127.0.0.1\" issued by \"CN=VXOstrel Test CA\""))
      << d.Steps[3].Detail;
  EXPECT_EQ(d.Steps[4].Detail.substr(0, 8), "200 OK, ");

  d.LogTo(f.log);
  std::string log = f.Log();
  EXPECT_EQ(Count(log, "connectivity check url=" + server.URL("/manifest.json") +
                           " proxy=none conclusion=\"every check passed\""),
            1)
      << log;
  EXPECT_EQ(Count(log, "  check passed step=\"connect TCP\""), 1);
  EXPECT_EQ(Count(log, "  check passed step="), 5);

  // Only the answer's status line is read: a body that is long and then goes quiet for
  // ever neither fills memory nor holds the walk.
  server.Serve("/endless", {.body = std::string(1 << 20, 'x'), .stallAfterBytes = 1000});
  Diagnosis endless = Diagnose(*client, Context::Background(), server.URL("/endless"));
  EXPECT_EQ(endless.Summary(), "every check passed");
  EXPECT_EQ(endless.Steps.back().Detail.substr(0, 8), "200 OK, ");
}

TEST(Diagnose, TheWalkStopsAtTheFirstBrokenStep) {
  testing::Fixture f;
  auto client = f.Trusting();
  const Context bg = Context::Background();

  Diagnosis noHost = Diagnose(*client, bg, "https:///path");
  EXPECT_EQ(names(noHost), std::vector<std::string>{"parse the URL (failed)"});
  EXPECT_EQ(noHost.Summary(), "parse the URL failed: \"https:///path\" is not a usable URL");

  Diagnosis unknown = Diagnose(*client, bg, "https://no-such-host.invalid/m.json", {.resolve = loopbackOnly});
  EXPECT_EQ(names(unknown), (std::vector<std::string>{"parse the URL", "resolve DNS (failed)"}));
  unknown.LogTo(f.log);
  std::string log = f.Log();
  EXPECT_EQ(Count(log, "connectivity check url="), 1);
  EXPECT_EQ(Count(log, "  check passed"), 1);
  EXPECT_EQ(Count(log, "WARN:   check failed step=\"resolve DNS\" error=\"lookup no-such-host.invalid: Name or "
                       "service not known\""),
            1)
      << log;

  // Nothing listens: the connection is refused, with the system's own code.
  Diagnosis refused = Diagnose(*client, bg, "https://127.0.0.1:" + std::to_string(vxo::testing::FreePort()) + "/m");
  EXPECT_EQ(names(refused), (std::vector<std::string>{"parse the URL", "resolve DNS", "connect TCP (failed)"}));
#ifdef _WIN32
  constexpr int kRefused = 10061;  // WSAECONNREFUSED
#else
  constexpr int kRefused = ECONNREFUSED;
#endif
  ASSERT_FALSE(refused.Steps.back().OK());
  EXPECT_EQ(ErrnoOf(*refused.Steps.back().Err), kRefused) << refused.Summary();
  EXPECT_TRUE(refused.Summary().starts_with("connect TCP failed: dial tcp 127.0.0.1:")) << refused.Summary();

  HttpsServer selfSigned(vxo::testing::SelfSigned({"127.0.0.1"}));
  selfSigned.Serve("/m", {.body = "{}"});
  Diagnosis untrusted = Diagnose(*client, bg, selfSigned.URL("/m"));
  ASSERT_EQ(untrusted.Steps.size(), 5u);
  EXPECT_TRUE(untrusted.Steps[3].OK());  // TLS itself works
  EXPECT_FALSE(untrusted.Steps[4].OK());
  EXPECT_NE(untrusted.Summary().find("HTTPS request failed: "), std::string::npos);
  EXPECT_NE(untrusted.Summary().find("tls: cannot verify the certificate for 127.0.0.1"), std::string::npos);

  // Plain HTTP: port 80 of the address, no handshake, and the client refuses it.
  std::string plain = "http://127.0.0.1:" + std::to_string(selfSigned.port()) + "/m";
  Diagnosis http = Diagnose(*client, bg, plain);
  EXPECT_EQ(names(http), (std::vector<std::string>{"parse the URL", "resolve DNS", "connect TCP",
                                                   "HTTPS request (failed)"}));
  EXPECT_EQ(http.Summary(), "HTTPS request failed: URL \"" + plain +
                                "\" is not HTTPS; the launcher only downloads over HTTPS");
}

// Cancelled in the middle of each step, the walk ends there at once: that step fails
// with the cancellation, the steps before it passed, and the conclusion says it was
// broken off rather than naming a finding.
TEST(Diagnose, CancellingBreaksOffEveryStep) {
  testing::Fixture f;
  auto client = f.Trusting();
  auto gate = std::make_shared<Gate>();
  Listener full(true), silent(false);
  HttpsServer server(f.ca.Issue({"127.0.0.1"}));
  server.Handle("/m", [gate](const HttpsServer::Request&) {
    gate->Wait();
    return HttpsServer::Reply{.body = "{}"};
  });
  // A lookup that hangs and does not heed the token, as the system's may.
  DiagnoseSettings hangingLookup{.resolve = [gate](const std::string& host, const std::string& port) {
    gate->Wait();
    return ResolveHost(host, port);
  }};

  struct Case {
    std::string url;
    DiagnoseSettings settings;
    std::string brokenStep;
    bool gated;  // the gate tells when the step is under way
  };
  const std::vector<Case> cases = {
      {"https://127.0.0.1/m", hangingLookup, "resolve DNS", true},
      {full.URL(), {}, "connect TCP", false},
      {silent.URL(), {}, "TLS handshake", false},
      {server.URL("/m"), {}, "HTTPS request", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brokenStep);
    {
      std::lock_guard lock(gate->mu);
      gate->reached = false;
    }
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    auto walk = std::async(std::launch::async, [&, ctx = ctx] { return Diagnose(*client, ctx, c.url, c.settings); });
    if (c.gated) {
      EXPECT_TRUE(gate->WaitReached(kPrompt));
    } else {
      std::this_thread::sleep_for(300ms);  // into the step; earlier, it fails the same way at its start
    }
    cancel();
    const bool prompt = walk.wait_for(kPrompt) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "still waiting after the cancellation";
    if (!prompt) gate->Open();
    Diagnosis d = walk.get();
    ASSERT_FALSE(d.Steps.empty());
    const Step& last = d.Steps.back();
    EXPECT_EQ(last.Name, c.brokenStep);
    ASSERT_FALSE(last.OK());
    EXPECT_TRUE(Is(*last.Err, kCancelled)) << last.Err->Message();
    for (size_t i = 0; i + 1 < d.Steps.size(); ++i) EXPECT_TRUE(d.Steps[i].OK()) << d.Steps[i].Name;
    EXPECT_TRUE(d.Summary().starts_with(c.brokenStep + " was broken off: ")) << d.Summary();

    const size_t before = f.Log().size();
    d.LogTo(f.log);
    const std::string log = f.Log().substr(before);
    EXPECT_EQ(Count(log, "every check passed"), 0) << log;
    EXPECT_EQ(Count(log, " was broken off: "), 1) << log;
  }
  gate->Open();  // the abandoned lookup finishes on its own; its answer is dropped

  // Cancelled between two steps: the next one does not begin, and the walk is no more
  // complete than when the token ended mid-step.
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  DiagnoseSettings cancelling{.resolve = [cancel](const std::string&, const std::string& port) {
    cancel();
    return ResolveHost("127.0.0.1", port);
  }};
  Diagnosis between = Diagnose(*client, ctx, server.URL("/m"), cancelling);
  ASSERT_FALSE(between.Steps.empty());
  EXPECT_LE(between.Steps.size(), 3u);
  ASSERT_FALSE(between.Steps.back().OK());
  EXPECT_TRUE(Is(*between.Steps.back().Err, kCancelled));
  EXPECT_NE(between.Summary().find(" was broken off: "), std::string::npos) << between.Summary();
}

// The token's deadline ends a step that hangs as cancelling does, but that is a finding:
// the step failed.
TEST(Diagnose, TheDeadlineEndsAHangingStep) {
  testing::Fixture f;
  auto client = f.Trusting();
  Listener silent(false);
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 300ms);
  Diagnosis d = Diagnose(*client, ctx, silent.URL());
  cancel();
  ASSERT_EQ(d.Steps.size(), 4u);
  EXPECT_TRUE(d.Steps[2].OK());
  ASSERT_FALSE(d.Steps[3].OK());
  EXPECT_TRUE(Is(*d.Steps[3].Err, kDeadlineExceeded));
  EXPECT_EQ(d.Summary(), "TLS handshake failed: tls: context deadline exceeded");
}

// A blocking call that cannot be stopped: the wait for it ends with the token, and the
// call, finishing later, leaves its result to no one.
TEST(AwaitAbandonable, StopsWaitingWhenTheTokenEnds) {
  EXPECT_EQ(AwaitAbandonable<int>(Context::Background(), [] { return Result<int>(7); }), 7);
  EXPECT_EQ(AwaitAbandonable<int>(Context::Background(), [] { return Result<int>(Fail("broken")); })
                .error()
                .Message(),
            "broken");

  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto waiting = std::async(std::launch::async, [&, ctx = ctx] {
    return AwaitAbandonable<int>(ctx, [gate, finished] {
      gate->Wait();
      finished->set_value();
      return Result<int>(1);
    });
  });
  ASSERT_TRUE(gate->WaitReached(kPrompt));
  cancel();
  ASSERT_EQ(waiting.wait_for(kPrompt), std::future_status::ready);
  auto r = waiting.get();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kCancelled));
  gate->Open();
  EXPECT_EQ(done.wait_for(kPrompt), std::future_status::ready);
}

TEST(Diagnose, AProxyScriptIsNoted) {
  testing::Fixture f;
  Settings s;
  s.log = f.log;
  s.bundlePem = "";
  s.proxyScript = ProxyScriptResolver{};  // as where the system evaluates no script
  SystemProxy scriptOnly;
  scriptOnly.AutoConfigURL = "http://wpad.corp/proxy.pac";
  s.systemProxy = scriptOnly;
  auto client = Client::New(s);
  std::string startLog = f.Log();
  EXPECT_EQ(Count(startLog, "resolves its proxy through a script (PAC/WPAD), which this launcher does not evaluate; "
                            "connections are made directly config=\"none; auto-config script at "
                            "http://wpad.corp/proxy.pac (not evaluated)\""),
            1)
      << startLog;
  Diagnosis d = Diagnose(*client, Context::Background(), "https:///x");
  EXPECT_TRUE(d.ScriptOnly);
  d.LogTo(f.log);
  EXPECT_EQ(Count(f.Log(), "WARN:   note: Windows is set to find a proxy through a script (PAC/WPAD)"), 1);
}

}  // namespace
}  // namespace vxo::netclient
