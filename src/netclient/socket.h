// Internal to the HTTPS client: the plain network steps of the connectivity diagnosis
// (name lookup, a TCP connection by hand), below the TLS and HTTP that the diagnosis
// tries on top of them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/files.h"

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

// The addresses of `host` for `port`; errors read "lookup <host>: <reason>".
[[nodiscard]] Result<HostAddresses> ResolveHost(const std::string& host, const std::string& port);

struct Connection {
  platform::OwnedFd socket;  // blocking
  std::string remote;        // "192.0.2.1:443", "[2001:db8::1]:443"
};

// A connection to the first address that answers within `limit` (each address in turn).
[[nodiscard]] Result<Connection> ConnectTCP(const Context& ctx, const HostAddresses& addresses,
                                            std::chrono::milliseconds limit);

// Reads and writes on the socket give up after `limit`.
void SetIOTimeout(int socket, std::chrono::seconds limit);

// Whether `host` is a literal IPv4 or IPv6 address (no name to send in a handshake).
bool IsIPAddress(const std::string& host);

}  // namespace vxo::netclient
