// How the window's repaint timer behaves, on a private Xvfb:
//   idle:  a scene that wants no ticks and has no effects, watched for 10 s: how often
//          the loop wakes (timer ticks and renders) and the share of one core the whole
//          process uses meanwhile;
//   paced: a scene that asks for 16 ms ticks but whose effects take 10 ms to paint,
//          watched for 3 s: the mean interval between ticks (the window keeps painting
//          under about a quarter of the interface thread, so about four times the cost
//          of a paint).
// Each phase starts measuring only after the first frame and a short settling time, so
// that loading the fonts and the first full render do not count.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/window/testing/test_scene.h"
#include "ui/window/window.h"
#include "window_bench_x.h"

namespace {

using namespace vxo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::window::Window;
using ui::window::testing::TestScene;

constexpr auto kSettle = 1s;
constexpr auto kIdleSpan = 10s;
constexpr auto kPacedSpan = 3s;
constexpr auto kWish = 16ms;
constexpr auto kPaint = 10ms;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

void burn(Clock::duration d) {
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {
  }
}

// An effects-only frame re-renders only the effect layer (the composer keeps the static
// layers until they change), so the paint cost is burnt there; every tick is noted.
class CostlyEffects : public TestScene {
 public:
  void RenderEffects(ui::gfx::Canvas& device, double scale) override {
    burn(kPaint);
    TestScene::RenderEffects(device, scale);
  }
  ui::window::TickResult TickParts() override {
    {
      std::lock_guard lock(tickMu_);
      ticks_.push_back(Clock::now());
    }
    return TestScene::TickParts();
  }
  std::vector<Clock::time_point> TickTimes() const {
    std::lock_guard lock(tickMu_);
    return ticks_;
  }

 private:
  mutable std::mutex tickMu_;
  std::vector<Clock::time_point> ticks_;
};

// Runs the window's loop on this thread while `watch` runs on another, from the first
// frame on plus a settling time; the window is closed after `watch`. False, with the
// reason printed, when the window cannot be made, shows nothing or fails.
template <class Watch>
bool runWindow(TestScene& scene, Watch watch) {
  auto made = Window::New("pacing", "", scene, 800, 600);
  if (!made) {
    std::fprintf(stderr, "error: %s\n", made.error().Message().c_str());
    return false;
  }
  Window& w = **made;
  bool shown = true;
  std::thread watcher([&] {
    shown = scene.WaitForRenders(1, 10s);
    if (shown) {
      std::this_thread::sleep_for(kSettle);
      watch();
    }
    w.Close();
  });
  auto ran = w.Run();
  watcher.join();
  if (!ran) {
    std::fprintf(stderr, "error: %s\n", ran.error().Message().c_str());
    return false;
  }
  if (!shown) std::fprintf(stderr, "error: the window showed no frame within 10 s\n");
  return shown;
}

bool idle() {
  TestScene scene;
  scene.wish = 0ns;
  scene.effects = false;
  return runWindow(scene, [&] {
    const int ticks0 = scene.Ticks(), renders0 = scene.Renders();
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kIdleSpan);
    const double span = seconds(Clock::now() - t0);
    const double cpu = cpuSeconds() - cpu0;
    const int ticks = scene.Ticks() - ticks0, renders = scene.Renders() - renders0;
    std::printf("idle: %d ticks in %.1f s (%.1f per second), cpu %.2f%% of one core\n", ticks, span, ticks / span,
                100 * cpu / span);
    std::printf("  (%d renders besides; %.1f wakes per second in all)\n", renders, (ticks + renders) / span);
  });
}

bool paced() {
  CostlyEffects scene;
  scene.wish = kWish;
  scene.effects = true;
  Clock::time_point from, to;
  double cpu = 0;
  bool ran = runWindow(scene, [&] {
    const double cpu0 = cpuSeconds();
    from = Clock::now();
    std::this_thread::sleep_for(kPacedSpan);
    to = Clock::now();
    cpu = cpuSeconds() - cpu0;
  });
  if (!ran) return false;
  std::vector<Clock::time_point> all = scene.TickTimes(), ticks;
  std::copy_if(all.begin(), all.end(), std::back_inserter(ticks),
               [&](Clock::time_point t) { return t >= from && t <= to; });
  if (ticks.size() < 2) {
    std::fprintf(stderr, "error: %zu ticks in %.1f s\n", ticks.size(), seconds(to - from));
    return false;
  }
  std::vector<double> gaps;
  for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(1000 * seconds(ticks[i] - ticks[i - 1]));
  const double mean = 1000 * seconds(ticks.back() - ticks.front()) / static_cast<double>(gaps.size());
  const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
  std::printf("paced: %lld ms wish, %lld ms paint -> mean tick interval %.1f ms\n",
              static_cast<long long>(kWish.count()), static_cast<long long>(kPaint.count()), mean);
  // The window spaces ticks by four times what a paint took on the wall clock; the
  // processor time per tick shows how much of that was work (the rest was waiting for
  // a core or for the X server).
  std::printf("  (%zu intervals in %.1f s, shortest %.1f ms, longest %.1f ms; cpu %.1f ms per tick)\n", gaps.size(),
              seconds(to - from), *lo, *hi, 1000 * cpu / static_cast<double>(ticks.size()));
  return true;
}

}  // namespace

int main() {
  auto server = bench::StartXOrExit();
  server->Export();
  return idle() && paced() ? 0 : 1;
}
