// The floor of a program's start under Wine with no window at all: a console program that
// prints the wall clock and the time since its process was created, then ends.
//   bench_console_hello → "hello <unix ms> sinceStart=0ms sinceCreation=<ms>ms"
// bench/windowed_windows prints it beside the launcher's start and bench_layered_floor's,
// to tell Wine's loader from Wine's window.
#include <windows.h>

#include <chrono>
#include <cstdio>

int main() {
  FILETIME created, exited, kernel, user, now;
  long long since = -1;
  if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    ::GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& f) { return (static_cast<long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    since = (ticks(now) - ticks(created)) / 10000;
  }
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::printf("hello %lld sinceStart=0ms sinceCreation=%lldms\n", ms, since);
  return 0;
}
