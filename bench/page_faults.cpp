// What this machine charges for memory a program touches the first time: 23 MB (what
// the window's frame buffers take at scale 1) written once in ordinary 4 KB pages, and
// in 2 MB huge pages where the system offers them; medians of 5 runs. bench/windowed
// prints it beside the start-up time, which pays the first of these.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kBytes = size_t{23} << 20;
constexpr size_t kHuge = size_t{2} << 20;

void touch(volatile char* p, size_t n) {
  for (size_t i = 0; i < n; i += 64) p[i] = 1;
}

double firstTouchMs(bool huge) {
  char* p = nullptr;
  const size_t n = (kBytes + kHuge - 1) / kHuge * kHuge;
  if (posix_memalign(reinterpret_cast<void**>(&p), kHuge, n) != 0) return -1;
  if (huge) (void)madvise(p, n, MADV_HUGEPAGE);
  const auto t0 = std::chrono::steady_clock::now();
  touch(p, kBytes);
  const auto t1 = std::chrono::steady_clock::now();
  std::free(p);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(bool huge) {
  std::vector<double> v;
  for (int i = 0; i < 5; ++i) v.push_back(firstTouchMs(huge));
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::printf("  first touch of 23 MB: %.1f ms in 4 KB pages, %.1f ms in huge pages\n", median(false), median(true));
}
