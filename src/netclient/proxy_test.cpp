/*
 * Pins how proxy texts are parsed, how hosts are exempted and which proxy wins for a request,
 * together with the date forms that ParseHTTPDate accepts. Most proxy cases build a SystemProxy by
 * hand or through systemProxyFrom and then check its fields, its description or the result of
 * ChooseProxy. The environment cases set the proxy variables through Env, one block per set, so
 * that each block starts from cleared variables.
 */
#include "netclient/proxy.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "netclient/httpdate.h"
#include "netclient/test_client.h"
#include "platform/desktop_proxy.h"

namespace vxo::netclient {
namespace {

TEST(ProxyList, ParsingTheDesktopStrings) {
  // Mixed and repeated separators must leave no empty items behind.
  EXPECT_EQ(splitProxyList(" a;b\tc\n\n d ;; "), (std::vector<std::string>{"a", "b", "c", "d"}));

  auto both = parseProxyList("http=proxy1:8080;https=proxy2:8443");
  EXPECT_EQ(both, (std::map<std::string, std::string>{{"http", "http://proxy1:8080"}, {"https", "http://proxy2:8443"}}));
  EXPECT_EQ(parseProxyList("proxy3:3128"), (std::map<std::string, std::string>{{"", "http://proxy3:3128"}}));
  EXPECT_TRUE(parseProxyList("socks=s:1080").empty());
  // The ftp item is dropped for its scheme and the https item for its empty address, so nothing
  // remains.
  EXPECT_TRUE(parseProxyList("ftp=f:21 https= ").empty());
  // Both keys become "https" once lowered, and the second address replaces the first.
  EXPECT_EQ(parseProxyList("HTTPS=a:1;https=b:2"), (std::map<std::string, std::string>{{"https", "http://b:2"}}));
  // Spaces separate items: "HTTPS = a:1" is three of them.
  EXPECT_EQ(parseProxyList("HTTPS = a:1"), (std::map<std::string, std::string>{{"", "http://a:1"}}));
  EXPECT_EQ(parseProxyList("https=https://secure:443"),
            (std::map<std::string, std::string>{{"https", "https://secure:443"}}));

  SystemProxy p;
  p.Proxies = both;
  EXPECT_EQ(ChooseProxy(p, "https://updates.invalid/m.json"), "http://proxy2:8443");
  p.Proxies = parseProxyList("proxy3:3128");
  EXPECT_EQ(ChooseProxy(p, "https://updates.invalid/m.json"), "http://proxy3:3128");
  // An entry for http alone does not serve an https request, and there is no "" entry to fall back
  // on.
  p.Proxies = parseProxyList("http=only-http:80");
  EXPECT_EQ(ChooseProxy(p, "https://updates.invalid/m.json"), "");
}

TEST(ProxyList, Bypass) {
  SystemProxy p;
  p.Proxies = parseProxyList("proxy:3128");
  // The padding around "10.*" checks that entries are trimmed before they are compared.
  p.Bypass = {"<local>", "*.example", " 10.* ", "exact.host", ""};
  struct Case {
    const char* host;
    bool exempt;
  };
  const Case cases[] = {
      {"updates", true},        {"updates.example", true}, {"cdn.example", true}, {"example.org", false},
      {"10.1.2.3", true},       {"110.1.2.3", false},      {"EXACT.host", true},  {"other.host", false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.bypasses(c.host), c.exempt) << c.host;
  EXPECT_EQ(ChooseProxy(p, "https://cdn.example/x"), "");
  // The bypass list sees the host without its port, and "cdn.other" matches no entry.
  EXPECT_EQ(ChooseProxy(p, "https://cdn.other:8443/x"), "http://proxy:3128");
  SystemProxy domain;
  domain.Bypass = {"*.example"};
  EXPECT_TRUE(domain.bypasses("cdn.example"));
  EXPECT_FALSE(domain.bypasses("example"));
  SystemProxy all;
  all.Bypass = {"*"};
  EXPECT_TRUE(all.bypasses("anything.at.all"));
}

// The settings as each desktop gives them: Windows' texts are parsed as the proxy and
// bypass lists, GNOME's keys are taken one by one.
TEST(ProxyList, FromTheDesktopsSettings) {
  platform::DesktopProxy windows;
  windows.mode = "windows";
  // The ftp entry is there to show that it does not reach the map.
  windows.proxyList = "http=proxy1:8080;https=proxy2:8443;ftp=f:21";
  windows.bypassList = "<local>;*.corp";
  SystemProxy w = systemProxyFrom(windows);
  EXPECT_EQ(w.Proxies, (std::map<std::string, std::string>{{"http", "http://proxy1:8080"},
                                                           {"https", "http://proxy2:8443"}}));
  EXPECT_EQ(w.Bypass, (std::vector<std::string>{"<local>", "*.corp"}));
  EXPECT_FALSE(w.UsesScript());
  // The whole struct is replaced, so the proxy list from above is gone and only the script
  // settings remain; hence Configured is false below.
  windows = {.mode = "windows", .autoconfigURL = "http://wpad/proxy.pac", .autoDetect = true};
  w = systemProxyFrom(windows);
  EXPECT_FALSE(w.Configured());
  EXPECT_EQ(w.AutoConfigURL, "http://wpad/proxy.pac");
  EXPECT_TRUE(w.AutoDetect);

  // The https host has port 0, which counts as no proxy although a host is given.
  platform::DesktopProxy gnome{.mode = "manual", .httpHost = "h", .httpsHost = "s", .httpPort = 80,
                               .httpsPort = 0, .ignoreHosts = {"localhost"}};
  SystemProxy g = systemProxyFrom(gnome);
  EXPECT_EQ(g.Proxies, (std::map<std::string, std::string>{{"http", "http://h:80"}}));  // no port: no proxy
  EXPECT_EQ(g.Bypass, std::vector<std::string>{"localhost"});
  g = systemProxyFrom({.mode = "auto"});
  EXPECT_TRUE(g.AutoDetect);  // auto without a script address: detection
  // The host and port are valid here, so only the mode can be what keeps the proxy out.
  EXPECT_FALSE(systemProxyFrom({.mode = "none", .httpHost = "h", .httpPort = 80}).Configured());
}

TEST(ProxyList, Describe) {
  SystemProxy p;
  EXPECT_EQ(p.Describe(), "none");
  p.AutoConfigURL = "http://wpad/proxy.pac";
  p.AutoDetect = true;
  EXPECT_TRUE(p.UsesScript());
  EXPECT_FALSE(p.Configured());
  EXPECT_EQ(p.Describe(),
            "none; auto-config script at http://wpad/proxy.pac (not evaluated); auto-detect (WPAD) enabled (not "
            "evaluated)");
  SystemProxy q;
  // The map sorts "" before "https", so the fallback entry comes first in the description whatever
  // the order in the text.
  q.Proxies = parseProxyList("proxy3:3128 https=p2:8443");
  q.Bypass = {"<local>", "*.corp"};
  EXPECT_EQ(q.Describe(), "proxy3:3128; https=p2:8443; bypass: <local>,*.corp");
}

// The proxy variables cleared, then these set, for one test.
testing::ScopedEnv Env(const std::map<std::string, std::string>& vars) {
  // Each of the six names is given "", which the lookup treats as unset, so proxy variables of the
  // machine running the tests cannot change a result.
  std::map<std::string, std::string> all;
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) {
    all[name] = "";
  }
  for (const auto& [k, v] : vars) all[k] = v;
  return testing::ScopedEnv(all);
}

TEST(ProxyChoice, EnvironmentComesFirst) {
  SystemProxy desktop;
  desktop.Proxies = parseProxyList("desk:3128");
  {
    // The result is held in a named variable so that it lives to the end of the block. The list
    // mixes a bare domain, a dotted one and, after a space, a host with a port.
    auto env = Env({{"https_proxy", "envproxy:8080"}, {"NO_PROXY", "internal.example,.corp, 127.0.0.1:8443"}});
    EXPECT_EQ(ChooseProxy(desktop, "https://updates.invalid/m"), "http://envproxy:8080");
    // Exempt by the environment: the desktop's proxy is the next choice.
    EXPECT_EQ(ChooseProxy(desktop, "https://a.internal.example/m"), "http://desk:3128");
    EXPECT_EQ(ChooseProxy(desktop, "https://x.corp/m"), "http://desk:3128");
    EXPECT_EQ(ChooseProxy(desktop, "https://127.0.0.1:8443/m"), "http://desk:3128");
    // Only port 8443 is listed for this host, so a request to 9443 still goes through the
    // environment's proxy.
    EXPECT_EQ(ChooseProxy(desktop, "https://127.0.0.1:9443/m"), "http://envproxy:8080");
  }
  {
    auto env = Env({{"HTTP_PROXY", "plain:80"}});  // only for http requests
    EXPECT_EQ(ChooseProxy(SystemProxy{}, "https://updates.invalid/m"), "");
    EXPECT_EQ(ChooseProxy(SystemProxy{}, "http://login.invalid/auth"), "http://plain:80");
  }
  {
    // NO_PROXY is empty here, so the lower-case name is read, and with no desktop proxy either the
    // connection is direct.
    auto env = Env({{"HTTPS_PROXY", "p:1"}, {"no_proxy", "*"}});
    EXPECT_EQ(ChooseProxy(SystemProxy{}, "https://updates.invalid/m"), "");
  }
}

TEST(HTTPDate, ThreeForms) {
  // The expected value is in nanoseconds since 1970: 784111777 seconds times 1000000000. The LL
  // suffix keeps the product in 64 bits.
  const int64_t want = 784111777LL * 1000000000;
  EXPECT_EQ(ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT"), want);
  EXPECT_EQ(ParseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"), want);
  EXPECT_EQ(ParseHTTPDate("Sun Nov  6 08:49:37 1994"), want);
  EXPECT_EQ(ParseHTTPDate("Thu, 01-Jan-70 00:00:00 UTC"), std::nullopt);  // short day name in the long form
  EXPECT_EQ(ParseHTTPDate("Thursday, 01-Jan-70 00:00:00 UTC"), 0);
  // The two-digit year 26 is read as 2026, while 94 above is read as 1994.
  EXPECT_EQ(ParseHTTPDate("Tuesday, 15-Dec-26 06:00:00 GMT"), 1797314400LL * 1000000000);
  // The dated strings each break one rule: a one-digit day, a zone other than GMT or UTC, an
  // unknown month and an hour of 25.
  for (const char* bad : {"", "yesterday", "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 CET",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT"}) {
    EXPECT_EQ(ParseHTTPDate(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace vxo::netclient
