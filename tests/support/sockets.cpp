/*
 * Makes TCP sockets that started programs do not inherit; NewTCPSocket starts Winsock first, since
 * no socket can be made before.
 */
#include "support/sockets.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace vxo::testing {

void StartSockets() {
#ifdef _WIN32
  // A static's initialiser runs once, even when several threads arrive together.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
}

Socket NewTCPSocket(int family) {
  StartSockets();
#ifdef _WIN32
  return ::WSASocketW(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
  return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

void SetNonBlocking(Socket s) {
#ifdef _WIN32
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
#else
  ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
}

}  // namespace vxo::testing
