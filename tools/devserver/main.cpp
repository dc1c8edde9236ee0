// vxostrel-devserver: a local HTTPS server for operators and demos. It serves a
// folder written by vxostrel-publish, answers the launcher's sign-in token request from
// an accounts file and keeps the logs that launchers upload, with a throw-away
// certificate authority whose certificate it writes for the launcher to trust
// (SSL_CERT_FILE=<file>).
//   vxostrel-devserver --root DIR --ca-out FILE [--port N] [--accounts FILE] [--uploads DIR]
// Listens on 127.0.0.1 only (on port N, or a free one); runs until interrupted.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "options.h"
#include "service.h"
#include "support/https_server.h"
#include "support/test_ca.h"

namespace {

int usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "vxostrel-devserver: %s\n", why.c_str());
  std::fprintf(why.empty() ? stdout : stderr,
               "usage: vxostrel-devserver --root DIR --ca-out FILE [--port N] [--accounts FILE]\n"
               "                          [--uploads DIR] [--game-ip ADDR] [--download-link URL]\n"
               "Serves DIR (as written by vxostrel-publish) at https://127.0.0.1:<port>/ (port N, or a\n"
               "free one when N is 0 or not given) and writes the certificate of its throw-away\n"
               "authority to FILE; start the launcher with SSL_CERT_FILE=FILE so that it trusts the\n"
               "server. With --accounts it answers sign-ins at /login (lines \"name password\n"
               "[code]\"); launchers' logs sent to /logs/upload are kept in the uploads folder\n"
               "(default DIR-uploads). Stops on Ctrl+C.\n");
  return why.empty() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vxo::devserver;
  auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return usage(options.error().Message());
  if (options->help) return usage("");

  Services services;
  if (!options->accounts.empty()) {
    auto accounts = Accounts::Load(options->accounts);
    if (!accounts) return usage(accounts.error().Message());
    services.accounts = std::make_shared<const Accounts>(std::move(*accounts));
  }
  auto logs = LogStore::Open(options->uploads);
  if (!logs) return usage(logs.error().Message());
  services.logs = std::move(*logs);
  services.login.serverIP = options->gameIP;

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // taken below, after the server threads inherit the mask
  signal(SIGPIPE, SIG_IGN);

  vxo::testing::TestCA ca("VXOstrel Development CA");
  vxo::testing::WritePem(std::filesystem::absolute(options->caOut).string(), ca.CertPem());
  std::unique_ptr<vxo::testing::HttpsServer> listening;
  try {
    listening = std::make_unique<vxo::testing::HttpsServer>(ca.Issue({"127.0.0.1", "localhost"}),
                                                            BodyLimit(services.maxLogBytes), options->port);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "vxostrel-devserver: %s\n", e.what());
    return 1;
  }
  vxo::testing::HttpsServer& server = *listening;
  services.login.downloadLink = options->downloadLink.empty() ? server.URL("/") : options->downloadLink;
  server.ServeDir("/", std::filesystem::absolute(options->root).string() + "/");
  Mount(server, services, [mu = std::make_shared<std::mutex>()](const std::string& line) {
    std::lock_guard lock(*mu);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  std::printf("%s\n", Banner(*options, server, services).c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
