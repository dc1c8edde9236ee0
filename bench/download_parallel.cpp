// Downloads every URL at once, each on its own thread through one shared Client, into a
// sink that only counts bytes, and prints the rate:
//   bench_download_parallel CA_FILE URL...   → "<bytes> bytes in <s> s: <MB/s> MB/s"
// CA_FILE is trusted as the compiled-in bundle. bench/download_vs_curl runs it beside curl.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/logger.h"
#include "netclient/fetch.h"
#include "netclient/netclient.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_download_parallel CA_FILE URL...\n");
    return 2;
  }
  std::ifstream caFile(argv[1], std::ios::binary);
  if (!caFile) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream ca;
  ca << caFile.rdbuf();

  vxo::netclient::Settings settings;
  settings.userAgent = "VXOstrel-bench";
  settings.log = vxo::logging::Logger::Discard();
  settings.bundlePem = ca.str();
  settings.systemProxy = vxo::netclient::SystemProxy{};
  auto client = vxo::netclient::Client::New(std::move(settings));

  std::vector<std::string> urls(argv + 2, argv + argc);
  std::vector<std::optional<vxo::Error>> errors(urls.size());
  std::atomic<uint64_t> total{0};

  auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < urls.size(); ++i) {
      threads.emplace_back([&, i] {
        uint64_t bytes = 0;
        auto sink = [&bytes](std::string_view chunk) -> vxo::Result<void> {
          bytes += chunk.size();
          return {};
        };
        auto done = vxo::netclient::Download(*client, vxo::Context::Background(), urls[i], sink);
        total += bytes;
        if (!done) errors[i] = done.error();
      });
    }
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int failed = 0;
  for (size_t i = 0; i < urls.size(); ++i) {
    if (errors[i]) {
      std::fprintf(stderr, "%s: %s\n", urls[i].c_str(), errors[i]->Message().c_str());
      failed = 1;
    }
  }
  if (failed) return 1;
  uint64_t bytes = total.load();
  std::printf("%ju bytes in %.3f s: %.1f MB/s\n", static_cast<uintmax_t>(bytes), s, bytes / s / 1e6);
  return 0;
}
