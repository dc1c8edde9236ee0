// One GET through libcurl's easy interface (the library the launcher uses, on each
// system), the body counted and dropped, in a minimal program:
//   bench_curl_get URL [BUFFER_BYTES]   (CURLOPT_BUFFERSIZE; default: curl's own)
//   → "bytes <b> in <s> s, <MB/s> MB/s, cpu <s> s"
// The peer is not verified (the server is bench_download_server on 127.0.0.1). Beside
// bench_socket_floor it tells whether a slow download is the system's sockets or the client.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cpu_time.h"

namespace {

size_t onBody(char*, size_t size, size_t count, void* total) {
  *static_cast<long long*>(total) += static_cast<long long>(size * count);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_curl_get URL [BUFFER_BYTES]\n");
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  long long total = 0;
  curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));  // as the launcher asks
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
  if (argc == 3) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, std::atol(argv[2]));
  const double cpu0 = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(easy);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu0;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  if (code != CURLE_OK || status != 200) {
    std::fprintf(stderr, "GET %s failed: %s, status %ld\n", argv[1], curl_easy_strerror(code), status);
    return 1;
  }
  std::printf("bytes %lld in %.3f s, %.1f MB/s, cpu %.2f s\n", total, secs, static_cast<double>(total) / secs / 1e6, cpu);
  return 0;
}
