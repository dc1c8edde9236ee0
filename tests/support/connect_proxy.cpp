#include "support/connect_proxy.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/sockets.h"

namespace vxo::testing {
namespace {

// Tested before each read rather than after it, so a head of 16383 bytes can still grow by one
// 4096-byte read to 20479.
constexpr size_t kMaxHeader = 16 * 1024;

bool SendAll(Socket fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::send(fd, data.data(), static_cast<int>(data.size()), kNoSignal);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Splits "host:port" or "[v6]:port"; false when there is no port.
bool SplitTarget(const std::string& target, std::string& host, std::string& port) {
  // The last colon is the separator, since an IPv6 host has colons itself: "[::1]:443" gives host
  // "::1" and port "443".
  size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon + 1 == target.size()) return false;
  host = target.substr(0, colon);
  port = target.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty();
}

// Copies bytes both ways until both sides have finished (or either fails). An end of
// stream from one side is passed on as a half-close to the other. Returns true when
// `forgotten` turned true first (checked every few milliseconds), with nothing relayed
// after that.
bool Relay(Socket a, Socket b, const std::function<bool()>& forgotten) {
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buf[64 * 1024];
  int open = 2;
  while (open > 0) {
    if (forgotten()) return true;
    const int ready = PollSockets(fds, 2, 10);
    if (ready < 0) return false;
    if (ready == 0 || forgotten()) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd == kNoSocket || fds[i].revents == 0) continue;
      Socket to = i == 0 ? b : a;
      const auto n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (n < 0) return false;
      if (n == 0) {
        ::shutdown(to, kShutWrite);
        fds[i].fd = kNoSocket;  // poll skips these
        --open;
      } else if (!SendAll(to, {buf, static_cast<size_t>(n)})) {
        return false;
      }
    }
  }
  return false;
}

// Waits for the client's next bytes (or its end) and answers them with a reset.
void ResetOnNextBytes(Socket fd) {
  pollfd p{fd, POLLIN, 0};
  while (PollSockets(&p, 1, -1) < 0 && errno == EINTR) {
  }
  linger hard{1, 0};  // closing then sends RST instead of FIN
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

}  // namespace

struct ConnectProxy::Impl {
  Socket listenFd = kNoSocket;
  int port = 0;
  std::thread acceptor;  // looks at `stopping` between short waits

  mutable std::mutex mu;
  bool stopping = false;
  std::set<Socket> live;  // sockets of every connection in progress, both sides
  std::vector<std::thread> workers;
  std::vector<std::string> targets;
  std::string answerHeaders;         // extra lines of the CONNECT answer, each ending in CRLF
  std::atomic<int> forgetCount{0};  // ForgetTunnels calls so far

  void AcceptLoop();
  void Serve(Socket client);
  Socket Dial(const std::string& target);
  bool Track(Socket fd);
  void Release(Socket fd);
  bool Stopping() {
    std::lock_guard lock(mu);
    return stopping;
  }
};

bool ConnectProxy::Impl::Track(Socket fd) {
  std::lock_guard lock(mu);
  if (stopping) return false;
  live.insert(fd);
  return true;
}

// Untracks before closing, so the destructor never shuts down a reused descriptor.
void ConnectProxy::Impl::Release(Socket fd) {
  {
    std::lock_guard lock(mu);
    live.erase(fd);
  }
  CloseSocket(fd);
}

void ConnectProxy::Impl::AcceptLoop() {
  while (!Stopping()) {
    pollfd fds[1] = {{listenFd, POLLIN, 0}};
    const int ready = PollSockets(fds, 1, 20);
    if (ready < 0) return;
    if (ready == 0) continue;
#ifdef _WIN32
    Socket client = ::accept(listenFd, nullptr, nullptr);
#else
    Socket client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (client == kNoSocket) continue;
    if (!Track(client)) {
      CloseSocket(client);
      return;
    }
    std::lock_guard lock(mu);
    workers.emplace_back([this, client] { Serve(client); });
  }
}

// Connects to "host:port"; kNoSocket when it cannot (or the proxy is stopping).
Socket ConnectProxy::Impl::Dial(const std::string& target) {
  std::string host, service;
  if (!SplitTarget(target, host, service)) return kNoSocket;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return kNoSocket;
  Socket fd = kNoSocket;
  for (addrinfo* ai = found; ai && fd == kNoSocket; ai = ai->ai_next) {
    fd = NewTCPSocket(ai->ai_family);
    if (fd == kNoSocket) continue;
    if (!Track(fd)) {
      CloseSocket(fd);
      fd = kNoSocket;
      break;
    }
    if (::connect(fd, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0) {
      Release(fd);
      fd = kNoSocket;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

void ConnectProxy::Impl::Serve(Socket client) {
  std::string head;
  size_t end;
  char buf[4096];
  while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < kMaxHeader) {
    const auto n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return Release(client);
    head.append(buf, static_cast<size_t>(n));
  }
  if (end == std::string::npos) return Release(client);
  const std::string line = head.substr(0, head.find("\r\n"));
  const size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || line.substr(0, sp1) != "CONNECT") {
    SendAll(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return Release(client);
  }
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  {
    std::lock_guard lock(mu);
    targets.push_back(target);
  }
  Socket upstream = Dial(target);
  if (upstream == kNoSocket) {
    SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return Release(client);
  }
  std::string answer = "HTTP/1.1 200 Connection established\r\n";
  {
    std::lock_guard lock(mu);
    answer += answerHeaders;
  }
  answer += "\r\n";
  const int generation = forgetCount.load();
  // Bytes the client sent after the request already belong to the tunnel.
  if (SendAll(client, answer) && SendAll(upstream, std::string_view(head).substr(end + 4)) &&
      Relay(client, upstream, [&] { return forgetCount.load() != generation; })) {
    Release(upstream);
    ResetOnNextBytes(client);
    return Release(client);
  }
  Release(upstream);
  Release(client);
}

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  p.listenFd = NewTCPSocket();
  if (p.listenFd == kNoSocket || ::bind(p.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(p.listenFd, 64) != 0 || ::getsockname(p.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (p.listenFd != kNoSocket) CloseSocket(p.listenFd);
    throw std::runtime_error("connect proxy: cannot listen");
  }
  p.port = ntohs(addr.sin_port);
  p.acceptor = std::thread([&p] { p.AcceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  Impl& p = *impl_;
  {
    std::lock_guard lock(p.mu);
    p.stopping = true;
  }
  p.acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(p.mu);
    for (Socket fd : p.live) ::shutdown(fd, kShutBoth);  // wakes blocked reads, fails blocked writes
    workers.swap(p.workers);
  }
  for (std::thread& t : workers) t.join();
  CloseSocket(p.listenFd);
}

int ConnectProxy::port() const { return impl_->port; }

std::string ConnectProxy::URL() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

int ConnectProxy::Connects() const {
  std::lock_guard lock(impl_->mu);
  return static_cast<int>(impl_->targets.size());
}

std::vector<std::string> ConnectProxy::Targets() const {
  std::lock_guard lock(impl_->mu);
  return impl_->targets;
}

void ConnectProxy::SetAnswerHeaders(std::vector<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::lock_guard lock(impl_->mu);
  impl_->answerHeaders = std::move(text);
}

void ConnectProxy::ForgetTunnels() { impl_->forgetCount.fetch_add(1); }

}  // namespace vxo::testing
