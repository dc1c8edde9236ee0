// What the system itself costs per file, with nothing of the launcher's on the way: every
// file under ROOT opened by its full path, read whole into a large buffer and closed,
// on each number of threads given (the threads take the files in turn):
//   bench_file_floor ROOT [THREADS...]   (default: 1 4)
//   → per thread count: "threads <t> files <n> bytes <b> read <s> s <ms> ms/file
//      open <s> s <ms> ms/file cpu <s> s"
// ("open": the same files opened and closed only, not read.) On Windows the calls are
// CreateFileW, ReadFile and CloseHandle; on Linux open, read and close. Under Wine this is
// the floor that Wine sets for any program: bench/update_windows_vs_linux prints it
// beside the engine's full check.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cpu_time.h"

namespace {

constexpr size_t kBuffer = 1 << 20;

// Opens, (with `read`) reads whole, and closes one file; the bytes read, or -1.
#ifdef _WIN32
int64_t pass(const std::filesystem::path& path, char* buf, bool read) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  int64_t total = 0;
  for (DWORD got = 0; read && ::ReadFile(h, buf, kBuffer, &got, nullptr) && got > 0;) total += got;
  ::CloseHandle(h);
  return total;
}
#else
int64_t pass(const std::filesystem::path& path, char* buf, bool read) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int64_t total = 0;
  for (ssize_t got = 0; read && (got = ::read(fd, buf, kBuffer)) > 0;) total += got;
  ::close(fd);
  return total;
}
#endif

struct Pass {
  double seconds = 0;
  int64_t bytes = 0;
  bool ok = true;
};

Pass run(const std::vector<std::filesystem::path>& files, int threads, bool read) {
  std::atomic<size_t> next{0};
  std::atomic<int64_t> bytes{0};
  std::atomic<bool> ok{true};
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::unique_ptr<char[]> buf(new char[kBuffer]);
      for (size_t i; (i = next.fetch_add(1)) < files.size();) {
        int64_t n = pass(files[i], buf.get(), read);
        if (n < 0) ok = false;
        else bytes += n;
      }
    });
  }
  for (auto& t : pool) t.join();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bytes.load(), ok.load()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_file_floor ROOT [THREADS...]\n");
    return 2;
  }
#ifdef _WIN32
  // The root as the system gives it, in UTF-16.
  int wargc = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
  const std::filesystem::path root(wargv[1]);
#else
  const std::filesystem::path root(argv[1]);
#endif
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {1, 4};

  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no files under %s\n", argv[1]);
    return 1;
  }
  for (int threads : counts) {
    double cpu0 = CpuSeconds();
    Pass opened = run(files, threads, false);
    Pass read = run(files, threads, true);
    double cpu = CpuSeconds() - cpu0;
    if (!opened.ok || !read.ok) {
      std::fprintf(stderr, "a file under %s could not be opened\n", argv[1]);
      return 1;
    }
    const double n = static_cast<double>(files.size());
    std::printf("threads %d files %zu bytes %lld read %.3f s %.4f ms/file open %.3f s %.4f ms/file cpu %.2f s\n",
                threads, files.size(), static_cast<long long>(read.bytes), read.seconds, read.seconds / n * 1e3,
                opened.seconds, opened.seconds / n * 1e3, cpu);
  }
  return 0;
}
