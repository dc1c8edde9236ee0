#include "support/connect_proxy.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace vxo::testing {
namespace {

constexpr size_t kMaxHeader = 16 * 1024;

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Splits "host:port" or "[v6]:port"; false when there is no port.
bool SplitTarget(const std::string& target, std::string& host, std::string& port) {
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
bool Relay(int a, int b, const std::function<bool()>& forgotten) {
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buf[64 * 1024];
  int open = 2;
  while (open > 0) {
    if (forgotten()) return true;
    const int ready = ::poll(fds, 2, 10);
    if (ready < 0) return false;
    if (ready == 0 || forgotten()) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      int to = i == 0 ? b : a;
      ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (n < 0) return false;
      if (n == 0) {
        ::shutdown(to, SHUT_WR);
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
      } else if (!SendAll(to, {buf, static_cast<size_t>(n)})) {
        return false;
      }
    }
  }
  return false;
}

// Waits for the client's next bytes (or its end) and answers them with a reset.
void ResetOnNextBytes(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  linger hard{1, 0};  // close() then sends RST instead of FIN
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

}  // namespace

struct ConnectProxy::Impl {
  int listenFd = -1;
  int port = 0;
  int wake[2] = {-1, -1};  // written once by the destructor to end the accept loop
  std::thread acceptor;

  mutable std::mutex mu;
  bool stopping = false;
  std::set<int> live;  // sockets of every connection in progress, both sides
  std::vector<std::thread> workers;
  std::vector<std::string> targets;
  std::string answerHeaders;         // extra lines of the CONNECT answer, each ending in CRLF
  std::atomic<int> forgetCount{0};  // ForgetTunnels calls so far

  void AcceptLoop();
  void Serve(int client);
  int Dial(const std::string& target);
  bool Track(int fd);
  void Release(int fd);
};

bool ConnectProxy::Impl::Track(int fd) {
  std::lock_guard lock(mu);
  if (stopping) return false;
  live.insert(fd);
  return true;
}

// Untracks before closing, so the destructor never shuts down a reused descriptor.
void ConnectProxy::Impl::Release(int fd) {
  {
    std::lock_guard lock(mu);
    live.erase(fd);
  }
  ::close(fd);
}

void ConnectProxy::Impl::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (!Track(client)) {
      ::close(client);
      return;
    }
    std::lock_guard lock(mu);
    workers.emplace_back([this, client] { Serve(client); });
  }
}

// Connects to "host:port"; -1 when it cannot (or the proxy is stopping).
int ConnectProxy::Impl::Dial(const std::string& target) {
  std::string host, service;
  if (!SplitTarget(target, host, service)) return -1;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    if (!Track(fd)) {
      ::close(fd);
      fd = -1;
      break;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      Release(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

void ConnectProxy::Impl::Serve(int client) {
  std::string head;
  size_t end;
  char buf[4096];
  while ((end = head.find("\r\n\r\n")) == std::string::npos && head.size() < kMaxHeader) {
    ssize_t n = ::recv(client, buf, sizeof buf, 0);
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
  int upstream = Dial(target);
  if (upstream < 0) {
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
  p.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (p.listenFd < 0 || ::bind(p.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(p.listenFd, 64) != 0 || ::getsockname(p.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(p.wake, O_CLOEXEC) != 0) {
    if (p.listenFd >= 0) ::close(p.listenFd);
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
  [[maybe_unused]] ssize_t n = ::write(p.wake[1], "x", 1);
  p.acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(p.mu);
    for (int fd : p.live) ::shutdown(fd, SHUT_RDWR);  // wakes blocked reads, fails blocked writes
    workers.swap(p.workers);
  }
  for (std::thread& t : workers) t.join();
  ::close(p.listenFd);
  ::close(p.wake[0]);
  ::close(p.wake[1]);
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
