/*
 * Binds to port 0, so that the system picks a free port, reads the number back and closes the
 * socket to release it.
 */
#include "support/ports.h"

#include "support/sockets.h"

namespace vxo::testing {

int FreePort() {
  Socket s = NewTCPSocket();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  CloseSocket(s);
  return port;
}

}  // namespace vxo::testing
