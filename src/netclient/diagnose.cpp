/*
 * Walks one URL through parsing, lookup, TCP, TLS and a real request, and records each stage as a
 * timed step. The stages hand their results on through locals of Diagnose: the parsed parts feed
 * the lookup, its addresses feed the connection, and its socket feeds the handshake. The first
 * failure ends the walk. Lookup, connection and handshake bypass the client and its proxy; only
 * the last step uses the client, with its trust and proxy rules. Summary and LogTo then read the
 * recorded steps.
 */
#include "netclient/diagnose.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/fmt.h"
#include "netclient/socket.h"

namespace vxo::netclient {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kConnectLimit = std::chrono::seconds(10);
// Covers the whole handshake, however many waits it takes; the token may end it sooner.
constexpr std::chrono::milliseconds kHandshakeLimit = std::chrono::seconds(30);

std::string tlsVersionName(const SSL* ssl) {
  switch (SSL_version(ssl)) {
    case TLS1_3_VERSION: return "TLS 1.3";
    case TLS1_2_VERSION: return "TLS 1.2";
    case TLS1_1_VERSION: return "TLS 1.1";
    case TLS1_VERSION: return "TLS 1.0";
    default: return SSL_get_version(ssl);
  }
}

// Gives the name on one line in RFC 2253 form, such as "CN=VXOstrel Test CA". The memory belongs
// to the BIO and has no terminating zero, so it is copied by length before the BIO is freed.
std::string nameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

// A handshake without certificate verification: does TLS work at all? The socket is
// non-blocking; each wait for the server ends with the token.
Result<std::string> handshake(const Context& ctx, SocketHandle fd, const std::string& host) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  // A self-signed certificate passes here, so that a trust problem shows up in the request step
  // and not as broken TLS.
  SSL_CTX_set_verify(tls.get(), SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(tls.get()), &SSL_free);
  // Does not pass on ownership: freeing the SSL object leaves the socket open for the caller to
  // close.
  SSL_set_fd(ssl.get(), static_cast<int>(fd));
  // The server name extension carries host names only, not IP addresses.
  if (!IsIPAddress(host)) SSL_set_tlsext_host_name(ssl.get(), host.c_str());
  // SSL_get_error consults this thread's error queue, where an older entry could be mistaken for a
  // failure of this handshake.
  ERR_clear_error();
  const Clock::time_point until = Clock::now() + kHandshakeLimit;
  while (true) {
    const int rc = SSL_connect(ssl.get());
    if (rc == 1) break;
    const int why = SSL_get_error(ssl.get(), rc);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
      if (auto ready = WaitSocket(ctx, fd, why == SSL_ERROR_WANT_WRITE, until); !ready) {
        return Fail(Errorf("tls: %w", ready.error()));
      }
      continue;
    }
    // The code is 0 when OpenSSL queued nothing, as when the peer just closes the connection; the
    // preset text then stands.
    unsigned long code = ERR_get_error();
    char buf[256] = "the handshake failed";
    if (code) ERR_error_string_n(code, buf, sizeof buf);
    return Fail(Errorf("tls: %s", buf));
  }
  std::string cn, issuer = "unknown";
  // Returns a reference of our own, hence the X509_free. Without a certificate the name stays
  // empty and the issuer "unknown".
  if (X509* cert = SSL_get1_peer_certificate(ssl.get())) {
    char buf[256] = {0};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
    cn = buf;
    issuer = nameText(X509_get_issuer_name(cert));
    X509_free(cert);
  }
  SSL_shutdown(ssl.get());
  return Sprintf("%s, certificate for %q issued by %q", tlsVersionName(ssl.get()), cn, issuer);
}

}  // namespace

