// Internal to the HTTPS client: the plain network steps of the connectivity diagnosis
// (name lookup, a TCP connection by hand, waiting on a socket), below the TLS and HTTP
// that the diagnosis tries on top of them. Each wait ends when the token ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/fmt.h"

namespace vxo::netclient {

// The addresses a host name resolved to, in the system's order.
class HostAddresses {
 public:
  struct List;
  explicit HostAddresses(std::shared_ptr<const List> list) : list_(std::move(list)) {}
  // Each address once ("192.0.2.1", "2001:db8::1"), in order.
  std::vector<std::string> IPs() const;
  const List& list() const { return *list_; }

 private:
  std::shared_ptr<const List> list_;
};

// The addresses of `host` for `port` through the system resolver; errors read
// "lookup <host>: <reason>". A literal address is taken as it is. The lookup of a name
// blocks and cannot be stopped: run it through AwaitAbandonable.
[[nodiscard]] Result<HostAddresses> ResolveHost(const std::string& host, const std::string& port);

// Runs `work`, a blocking call that cannot be stopped, on a helper thread of its own and
// waits for its result under the token. When the token ends first, returns the token's
// error at once and leaves the helper to finish alone; its result is then dropped. The
// helper may outlive the call, so `work` must own everything it uses.
template <typename T>
[[nodiscard]] Result<T> AwaitAbandonable(const Context& ctx, std::function<Result<T>()> work) {
  if (auto err = ctx.Err()) return Fail(*err);
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Result<T>> result;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work)] {
      Result<T> r = work();
      {
        std::lock_guard lock(shared->mu);
        shared->result.emplace(std::move(r));
      }
      shared->cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return Fail(Errorf("starting a helper thread: %s", e.what()));
  }
  std::unique_lock lock(shared->mu);
  while (!shared->result) {
    // The token has no waitable handle: a short slice bounds how late its end is seen.
    if (auto err = ctx.Err()) return Fail(*err);
    shared->cv.wait_for(lock, std::chrono::milliseconds(20));
  }
  return std::move(*shared->result);
}

// A socket of the system's: a descriptor on Linux, a SOCKET on Windows (as wide as a
// pointer; the TLS library takes it as an int, as its own code does). -1: none.
using SocketHandle = std::intptr_t;

// Closes its socket when it goes.
class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(SocketHandle s) : s_(s) {}
  OwnedSocket(OwnedSocket&& o) noexcept : s_(std::exchange(o.s_, -1)) {}
  OwnedSocket& operator=(OwnedSocket&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = std::exchange(o.s_, -1);
    }
    return *this;
  }
  ~OwnedSocket() { reset(); }
  SocketHandle get() const { return s_; }

 private:
  void reset();
  SocketHandle s_ = -1;
};

struct Connection {
  OwnedSocket socket;  // non-blocking
  std::string remote;        // "192.0.2.1:443", "[2001:db8::1]:443"
};

// A connection to the first address that answers within `limit` (each address in turn),
// or the token's error wrapped as "dial tcp <address>: %w" once it ends.
[[nodiscard]] Result<Connection> ConnectTCP(const Context& ctx, const HostAddresses& addresses,
                                            std::chrono::milliseconds limit);

// Waits until `socket` can be read (or, with `forWrite`, written), or reports an error or
// a hang-up that the next read or write will name. Fails with the token's error once it
// ends, and with "i/o timeout" at `until`.
[[nodiscard]] Result<void> WaitSocket(const Context& ctx, SocketHandle socket, bool forWrite,
                                      std::chrono::steady_clock::time_point until);

// Whether `host` is a literal IPv4 or IPv6 address (no name to send in a handshake).
bool IsIPAddress(const std::string& host);

}  // namespace vxo::netclient
