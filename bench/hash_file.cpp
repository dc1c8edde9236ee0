// Hashes one file with the launcher's SHA-512 and prints the rate:
//   bench_hash_file FILE [REPEATS]   → "<bytes> bytes in <s> s: <MB/s> MB/s"
// bench/hash_vs_openssl runs it beside OpenSSL's own speed test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/context.h"
#include "hashutil/hashutil.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_hash_file FILE [REPEATS]\n");
    return 2;
  }
  int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  auto size = std::filesystem::file_size(argv[1]);
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto digest = vxo::hashutil::File(vxo::Context::Background(), argv[1]);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!digest) {
      std::fprintf(stderr, "%s\n", digest.error().Message().c_str());
      return 1;
    }
    if (s < best) best = s;
  }
  std::printf("%ju bytes in %.3f s: %.1f MB/s\n", static_cast<uintmax_t>(size), best, size / best / 1e6);
  return 0;
}
