// Process start to the first frame on the screen: the program starts a private Xvfb,
// then ten times starts itself as a child that opens a window with the test scene, and
// measures from just before posix_spawn to the moment the child says its first frame
// was presented. The child learns that from a closure posted during its first render:
// the window runs posted closures only after the paint in progress has been presented.
//   bench_window_start            the measurement
//   bench_window_start --child    one child (prints "first-frame <CLOCK_MONOTONIC ns>")
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ui/window/testing/test_scene.h"
#include "ui/window/window.h"
#include "window_bench_x.h"

extern char** environ;

namespace {

using namespace vxo;
using ui::window::Window;
using ui::window::testing::TestScene;

constexpr int kRuns = 10;
constexpr int kChildLimitMs = 10000;

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int child() {
  TestScene scene;
  Window* window = nullptr;
  bool posted = false;
  scene.onRender = [&] {
    if (posted) return;
    posted = true;
    window->Post([&] {
      std::printf("first-frame %lld\n", static_cast<long long>(monotonicNs()));
      std::fflush(stdout);
      window->Close();
    });
  };
  auto made = Window::New("start", "", scene, 800, 600);
  if (!made) {
    std::fprintf(stderr, "child: %s\n", made.error().Message().c_str());
    return 1;
  }
  window = made->get();
  if (auto ran = window->Run(); !ran) {
    std::fprintf(stderr, "child: %s\n", ran.error().Message().c_str());
    return 1;
  }
  return 0;
}

struct Sample {
  double ms = 0;     // spawn to the first frame
  double cpuMs = 0;  // the child's processor time, user and system, to its exit
  long faults = 0;   // the child's page faults (first touches of memory)
};

double millis(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// One child run, or nothing (the reason printed).
std::optional<Sample> measureOnce(const std::string& self) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "error: pipe: %s\n", std::strerror(errno));
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);  // dup2 clears close-on-exec
  std::string arg = "--child";
  char* argv[] = {const_cast<char*>(self.c_str()), arg.data(), nullptr};
  pid_t pid = -1;
  const int64_t start = monotonicNs();
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    std::fprintf(stderr, "error: spawn %s: %s\n", self.c_str(), std::strerror(spawned));
    return std::nullopt;
  }

  std::string text;
  const int64_t deadline = start + int64_t{kChildLimitMs} * 1000000;
  while (text.find('\n') == std::string::npos) {
    const int64_t left = (deadline - monotonicNs()) / 1000000;
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[128];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  long long shown = 0;
  const bool reported = std::sscanf(text.c_str(), "first-frame %lld", &shown) == 1;
  if (!reported) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!reported) {
    std::fprintf(stderr, "error: the child reported no frame within %d ms\n", kChildLimitMs);
    return std::nullopt;
  }
  return Sample{.ms = static_cast<double>(shown - start) / 1e6,
                .cpuMs = millis(usage.ru_utime) + millis(usage.ru_stime),
                .faults = usage.ru_minflt + usage.ru_majflt};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// This machine's price of a fresh page: the first write to each page of 20 MB of new
// memory, in microseconds per page (the floor under every new image a process makes).
double firstTouchMicrosPerPage() {
  constexpr size_t kBytes = 20u << 20, kPage = 4096;
  void* mem = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return 0;
  const int64_t start = monotonicNs();
  for (size_t off = 0; off < kBytes; off += kPage) static_cast<volatile char*>(mem)[off] = 1;
  const int64_t took = monotonicNs() - start;
  ::munmap(mem, kBytes);
  return static_cast<double>(took) / 1000.0 / static_cast<double>(kBytes / kPage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return child();

  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "error: /proc/self/exe: %s\n", std::strerror(errno));
    return 1;
  }
  self[n] = '\0';
  auto server = bench::StartXOrExit();
  server->Export();

  std::vector<double> ms, cpu, faults;
  for (int i = 0; i < kRuns; ++i) {
    auto one = measureOnce(self);
    if (!one) return 1;
    ms.push_back(one->ms);
    cpu.push_back(one->cpuMs);
    faults.push_back(static_cast<double>(one->faults));
  }
  std::printf("start to first frame: median %.1f ms, worst %.1f ms (%d runs)\n", median(ms),
              *std::max_element(ms.begin(), ms.end()), kRuns);
  std::printf("  (runs:");
  for (double v : ms) std::printf(" %.1f", v);
  // What a child costs the processor, whatever the load of the machine: a wall time far
  // above it means the child waited for a core or for the X server.
  std::printf(" ms; a child's cpu median %.1f ms, page faults median %.0f)\n", median(cpu), median(faults));
  const double perPage = firstTouchMicrosPerPage();
  std::printf("  this machine: a fresh page costs %.1f us, so the child's page faults alone take %.0f ms\n", perPage,
              perPage * median(faults) / 1000.0);
  return 0;
}
