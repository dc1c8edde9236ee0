// The installing process of the self-update crash test: puts the build served at URL in
// place of the executable at PATH, and is killed from outside at a random moment.
//   selfupdate_crash_child PATH CAFILE URL SIZE SHA512
// Writes "working" to stderr just before the install starts (so that the test can aim
// its kills at the install rather than at start-up), prints the ".old" path on success,
// and exits 0 on success, 1 on failure.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "netclient/netclient.h"
#include "selfupdate/selfupdate.h"

int main(int argc, char** argv) {
  using namespace vxo;
  using namespace std::chrono_literals;
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s PATH CAFILE URL SIZE SHA512\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream ca;
  ca << in.rdbuf();
  if (ca.str().empty()) {
    std::fprintf(stderr, "bad CA file\n");
    return 2;
  }

  netclient::Settings s;
  s.userAgent = "VXOstrelLauncher/test";
  s.log = logging::Logger::Discard();
  s.bundlePem = ca.str();
  s.systemProxy = netclient::SystemProxy{};
  s.timing.retryDelays = {10ms};
  auto client = netclient::Client::New(std::move(s));

  const int64_t size = std::stoll(argv[4]);
  selfupdate::Target target{.Version = "B",
                            .File = {.Path = "vxostrel-launcher",
                                     .Size = size,
                                     .Hashes = {vxo::manifest::ParseDigest(argv[5]).value()},
                                     .Sources = {{.URL = argv[3], .Size = size}}}};
  std::fputs("working\n", stderr);
  std::fflush(stderr);  // the C runtime buffers stderr when it is a file (Windows)
  auto old = selfupdate::Install(Context::Background(), *client, argv[1], target);
  if (!old) {
    std::fprintf(stderr, "%s\n", old.error().Message().c_str());
    return 1;
  }
  std::printf("%s\n", old->c_str());
  std::fflush(stdout);
  return 0;
}
