// What the system's sockets themselves deliver on one connection, with nothing of the
// launcher's on the way: one GET of PATH from the HTTPS server at 127.0.0.1:PORT
// (bench_download_server, which speaks only HTTPS), the answer received whole into a
// 256 KB buffer with no parsing:
//   bench_socket_floor PORT PATH raw|tls|tls-ahead
//   → "bytes <b> in <s> s, <MB/s> MB/s, cpu <s> s"
// raw: after the handshake and the request, the encrypted stream is taken with plain
// recv() calls and never decrypted (the sockets alone); tls: the same through SSL_read
// (the sockets and OpenSSL's decryption: each record of at most 16 KB taken with two
// recv() calls, its header and its body, as libcurl takes them); tls-ahead: the same with
// OpenSSL reading ahead into a 256 KB buffer (many records a call). On Windows the calls are Winsock's; under Wine
// this is the floor Wine's socket path sets for any program. bench/update_windows_vs_linux
// runs it beside bench_curl_get.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
#endif

#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cpu_time.h"

namespace {

constexpr int kBuffer = 256 * 1024;

void closeSocket(Socket s) {
#ifdef _WIN32
  ::closesocket(s);
#else
  ::close(s);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 4 ? argv[3] : "";
  if (mode != "raw" && mode != "tls" && mode != "tls-ahead") {
    std::fprintf(stderr, "usage: bench_socket_floor PORT PATH raw|tls|tls-ahead\n");
    return 2;
  }
  const bool raw = mode == "raw";
#ifdef _WIN32
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
#endif
  Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::fprintf(stderr, "cannot connect to 127.0.0.1:%s\n", argv[1]);
    return 1;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  if (mode == "tls-ahead") {
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, kBuffer);
  }
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, static_cast<int>(s));
  if (SSL_connect(ssl) != 1) {
    std::fprintf(stderr, "TLS handshake failed\n");
    return 1;
  }
  const std::string request = std::string("GET ") + argv[2] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

  std::unique_ptr<char[]> buf(new char[kBuffer]);
  const double cpu0 = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (SSL_write(ssl, request.data(), static_cast<int>(request.size())) <= 0) {
    std::fprintf(stderr, "sending the request failed\n");
    return 1;
  }
  long long total = 0;
  for (;;) {
    const int n = raw ? static_cast<int>(::recv(s, buf.get(), kBuffer, 0)) : SSL_read(ssl, buf.get(), kBuffer);
    if (n <= 0) break;  // the server closes the connection after the answer
    total += n;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu0;
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  closeSocket(s);
  std::printf("bytes %lld in %.3f s, %.1f MB/s, cpu %.2f s\n", total, secs, static_cast<double>(total) / secs / 1e6, cpu);
  return total > 0 ? 0 : 1;
}
