// The sockets of a test TLS server's open connections, so that stopping the server can
// end them at once instead of waiting for idle keep-alive connections to time out.
#pragma once

#include <openssl/ssl.h>

#include <mutex>
#include <set>

namespace vxo::testing {

class LiveSockets {
 public:
  LiveSockets() = default;
  LiveSockets(const LiveSockets&) = delete;
  LiveSockets& operator=(const LiveSockets&) = delete;

  // Tracks every connection made through `ctx` from its handshake until its SSL object
  // is freed (which the server does before it closes the socket). Must outlive them.
  bool Attach(SSL_CTX& ctx);
  // Shuts down every tracked socket, now and for connections that start later.
  void ShutdownAll();

 private:
  static void OnInfo(const SSL* ssl, int where, int ret);
  static void OnFree(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int idx, long argl, void* argp);
  void Add(int fd);
  void Remove(int fd);

  std::mutex mu_;
  std::multiset<int> fds_;
  bool closed_ = false;
};

}  // namespace vxo::testing
