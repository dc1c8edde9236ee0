#include "main/console_words.h"

#include <cerrno>

#include "base/context.h"
#include "base/fmt.h"
#include "netclient/fetch.h"
#include "netclient/proxy.h"
#include "updater/failure_words.h"

namespace vxo::launcher {
namespace {

// "3 s", "1.5 s", "250 ms".
std::string waitText(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms < 1000) return Sprintf("%d ms", ms);
  if (ms % 1000 == 0) return Sprintf("%d s", ms / 1000);
  return Sprintf("%.1f s", static_cast<double>(ms) / 1000.0);
}

// The host and port of an address ("127.0.0.1:9", "[::1]:443"), or the address itself.
struct Where {
  std::string host, hostPort;
};
Where whereOf(std::string_view url) {
  auto parts = netclient::SplitURL(url);
  if (!parts || parts->host.empty()) return {std::string(url), std::string(url)};
  const std::string port = !parts->port.empty() ? parts->port : parts->scheme == "http" ? "80" : "443";
  const bool v6 = parts->host.find(':') != std::string::npos && !parts->host.starts_with('[');
  const std::string host = v6 ? "[" + parts->host + "]" : parts->host;
  return {parts->host, host + ":" + port};
}

// How a connection could not be made, from the system's code of the failed connect
// step: errno on Linux, the Winsock code on Windows (whose C runtime's errno values
// are others).
enum class ConnectFailure { Refused, Unreachable, TimedOut, Other };
ConnectFailure connectFailure(int code) {
#if defined(_WIN32)
  switch (code) {
    case 10061: return ConnectFailure::Refused;  // WSAECONNREFUSED
    case 10051:                                  // WSAENETUNREACH
    case 10065: return ConnectFailure::Unreachable;  // WSAEHOSTUNREACH
    case 10060: return ConnectFailure::TimedOut;     // WSAETIMEDOUT
    default: return ConnectFailure::Other;
  }
#else
  switch (code) {
    case ECONNREFUSED: return ConnectFailure::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH: return ConnectFailure::Unreachable;
    case ETIMEDOUT: return ConnectFailure::TimedOut;
    default: return ConnectFailure::Other;
  }
#endif
}

// What the connectivity check found where it broke, or "" when it found nothing the
// fetch error does not say better (every step passed, or only the request failed).
std::string diagnosed(const netclient::Diagnosis& d, const Where& w) {
  for (const netclient::Step& s : d.Steps) {
    if (s.OK()) continue;
    if (Is(*s.Err, kCancelled)) return {};
    if (s.Name == "parse the URL") return Sprintf("%s is not a usable address", d.URL);
    if (s.Name == "resolve DNS") return Sprintf("the name %s was not found", w.host);
    if (s.Name == "connect TCP") {
      switch (connectFailure(ErrnoOf(*s.Err))) {
        case ConnectFailure::Refused: return Sprintf("the connection to %s was refused", w.hostPort);
        case ConnectFailure::Unreachable: return Sprintf("%s cannot be reached from this network", w.hostPort);
        case ConnectFailure::TimedOut: return Sprintf("the connection to %s timed out", w.hostPort);
        case ConnectFailure::Other: return Sprintf("could not connect to %s", w.hostPort);
      }
    }
    if (s.Name == "TLS handshake") return Sprintf("a secure connection to %s could not be made", w.hostPort);
    return {};
  }
  return {};
}

}  // namespace

std::string RetryNotice(const netclient::Retry& r) {
  const updater::ManifestFailure kind = updater::DescribeManifestFailure(r.error);
  std::string what = "could not fetch a document from the update server";
  if (kind.key == "fetch.versionList.noConnection") {
    what = "could not reach the update server";
  } else if (kind.key == "fetch.versionList.noAnswer") {
    what = "the update server did not answer in time";
  } else if (kind.key == "fetch.versionList.serverError") {
    what = Sprintf("the update server answered with error %d", kind.status);
  } else if (kind.key == "fetch.versionList.untrusted") {
    what = "the update server's certificate or signature was not accepted";
  }
  return Sprintf("%s; trying again in %s (attempt %d of %d)", what, waitText(r.in), r.failed + 1, r.attempts);
}

std::string PlainError(const Error& err) {
  if (Is(err, kCancelled)) return "cancelled";
  return err.Message();
}

std::string PlainFetchError(const Error& err, std::string_view url, const netclient::Diagnosis* diagnosis) {
  if (Is(err, kCancelled)) return "cancelled";
  const Where w = whereOf(url);
  const updater::ManifestFailure kind = updater::DescribeManifestFailure(err);
  // The check tells where a connection broke, so only of a fetch that broke there (not
  // of one that was never made: an address that is not HTTPS, say).
  const bool connection = kind.key == "fetch.versionList.noConnection" || kind.key == "fetch.versionList.noAnswer";
  if (diagnosis && connection) {
    if (std::string found = diagnosed(*diagnosis, w); !found.empty()) return found;
  }
  if (kind.key == "fetch.versionList.untrusted") {
    if (As<netclient::SignatureRejected>(err)) return Sprintf("the signature of %s was not accepted", url);
    return Sprintf("the certificate of %s was not accepted", w.host);
  }
  if (kind.key == "fetch.versionList.noAnswer") return Sprintf("%s did not answer in time", w.hostPort);
  if (kind.key == "fetch.versionList.serverError") {
    return Sprintf("the server answered with error %d for %s", kind.status, url);
  }
  if (kind.key == "fetch.versionList.noConnection") {
    const auto* network = As<netclient::NetworkError>(err);
    if (network && network->kind == netclient::NetworkError::Kind::Other) {
      return Sprintf("the connection to %s broke off", w.hostPort);
    }
    return Sprintf("could not connect to %s", w.hostPort);
  }
  return err.Message();
}

}  // namespace vxo::launcher
