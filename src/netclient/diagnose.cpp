#include "netclient/diagnose.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/fmt.h"

namespace vxo::netclient {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kConnectLimit = std::chrono::seconds(10);

std::string addressText(const sockaddr* sa) {
  char host[INET6_ADDRSTRLEN] = {0};
  int port = 0;
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return Sprintf("%s:%d", host, port);
  }
  auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
  inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  port = ntohs(in6->sin6_port);
  return Sprintf("[%s]:%d", host, port);
}

using AddrInfo = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

Result<AddrInfo> resolve(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) return Fail(Errorf("lookup %s: %s", host, gai_strerror(rc)));
  return AddrInfo(list, &freeaddrinfo);
}

// A connected socket to the first address that answers within the limit.
Result<int> connectTCP(const Context& ctx, const addrinfo* list, std::string& remote) {
  std::optional<Error> last;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      last = ErrnoError("socket", errno);
      continue;
    }
    std::string target = addressText(a->ai_addr);
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) {
      last = ErrnoError("dial tcp " + target, errno);
      close(fd);
      continue;
    }
    Clock::time_point deadline = Clock::now() + kConnectLimit;
    bool connected = rc == 0;
    while (!connected) {
      if (auto err = ctx.Err()) {
        close(fd);
        return Fail(Errorf("dial tcp %s: %w", target, *err));
      }
      if (Clock::now() >= deadline) {
        last = Errorf("dial tcp %s: i/o timeout", target);
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 50) > 0) {
        int soErr = 0;
        socklen_t len = sizeof soErr;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
        if (soErr != 0) {
          last = ErrnoError("dial tcp " + target, soErr);
          break;
        }
        connected = true;
      }
    }
    if (connected) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      remote = target;
      return fd;
    }
    close(fd);
  }
  return Fail(last.value_or(Error("no address to connect to")));
}

std::string tlsVersionName(const SSL* ssl) {
  switch (SSL_version(ssl)) {
    case TLS1_3_VERSION: return "TLS 1.3";
    case TLS1_2_VERSION: return "TLS 1.2";
    case TLS1_1_VERSION: return "TLS 1.1";
    case TLS1_VERSION: return "TLS 1.0";
    default: return SSL_get_version(ssl);
  }
}

std::string nameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

// A handshake without certificate verification: does TLS work at all?
Result<std::string> handshake(int fd, const std::string& host) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), &SSL_free);
  SSL_set_fd(ssl.get(), fd);
  in_addr ipv4;
  if (inet_pton(AF_INET, host.c_str(), &ipv4) != 1 && host.find(':') == std::string::npos) {
    SSL_set_tlsext_host_name(ssl.get(), host.c_str());
  }
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (SSL_connect(ssl.get()) != 1) {
    unsigned long code = ERR_get_error();
    char buf[256] = "the handshake failed";
    if (code) ERR_error_string_n(code, buf, sizeof buf);
    return Fail(Errorf("tls: %s", buf));
  }
  std::string cn, issuer = "unknown";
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

Diagnosis Diagnose(Client& client, const Context& ctx, std::string_view url) {
  Diagnosis d;
  d.URL = std::string(url);
  d.Proxy = client.Proxy().Describe();
  d.ScriptOnly = !client.Proxy().Configured() && client.Proxy().UsesScript();

  // Runs one step; returns whether it passed.
  auto step = [&](const char* name, auto&& body) {
    Clock::time_point start = Clock::now();
    Result<std::string> r = body();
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
  std::string port = !parts.port.empty() ? parts.port : parts.scheme == "http" ? "80" : "443";

  AddrInfo addresses(nullptr, &freeaddrinfo);
  bool resolved = step("resolve DNS", [&]() -> Result<std::string> {
    auto r = resolve(parts.host, port);
    if (!r) return Fail(r.error());
    addresses = std::move(*r);
    std::string detail = parts.host + " -> ";
    std::string seen;
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
      std::string text = addressText(a->ai_addr);
      std::string ip = text.substr(0, text.rfind(':'));
      if (ip.starts_with("[")) ip = ip.substr(1, ip.size() - 2);
      if (seen.find("|" + ip + "|") != std::string::npos) continue;
      if (!seen.empty()) detail += ", ";
      seen += "|" + ip + "|";
      detail += ip;
    }
    return detail;
  });
  if (!resolved || ctx.Done()) return d;

  int fd = -1;
  bool connected = step("connect TCP", [&]() -> Result<std::string> {
    std::string remote;
    auto r = connectTCP(ctx, addresses.get(), remote);
    if (!r) return Fail(r.error());
    fd = *r;
    return "connected to " + remote;
  });
  if (!connected) return d;
  if (parts.scheme == "https") {
    bool ok = step("TLS handshake", [&]() { return handshake(fd, parts.host); });
    close(fd);
    if (!ok) return d;
  } else {
    close(fd);
  }

  step("HTTPS request", [&]() -> Result<std::string> {
    auto r = client.Get(ctx, url);
    if (!r) return Fail(r.error());
    return Sprintf("%s, %s", r->statusText, r->protocol);
  });
  return d;
}

std::string Diagnosis::Summary() const {
  for (const Step& s : Steps) {
    if (!s.OK()) return s.Name + " failed: " + s.Err->Message();
  }
  return "every check passed";
}

void Diagnosis::LogTo(const logging::Logger& log) const {
  log.Info("connectivity check", "url", URL, "proxy", Proxy, "conclusion", Summary());
  for (const Step& s : Steps) {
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