Diagnosis Diagnose(Client& client, const Context& ctx, std::string_view url, const DiagnoseSettings& settings) {
  Diagnosis d;
  d.URL = std::string(url);
  d.Proxy = client.Proxy().Describe();
  d.ScriptOnly = !client.Proxy().Configured() && client.Proxy().UsesScript();

  // Runs one step; returns whether it passed. A step begun after the token ended fails
  // with its error, so that a broken-off walk never reads as complete.
  auto step = [&](const char* name, auto&& body) {
    Clock::time_point start = Clock::now();
    Result<std::string> r = ctx.Err() ? Result<std::string>(Fail(*ctx.Err())) : body();
    // Either the detail or the error is filled, never both; OK() relies on the error alone.
    Step s{name, r ? *r : std::string(), r ? std::nullopt : std::optional<Error>(r.error()), Clock::now() - start};
    d.Steps.push_back(std::move(s));
    return r.has_value();
  };

  URLParts parts;
  bool parsed = step("parse the URL", [&]() -> Result<std::string> {
    auto p = SplitURL(url);
    if (!p || p->host.empty()) return Fail(Errorf("%q is not a usable URL", url));
    parts = *p;
    return std::string();
  });
  if (!parsed) return d;
  // An explicit port wins; otherwise "http" gives 80 and any other scheme 443.
  std::string port = !parts.port.empty() ? parts.port : parts.scheme == "http" ? "80" : "443";

  std::optional<HostAddresses> addresses;
  bool resolved = step("resolve DNS", [&]() -> Result<std::string> {
    // The helper thread may outlive this call, so the lambda owns its resolver, host and port
    // instead of referring to locals.
    Resolver resolve = settings.resolve ? settings.resolve : Resolver(ResolveHost);
    auto r = AwaitAbandonable<HostAddresses>(
        ctx, [resolve = std::move(resolve), host = parts.host, port] { return resolve(host, port); });
    if (!r) {
      // When the token ended the wait, its error is wrapped with the host and stays recognizable
      // to Is(); any other error passes unchanged.
      if (auto err = ctx.Err(); err && Is(r.error(), *err)) return Fail(Errorf("lookup %s: %w", parts.host, *err));
      return Fail(r);
    }
    addresses = std::move(*r);
    std::vector<std::string> ips = addresses->IPs();
    std::string detail = parts.host + " -> ";
    for (size_t i = 0; i < ips.size(); ++i) detail.append(i ? ", " : "").append(ips[i]);
    return detail;
  });
  if (!resolved) return d;

  // Lives outside the step so that the socket stays open for the handshake.
  std::optional<Connection> connection;
  bool connected = step("connect TCP", [&]() -> Result<std::string> {
    auto r = ConnectTCP(ctx, *addresses, kConnectLimit);
    if (!r) return Fail(r);
    connection = std::move(*r);
    return "connected to " + connection->remote;
  });
  if (!connected) return d;
  if (parts.scheme == "https") {
    bool ok = step("TLS handshake", [&]() { return handshake(ctx, connection->socket.get(), parts.host); });
    // Closed before the failure is acted on; the request below makes its own connection.
    connection.reset();
    if (!ok) return d;
  } else {
    connection.reset();
  }

  step("HTTPS request", [&]() -> Result<std::string> {
    // The answer's status line is the finding: the transfer ends with the headers, so
    // no body, however long, is read.
    std::optional<std::string> detail;
    Client::StreamOptions options;
    options.onHeaders = [&](const Response& r) -> Result<void> {
      detail = Sprintf("%s, %s", r.statusText, r.protocol);
      return Fail(Error("the answer's headers are all the check needs"));
    };
    auto r = client.Stream(ctx, url, [](std::string_view) -> Result<void> { return {}; }, options);
    // Checked before `r`, because onHeaders ends the transfer with an error of its own. Once
    // headers came, that error is expected; only without them is it the finding.
    if (detail) return *detail;
    if (!r) return Fail(r);
    return Sprintf("%s, %s", r->statusText, r->protocol);
  });
  return d;
}

std::string Diagnosis::Summary() const {
  // A walk ends at its first failure, so the first failed step is also the last one recorded.
  for (const Step& s : Steps) {
    if (s.OK()) continue;
    // Cancelled, the step reached no finding of its own.
    return s.Name + (Is(*s.Err, kCancelled) ? " was broken off: " : " failed: ") + s.Err->Message();
  }
  return "every check passed";
}

void Diagnosis::LogTo(const logging::Logger& log) const {
  log.Info("connectivity check", "url", URL, "proxy", Proxy, "conclusion", Summary());
  for (const Step& s : Steps) {
    // Rounds to the nearest millisecond, so 1.6 ms is logged as 2 ms and 0.4 ms as 0.
    auto took = std::chrono::round<std::chrono::milliseconds>(s.Took);
    if (s.OK()) {
      log.Info("  check passed", "step", s.Name, "detail", s.Detail, "took", took);
    } else {
      log.Warn("  check failed", "step", s.Name, "error", *s.Err, "took", took);
    }
  }
  if (ScriptOnly) {
    log.Warn("  note: Windows is set to find a proxy through a script (PAC/WPAD) which this launcher does not "
             "evaluate; if this network requires a proxy, that is why the checks above failed");
  }
}

}  // namespace vxo::netclient
