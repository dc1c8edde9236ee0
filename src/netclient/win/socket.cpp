/*
 * Resolves host names and opens TCP connections through Winsock. ResolveHost fills an address
 * list, and ConnectTCP walks it in the resolver's order, starting a non-blocking connect on a
 * fresh socket for each entry and returning the first that succeeds. The waiting is done by
 * WaitSocket, which watches the context and a deadline together and serves reads as well as
 * writes. Both ResolveHost and ConnectTCP make sure first that Winsock is started.
 */
#include "netclient/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/fmt.h"
#include "base/utf8.h"

namespace vxo::netclient {

// Owns the chain that GetAddrInfoW allocates, which must go back through FreeAddrInfoW.
// ResolveHost keeps it in a shared_ptr, so it is freed once, with its last holder.
struct HostAddresses::List {
  ADDRINFOW* head = nullptr;
  ~List() {
    if (head) FreeAddrInfoW(head);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and left running (the HTTP library starts it
// for itself as well; the starts are counted).
std::optional<Error> startSockets() {
  // A local static is initialised once even when threads race here. A failure is remembered as
  // well: later calls return the same error without another attempt.
  static const std::optional<Error> started = []() -> std::optional<Error> {
    WSADATA data;
    if (int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) return WindowsError("starting Winsock", rc);
    return std::nullopt;
  }();
  return started;
}

std::wstring wide(const std::string& text) {
  std::u16string w = utf8::ToUTF16(text);
  // wchar_t has 16 bits on Windows, so the units are copied one for one and surrogate pairs
  // survive.
  return std::wstring(w.begin(), w.end());
}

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
  // The member becomes -1 before the handle is closed, so a second reset does nothing.
  if (s_ != -1) closesocket(static_cast<SOCKET>(std::exchange(s_, -1)));
}

std::vector<std::string> HostAddresses::IPs() const {
  std::vector<std::string> ips;
  for (const ADDRINFOW* a = list_->head; a; a = a->ai_next) {
    std::string text = addressText(a->ai_addr);
    // Undoes addressText: the last colon precedes the port, so "[2001:db8::1]:443" becomes
    // "[2001:db8::1]" and, without its brackets, "2001:db8::1".
    std::string ip = text.substr(0, text.rfind(':'));
    if (ip.starts_with("[")) ip = ip.substr(1, ip.size() - 2);
    if (std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(std::move(ip));
  }
  return ips;
}

Result<HostAddresses> ResolveHost(const std::string& host, const std::string& port) {
  if (auto err = startSockets()) return Fail(Errorf("lookup %s: %w", host, *err));
  ADDRINFOW hints{};
  // The family stays unspecified, so IPv4 and IPv6 are both returned; fixing the socket type
  // avoids repeated entries for one address.
  hints.ai_socktype = SOCK_STREAM;
  auto list = std::make_shared<HostAddresses::List>();
  // The names go as UTF-16, so that a name outside the ANSI code page is looked up as written.
  if (int rc = GetAddrInfoW(wide(host).c_str(), wide(port).c_str(), &hints, &list->head); rc != 0) {
    return Fail(WindowsError("lookup " + host, static_cast<unsigned long>(rc)));
  }
  return HostAddresses(std::move(list));
}

Result<Connection> ConnectTCP(const Context& ctx, const HostAddresses& addresses, std::chrono::milliseconds limit) {
  if (auto err = startSockets()) return Fail(*err);
  std::optional<Error> last;
  for (const ADDRINFOW* a = addresses.list().head; a; a = a->ai_next) {
    SOCKET raw = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (raw == INVALID_SOCKET) {
      last = WindowsError("socket", WSAGetLastError());
      continue;
    }
    // From here on, each continue or return closes the socket unless it is moved into the result.
    OwnedSocket fd(static_cast<SocketHandle>(raw));
    u_long nonBlocking = 1;
    // This must come before connect, which would otherwise block without regard to the context or
    // the limit. The socket is still non-blocking when it is returned.
    if (ioctlsocket(raw, FIONBIO, &nonBlocking) != 0) {
      last = WindowsError("socket", WSAGetLastError());
      continue;
    }
    std::string target = addressText(a->ai_addr);
    int rc = connect(raw, a->ai_addr, static_cast<int>(a->ai_addrlen));
    if (rc != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
      last = WindowsError("dial tcp " + target, WSAGetLastError());
      continue;
    }
    // The limit applies to each address anew: with 5 s and three silent addresses the walk can
    // take about 15 s.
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
      // WaitSocket also returns success when the connect has failed, so SO_ERROR tells the two
      // apart.
      int soErr = 0;
      int len = sizeof soErr;
      getsockopt(raw, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &len);
      if (soErr != 0) {
        last = WindowsError("dial tcp " + target, static_cast<unsigned long>(soErr));
        break;
      }
      connected = true;
    }
    if (connected) return Connection{std::move(fd), target};
  }
  return Fail(last.value_or(Error("no address to connect to")));
}

Result<void> WaitSocket(const Context& ctx, SocketHandle socket, bool forWrite, Clock::time_point until) {
  const SOCKET s = static_cast<SOCKET>(socket);
  while (true) {
    // Checked before the clock, so when both have ended the caller gets the context's error and
    // not a timeout.
    if (auto err = ctx.Err()) return Fail(*err);
    const Clock::time_point now = Clock::now();
    if (now >= until) return Fail(Error("i/o timeout"));
    // The token has no waitable handle: a short slice bounds how late its end is seen.
    const auto slice = std::min<Clock::duration>(until - now, std::chrono::milliseconds(50));
    // Rounded up, so that a remainder under a microsecond does not become a zero wait. A full
    // slice gives 50000, that is {0, 50000}.
    const auto us = std::chrono::ceil<std::chrono::microseconds>(slice).count();
    timeval tv{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
    // select, not WSAPoll: a connection that fails is reported in the exception set,
    // where WSAPoll on older systems says nothing until its time runs out.
    fd_set ready, failed;
    // select overwrites the sets, so they are rebuilt on each pass.
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    const int rc = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &tv);
    if (rc > 0) return {};
    if (rc < 0) return Fail(WindowsError("select", WSAGetLastError()));
  }
}

// IPv4 must be a full dotted quad: "1.2.3" is not an address here. For IPv6 a colon is enough.
bool IsIPAddress(const std::string& host) {
  in_addr ipv4;
  return inet_pton(AF_INET, host.c_str(), &ipv4) == 1 || host.find(':') != std::string::npos;
}

}  // namespace vxo::netclient
