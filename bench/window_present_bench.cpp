// Presenting one 1200×900 frame the way the window does after composing it: the
// conversion to BGRA into the shared surface memory, then the MIT-SHM put and the round
// trip that waits for the server. Once on an opaque 24-bit window of a bare Xvfb, once
// on a 32-bit ARGB window while a compositing manager runs (which then also repaints the
// screen on the server's side). The conversion alone is measured for reference.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only and read the
// medians (bench/window does).
//
// The benchmark uses the window's internal Surface (ui/window/linux/surface.h) on a plain
// xcb window of its own, so that it measures exactly the presentation step without the
// loop, the input handling and the pacing around it.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/fmt.h"
#include "ui/gfx/bgra.h"
#include "ui/gfx/image.h"
#include "ui/window/linux/surface.h"
#include "ui/window/linux/x11.h"
#include "window_bench_x.h"

namespace {

using namespace vxo;
using ui::gfx::Rect;
using ui::gfx::RGBA;

constexpr int kWidth = 1200, kHeight = 900;

enum class Kind { Opaque24, ArgbComposited };

// A frame with some structure in it (a gradient, a translucent band), premultiplied.
RGBA makeFrame() {
  RGBA f = RGBA::New(Rect::XYWH(0, 0, kWidth, kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t a = (y / 100) % 3 == 1 ? 200 : 255;
      auto premul = [a](int v) { return static_cast<uint8_t>(v * a / 255); };
      f.Set(x, y, {premul(x * 255 / kWidth), premul(y * 255 / kHeight), premul(128), a});
    }
  }
  return f;
}

// One X server with one mapped window of the frame's size and its surface; made once per
// kind and kept for every repetition.
struct Target {
  std::unique_ptr<bench::XServer> server;
  xcb_connection_t* c = nullptr;
  xcb_window_t win = 0;
  xcb_colormap_t colormap = 0;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 24;
  ui::window::Surface surface;
  std::string error;  // why the target could not be made

  ~Target() {
    if (!c) return;
    surface.Release();  // detaches the segment through the connection
    if (win) xcb_destroy_window(c, win);
    if (colormap) xcb_free_colormap(c, colormap);
    xcb_disconnect(c);
  }

  bool make(Kind kind) {
    server = bench::StartXOrExit({.compositor = kind == Kind::ArgbComposited});
    int screenNumber = 0;
    c = xcb_connect(server->Display().c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) return fail("cannot connect to " + server->Display());
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_visualid_t visual = screen->root_visual;
    depth = screen->root_depth;
    uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
    uint32_t values[4] = {0, 0, XCB_EVENT_MASK_STRUCTURE_NOTIFY, 0};
    if (kind == Kind::ArgbComposited) {
      visual = ui::window::x11::argbVisual(screen);
      if (!visual) return fail("the screen has no 32-bit visual");
      depth = 32;
      // A visual other than the parent's needs its own colormap (and a border pixel).
      colormap = xcb_generate_id(c);
      xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
      mask |= XCB_CW_COLORMAP;
      values[3] = colormap;
    }
    win = xcb_generate_id(c);
    if (auto* e =
            xcb_request_check(c, xcb_create_window_checked(c, depth, win, screen->root, 100, 100, kWidth, kHeight, 0,
                                                           XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values))) {
      std::free(e);
      win = 0;
      return fail("cannot create the window");
    }
    gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, win, 0, nullptr);
    xcb_map_window(c, win);
    xcb_flush(c);
    // Presenting to a window that is not viewable yet would cost the server nothing.
    for (;;) {
      xcb_generic_event_t* e = xcb_wait_for_event(c);
      if (!e) return fail("the connection broke while mapping the window");
      bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
      std::free(e);
      if (mapped) break;
    }
    if (auto r = surface.Resize(c, kWidth, kHeight); !r) return fail(r.error().Message());
    return true;
  }

  bool fail(std::string why) {
    error = std::move(why);
    return false;
  }
};

Target& targetFor(Kind kind) {
  static std::unique_ptr<Target> targets[2];
  auto& t = targets[static_cast<int>(kind)];
  if (!t) {
    t = std::make_unique<Target>();
    t->make(kind);
  }
  return *t;
}

void BM_Present(benchmark::State& state, Kind kind) {
  Target& t = targetFor(kind);
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  const RGBA frame = makeFrame();
  for (auto _ : state) {
    ui::gfx::ToBGRA(frame, t.surface.Pixels(), frame.Bounds);
    if (auto r = t.surface.Present(t.win, t.gc, t.depth); !r) {
      state.SkipWithError(r.error().Message().c_str());
      return;
    }
  }
  state.SetLabel(Sprintf("depth %d, %s", t.depth, t.surface.Shared() ? "shared memory" : "plain put"));
}
// Real time: most of a present is spent in the server, outside this process.
BENCHMARK_CAPTURE(BM_Present, opaque_24bit, Kind::Opaque24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, argb_composited, Kind::ArgbComposited)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToBGRA(benchmark::State& state) {
  const RGBA frame = makeFrame();
  std::vector<uint8_t> out(frame.Pix.size());
  for (auto _ : state) {
    ui::gfx::ToBGRA(frame, out.data(), frame.Bounds);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ToBGRA)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
