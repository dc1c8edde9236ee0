// A local HTTPS server for side-by-side download benchmarks:
//   bench_download_server CA_FILE DIR
// Makes a throw-away CA and a certificate for 127.0.0.1, writes the CA's PEM to CA_FILE,
// serves DIR under "/files/", prints its port on one line and runs until stdin closes
// or SIGTERM. bench/download_vs_curl runs it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/https_server.h"
#include "support/test_ca.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_download_server CA_FILE DIR\n");
    return 2;
  }
  // SIGTERM and SIGINT wait in the mask until the loop below takes them, so the server
  // object is destroyed normally; the threads it starts inherit the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vxo::testing::TestCA ca("VXOstrel Bench CA");
  // Absolute: WritePem creates the parent folder, which a bare file name lacks.
  vxo::testing::WritePem(std::filesystem::absolute(argv[1]).string(), ca.CertPem());
  vxo::testing::HttpsServer server(ca.Issue({"127.0.0.1"}));
  std::string dir = argv[2];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  server.ServeDir("/files/", dir);
  std::printf("%d\n", server.port());
  std::fflush(stdout);

  // Until stdin reaches its end (or fails) or a stop signal is pending.
  for (;;) {
    struct timespec tick = {0, 200'000'000};
    if (sigtimedwait(&stop, nullptr, &tick) >= 0) break;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) {
      char buf[256];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  return 0;
}
