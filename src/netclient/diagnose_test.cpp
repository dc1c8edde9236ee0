#include "netclient/diagnose.h"

#include <gtest/gtest.h>

#include "netclient/test_client.h"
#include "support/https_server.h"

namespace vxo::netclient {
namespace {

using testing::Count;
using vxo::testing::HttpsServer;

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
  // The host is already an address, so resolving it gives the same text on both sides of the
  // arrow.
  EXPECT_EQ(d.Steps[1].Detail, "127.0.0.1 -> 127.0.0.1");
  EXPECT_EQ(d.Steps[2].Detail, "connected to 127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(d.Steps[3].Detail.starts_with("TLS 1.3, certificate for \"127.0.0.1\" issued by \"CN=VXOstrel Test CA\""))
      << d.Steps[3].Detail;
  // Only the status part is compared; the protocol that follows it is left open.
  EXPECT_EQ(d.Steps[4].Detail.substr(0, 8), "200 OK, ");

  d.LogTo(f.log);
  std::string log = f.Log();
  EXPECT_EQ(Count(log, "connectivity check url=" + server.URL("/manifest.json") +
                           " proxy=none conclusion=\"every check passed\""),
            1)
      << log;
  EXPECT_EQ(Count(log, "  check passed step=\"connect TCP\""), 1);
  // One line for each of the five steps; the count before it picks out a single one by name.
  EXPECT_EQ(Count(log, "  check passed step="), 5);
}

TEST(Diagnose, TheWalkStopsAtTheFirstBrokenStep) {
  testing::Fixture f;
  auto client = f.Trusting();
  const Context bg = Context::Background();

  // Three slashes leave the host empty, which already fails the parse step, so nothing is looked
  // up.
  Diagnosis noHost = Diagnose(*client, bg, "https:///path");
  EXPECT_EQ(names(noHost), std::vector<std::string>{"parse the URL (failed)"});
  EXPECT_EQ(noHost.Summary(), "parse the URL failed: \"https:///path\" is not a usable URL");

  // The .invalid top-level domain is reserved and never exists, so the lookup fails on a properly
  // configured network.
  Diagnosis unknown = Diagnose(*client, bg, "https://no-such-host.invalid/m.json");
  EXPECT_EQ(names(unknown), (std::vector<std::string>{"parse the URL", "resolve DNS (failed)"}));
  unknown.LogTo(f.log);
  std::string log = f.Log();
  EXPECT_EQ(Count(log, "connectivity check url="), 1);
  // The parse step is the single pass; the lookup is the single failure, logged as a warning, and
  // nothing follows it.
  EXPECT_EQ(Count(log, "  check passed"), 1);
  EXPECT_EQ(Count(log, "WARN:   check failed step=\"resolve DNS\" error="), 1) << log;

  HttpsServer selfSigned(vxo::testing::SelfSigned({"127.0.0.1"}));
  selfSigned.Serve("/m", {.body = "{}"});
  // The handshake step does not verify certificates and passes, while the client's request refuses
  // the self-signed one. This is the difference the two separate steps are there to show.
  Diagnosis untrusted = Diagnose(*client, bg, selfSigned.URL("/m"));
  // An ASSERT, because the lines below index into the steps and must not run on a shorter list.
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

TEST(Diagnose, AProxyScriptIsNoted) {
  testing::Fixture f;
  Settings s;
  s.log = f.log;
  s.bundlePem = "";
  SystemProxy scriptOnly;
  scriptOnly.AutoConfigURL = "http://wpad.corp/proxy.pac";
  // The settings name a script but no proxy server, the one combination that sets ScriptOnly.
  s.systemProxy = scriptOnly;
  auto client = Client::New(s);
  // Taken right after the client is made, so the notice about the script must come from its
  // construction and not from the diagnosis.
  std::string startLog = f.Log();
  EXPECT_EQ(Count(startLog, "resolves its proxy through a script (PAC/WPAD), which this launcher does not evaluate; "
                            "connections are made directly config=\"none; auto-config script at "
                            "http://wpad.corp/proxy.pac (not evaluated)\""),
            1)
      << startLog;
  // The empty host ends the walk at the first step. ScriptOnly is filled in before the steps run,
  // so the note appears even then.
  Diagnosis d = Diagnose(*client, Context::Background(), "https:///x");
  EXPECT_TRUE(d.ScriptOnly);
  d.LogTo(f.log);
  EXPECT_EQ(Count(f.Log(), "WARN:   note: Windows is set to find a proxy through a script (PAC/WPAD)"), 1);
}

}  // namespace
}  // namespace vxo::netclient
