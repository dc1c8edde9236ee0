/*
 * Looks up host names, opens TCP connections and waits on sockets, using the POSIX calls.
 * ResolveHost keeps the system's address list, and ConnectTCP walks it in order until one address
 * accepts. Sockets are non-blocking, so the time is spent in WaitSocket, which watches both the
 * deadline and the context.
 */
#include "netclient/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <optional>

#include "base/fmt.h"

namespace vxo::netclient {

// Owns the chain from getaddrinfo and frees it once. `head` stays null when a lookup fails.
struct HostAddresses::List {
  addrinfo* head = nullptr;
  ~List() {
    if (head) freeaddrinfo(head);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// Any family other than AF_INET is read as IPv6, whose address gets brackets to set its colons
// apart from the port's.
std::string addressText(const sockaddr* sa) {
  char host[INET6_ADDRSTRLEN] = {0};
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return Sprintf("%s:%d", host, ntohs(in->sin_port));
  }
  auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
  inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  return Sprintf("[%s]:%d", host, ntohs(in6->sin6_port));
}

}  // namespace

void OwnedSocket::reset() {
  // The handle is replaced by -1 before closing, so a second reset does nothing.
  if (s_ >= 0) ::close(static_cast<int>(std::exchange(s_, -1)));
}

std::vector<std::string> HostAddresses::IPs() const {
  std::vector<std::string> ips;
  for (const addrinfo* a = list_->head; a; a = a->ai_next) {
    std::string text = addressText(a->ai_addr);
    // The last colon is the one before the port: "[::1]:443" becomes "[::1]", then "::1".
    std::string ip = text.substr(0, text.rfind(':'));
    if (ip.starts_with("[")) ip = ip.substr(1, ip.size() - 2);
    if (std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(std::move(ip));
  }
  return ips;
}

Result<HostAddresses> ResolveHost(const std::string& host, const std::string& port) {
  addrinfo hints{};
  // Without a socket type the list would repeat each address for the other types.
  hints.ai_socktype = SOCK_STREAM;
  auto list = std::make_shared<HostAddresses::List>();
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list->head);
  if (rc != 0) return Fail(Errorf("lookup %s: %s", host, gai_strerror(rc)));
  return HostAddresses(std::move(list));
}

Result<Connection> ConnectTCP(const Context& ctx, const HostAddresses& addresses, std::chrono::milliseconds limit) {
  std::optional<Error> last;
  for (const addrinfo* a = addresses.list().head; a; a = a->ai_next) {
    // Non-blocking, so that connect returns at once with EINPROGRESS and the wait can be bounded.
    OwnedSocket fd(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (fd.get() < 0) {
      last = ErrnoError("socket", errno);
      continue;
    }
    std::string target = addressText(a->ai_addr);
    int rc = connect(static_cast<int>(fd.get()), a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) {
      last = ErrnoError("dial tcp " + target, errno);
      continue;
    }
    // The limit starts anew for each address: three silent ones take three times `limit`.
    const Clock::time_point deadline = Clock::now() + limit;
    bool connected = rc == 0;
    while (!connected) {
      auto writable = WaitSocket(ctx, fd.get(), true, deadline);
      if (!writable) {
        // The token's end stops the walk; a timeout moves on to the next address.
        if (auto err = ctx.Err()) return Fail(Errorf("dial tcp %s: %w", target, *err));
        last = Errorf("dial tcp %s: %w", target, writable.error());
        break;
      }
      int soErr = 0;
      socklen_t len = sizeof soErr;
      // A failed connect makes the socket writable too; only SO_ERROR tells the two apart.
      getsockopt(static_cast<int>(fd.get()), SOL_SOCKET, SO_ERROR, &soErr, &len);
      if (soErr != 0) {
        last = ErrnoError("dial tcp " + target, soErr);
        break;
      }
      connected = true;
    }
    if (connected) return Connection{std::move(fd), target};
  }
  // Reports the last address's failure, or the fixed text when the list was empty.
  return Fail(last.value_or(Error("no address to connect to")));
}

Result<void> WaitSocket(const Context& ctx, SocketHandle socket, bool forWrite, Clock::time_point until) {
  while (true) {
    if (auto err = ctx.Err()) return Fail(*err);
    const Clock::time_point now = Clock::now();
    if (now >= until) return Fail(Error("i/o timeout"));
    // The token has no waitable handle: a short slice bounds how late its end is seen.
    const auto slice = std::min<Clock::duration>(until - now, std::chrono::milliseconds(50));
    pollfd p{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // Rounded up, because a remainder under 1 ms would become 0 and make the loop spin.
    const int rc = poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    // Errors and hang-ups count as ready as well; the caller's next socket call reports them.
    if (rc > 0) return {};
    if (rc < 0 && errno != EINTR) return Fail(ErrnoError("poll", errno));
  }
}

bool IsIPAddress(const std::string& host) {
  in_addr ipv4;
  // A colon is enough for IPv6, since host names cannot contain one.
  return inet_pton(AF_INET, host.c_str(), &ipv4) == 1 || host.find(':') != std::string::npos;
}

}  // namespace vxo::netclient
