// The few socket calls the test servers make, on both systems: Winsock on Windows
// (started on first use), the BSD calls on Linux.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vxo::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
inline constexpr int kNoSignal = 0;  // Winsock raises no signal for a closed peer
inline constexpr int kShutWrite = SD_SEND, kShutBoth = SD_BOTH;
inline int PollSockets(pollfd* fds, unsigned long n, int ms) { return WSAPoll(fds, n, ms); }
inline void CloseSocket(Socket s) { ::closesocket(s); }
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
inline constexpr int kNoSignal = MSG_NOSIGNAL;
inline constexpr int kShutWrite = SHUT_WR, kShutBoth = SHUT_RDWR;
inline int PollSockets(pollfd* fds, unsigned long n, int ms) { return ::poll(fds, n, ms); }
inline void CloseSocket(Socket s) { ::close(s); }
#endif

// Starts Winsock once for the process (nothing to do on Linux).
void StartSockets();

// A TCP socket; on Linux not inherited by programs the test starts.
Socket NewTCPSocket(int family = AF_INET);

// Makes connect, send and receive on `s` return at once.
void SetNonBlocking(Socket s);

}  // namespace vxo::testing
