// vxostrel-devserver: a local HTTPS server for operators and demos. It serves a
// folder written by vxostrel-publish, with a throw-away certificate authority whose
// certificate it writes for the launcher to trust (SSL_CERT_FILE=<file>).
//   vxostrel-devserver --root DIR --ca-out FILE [--port N]
// Listens on 127.0.0.1 only; runs until interrupted.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/https_server.h"
#include "support/test_ca.h"

namespace {

int usage(const char* why) {
  if (why) std::fprintf(stderr, "vxostrel-devserver: %s\n", why);
  std::fprintf(why ? stderr : stdout,
               "usage: vxostrel-devserver --root DIR --ca-out FILE\n"
               "Serves DIR (as written by vxostrel-publish) at https://127.0.0.1:<port>/ and writes the\n"
               "certificate of its throw-away authority to FILE; start the launcher with\n"
               "SSL_CERT_FILE=FILE so that it trusts the server. Stops on Ctrl+C.\n");
  return why ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, caOut;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(nullptr);
    if (i + 1 >= argc) return usage(("missing value after " + a).c_str());
    if (a == "--root") {
      root = argv[++i];
    } else if (a == "--ca-out") {
      caOut = argv[++i];
    } else {
      return usage(("unknown option " + a).c_str());
    }
  }
  if (root.empty() || caOut.empty()) return usage("--root and --ca-out are required");
  if (!std::filesystem::is_directory(root)) return usage(("not a folder: " + root).c_str());

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // taken below, after the server threads inherit the mask
  signal(SIGPIPE, SIG_IGN);

  vxo::testing::TestCA ca("VXOstrel Development CA");
  vxo::testing::WritePem(std::filesystem::absolute(caOut).string(), ca.CertPem());
  vxo::testing::HttpsServer server(ca.Issue({"127.0.0.1", "localhost"}));
  server.ServeDir("/", std::filesystem::absolute(root).string() + "/");
  std::printf("serving %s at %s (trust %s)\n", root.c_str(), server.URL("/").c_str(), caOut.c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
