// A plain-TCP HTTP proxy on 127.0.0.1 for network tests: it opens CONNECT tunnels and
// relays bytes both ways, refuses every other method, and records the tunnels asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vxo::testing {

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();  // closes the listening socket and every live tunnel
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>"
  std::string URL() const;

  // CONNECT requests so far (whether or not the target answered).
  int Connects() const;
  // The "host:port" of each CONNECT request, in arrival order.
  std::vector<std::string> Targets() const;

  // Header lines ("Date: ...") that the answer to CONNECT carries from now on, as a
  // proxy's own headers that must not be taken for the server's.
  void SetAnswerHeaders(std::vector<std::string> lines);
  // Every tunnel open now goes dead without telling the client, like a middlebox that
  // dropped its state: nothing more is relayed, the server side is closed, and the
  // next bytes the client sends are answered with a reset. Later tunnels work.
  void ForgetTunnels();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vxo::testing
