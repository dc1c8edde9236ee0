#include "ui/window/frame_loop.h"

#include "guard/guard.h"
#include "guard/stack.h"
#include "ui/gfx/bgra.h"
#include "ui/window/scale.h"

namespace vxo::ui::window {
namespace {

std::mutex hooksMu;
PanicHook panicHook;
LayeredFailureHook layeredFailureHook;

template <class Hook>
Hook hookCopy(const Hook& h) {
  std::lock_guard lock(hooksMu);
  return h;
}

int orDefault(int length, int fallback) { return length < 1 ? fallback : length; }

}  // namespace

void SetOnPanic(PanicHook hook) {
  std::lock_guard lock(hooksMu);
  panicHook = std::move(hook);
}

void SetOnLayeredFailure(LayeredFailureHook hook) {
  std::lock_guard lock(hooksMu);
  layeredFailureHook = std::move(hook);
}

void RunGuarded(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    std::string value = guard::CurrentExceptionText();
    std::string stack = guard::Symbolize(guard::ThrownFrames());
    if (auto hook = hookCopy(panicHook)) hook(value, stack);
  }
}

FrameLoop::FrameLoop(Scene& scene, int logicalWidth, int logicalHeight, NativeWindow& native)
    : scene_(scene),
      native_(native),
      sceneWidth_(orDefault(logicalWidth, kDefaultWidth)),
      sceneHeight_(orDefault(logicalHeight, kDefaultHeight)),
      composer_(sceneWidth_, sceneHeight_) {}

// --- Sizing and lifecycle -------------------------------------------------------------

Result<void> FrameLoop::Rescale(int dpi, const gfx::Rect& workArea) {
  dpi_ = dpi;
  scale_ = computeScale(dpi, workArea, sceneWidth_, sceneHeight_);
  width_ = deviceLength(sceneWidth_, scale_);
  height_ = deviceLength(sceneHeight_, scale_);
  if (auto r = native_.ResizeSurface(width_, height_); !r) {
    return Fail(Errorf("window: creating the drawing surface: %w", r.error()));
  }
  frame_ = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, width_, height_));
  presentAll_ = true;
  return {};
}

void FrameLoop::Start() {
  Redraw();
  armTimer(kIdleInterval);
}

void FrameLoop::Post(std::function<void()> fn) {
  if (closed_) return;
  {
    std::lock_guard lock(dispatchMu_);
    dispatch_.push_back(std::move(fn));
  }
  native_.Wake();
}

void FrameLoop::Redraw() {
  composer_.Invalidate();
  if (redrawSent_) return;
  redrawSent_ = true;
  redrawQueued_ = true;
  native_.Wake();
}

void FrameLoop::Close() {
  if (closed_.exchange(true)) return;
  native_.Wake();
}

void FrameLoop::Stop() {
  closed_ = true;
  armTimer(milliseconds(0));
}

// --- Events of the system's window ----------------------------------------------------

void FrameLoop::Woken() {
  if (closed_) return;
  runDispatch();
  if (redrawQueued_) RunGuarded([&] { redrawMessage(); });
}

void FrameLoop::Tick() {
  if (closed_) return;
  RunGuarded([&] { tick(); });
}

void FrameLoop::Minimized() {
  minimized_ = true;
  armTimer(kIdleInterval);
}

void FrameLoop::Restored() {
  if (!minimized_) return;
  minimized_ = false;
  composer_.Invalidate();
  presentAll_ = true;
  paint();
  armTimer(wanted());
}

void FrameLoop::DPIChanged(int dpi, const gfx::Rect& workArea) {
  if (dpi == dpi_) return;
  composer_.Invalidate();
  // A failed rebuild leaves the window unpainted until the next one succeeds.
  if (Rescale(dpi, workArea)) paint();
}

void FrameLoop::DisplayChanged(int dpi, const gfx::Rect& workArea) {
  if (dpi == dpi_ && computeScale(dpi, workArea, sceneWidth_, sceneHeight_) == scale_) return;
  composer_.Invalidate();
  if (Rescale(dpi, workArea)) paint();
}

void FrameLoop::runDispatch() {
  std::vector<std::function<void()>> queue;
  {
    std::lock_guard lock(dispatchMu_);
    queue.swap(dispatch_);
  }
  for (auto& fn : queue) RunGuarded(fn);
}

void FrameLoop::redrawMessage() {
  redrawQueued_ = false;
  if (!redrawSent_) return;
  if (!animating()) paint();
  if (!minimized_) armTimer(wanted());
}

void FrameLoop::tick() {
  if (minimized_) {
    armTimer(kIdleInterval);
    return;
  }
  bool due = redrawSent_;
  if (auto* split = dynamic_cast<SplitTicker*>(&scene_)) {
    TickResult r = split->TickParts();
    if (r.rest) composer_.Invalidate();
    due = due || r.effects || r.rest;
  } else if (auto* ticker = dynamic_cast<Ticker*>(&scene_)) {
    if (ticker->Tick()) {
      composer_.Invalidate();
      due = true;
    }
  }
  if (due) rebuildShare_ = smoothShare(rebuildShare_, paint());
  armTimer(wanted());
}

// --- Painting and pacing --------------------------------------------------------------

bool FrameLoop::paint() {
  redrawSent_ = false;
  uint8_t* pixels = native_.Pixels();
  if (!pixels || minimized_) return false;
  const Clock::time_point start = Clock::now();
  bool rebuilt = true;
  struct Cost {
    FrameLoop& loop;
    Clock::time_point start;
    bool& rebuilt;
    ~Cost() { loop.notePaintCost(start, rebuilt); }
  } cost{*this, start, rebuilt};
  // Only what changed goes to the display: a new status text is a few thousand pixels,
  // not the whole window, for this process, the display server and the compositor.
  gfx::Rect changed = frame_.Bounds;
  if (auto* parts = dynamic_cast<gfx::Parts*>(&scene_)) {
    rebuilt = composer_.Compose(*parts, frame_, scale_);
    changed = composer_.LastChanged();
  } else {
    if (canvas_.Width() != sceneWidth_ || canvas_.Height() != sceneHeight_) {
      canvas_ = gfx::NewCanvas(sceneWidth_, sceneHeight_);
    }
    canvas_.Clear();
    scene_.Render(canvas_);
    canvas_.ScaleTo(frame_);
  }
  if (presentAll_) changed = frame_.Bounds;
  presentAll_ = false;
  if (changed.Empty()) return rebuilt;
  gfx::ToBGRA(frame_, pixels, changed);
  present(changed);
  return rebuilt;
}

void FrameLoop::present(const gfx::Rect& area) {
  gfx::Rect r = area;
  if (layered_) {
    Result<void> shown = native_.PresentLayered(r);
    if (shown) return;
    if (!layeredFailed_) {
      layeredFailed_ = true;
      if (auto hook = hookCopy(layeredFailureHook)) hook(shown.error(), width_, height_, dpi_);
    }
    layered_ = false;  // for good
    r = frame_.Bounds;
  }
  native_.PresentOpaque(r);
}

void FrameLoop::notePaintCost(Clock::time_point start, bool rebuilt) {
  nanoseconds sample = Clock::now() - start;
  if (rebuilt) {
    fullCost_ = smoothPaintCost(fullCost_, sample);
  } else {
    effectCost_ = smoothPaintCost(effectCost_, sample);
  }
}

milliseconds FrameLoop::wanted() {
  auto* paced = dynamic_cast<Paced*>(&scene_);
  return wantedInterval(paced ? paced->TickInterval() : nanoseconds(0), effectCost_, fullCost_, rebuildShare_);
}

bool FrameLoop::animating() {
  auto* parts = dynamic_cast<gfx::Parts*>(&scene_);
  return parts && parts->HasEffects() && deferRedraw(tickInterval_);
}

void FrameLoop::armTimer(milliseconds interval) {
  if (interval == tickInterval_) return;
  tickInterval_ = interval;
  native_.ArmTimer(interval);
}

// --- Input ----------------------------------------------------------------------------

void FrameLoop::PointerMoved(int x, int y) {
  gfx::Point p = logicalPoint(x, y, scale_);
  native_.SetCursor(scene_.CursorAt(p));
  scene_.MouseMove(p, true);
}

void FrameLoop::PointerLeft(std::optional<gfx::Point> at) {
  composer_.Invalidate();
  if (at) {
    PointerMoved(at->X, at->Y);
    return;
  }
  native_.SetCursor(gfx::CursorArrow);
  scene_.MouseMove({0, 0}, false);
}

bool FrameLoop::ButtonDown(int x, int y) {
  composer_.Invalidate();
  gfx::Point p = logicalPoint(x, y, scale_);
  if (!scene_.Interactive(p)) return false;
  pressedInScene_ = true;
  scene_.MouseDown(p);
  return true;
}

void FrameLoop::ButtonUp(int x, int y) {
  composer_.Invalidate();
  if (!pressedInScene_) return;
  pressedInScene_ = false;
  scene_.MouseUp(logicalPoint(x, y, scale_));
}

void FrameLoop::Key(int virtualKey, gfx::KeyModifiers mods) {
  composer_.Invalidate();
  RunGuarded([&] {
    if (virtualKey == gfx::vk::V && mods.Has(gfx::ModCtrl)) {
      if (auto text = native_.ClipboardText()) scene_.Paste(*text);
    } else if (virtualKey != 0) {
      scene_.Key(virtualKey, mods);
    }
  });
}

void FrameLoop::Char(uint16_t unit) {
  composer_.Invalidate();
  RunGuarded([&] { scene_.Char(unit); });
}

DisplayInfo FrameLoop::Display(const Monitor& monitor) const {
  DisplayInfo d;
  d.DPI = dpi_;
  d.Scale = scale_;
  d.DPIScale = dpi_ / 96.0;
  d.Width = width_;
  d.Height = height_;
  d.WorkArea = monitor.workArea;
  d.MonitorWidth = monitor.bounds.Dx();
  d.MonitorHeight = monitor.bounds.Dy();
  d.Layered = layered_;
  return d;
}

}  // namespace vxo::ui::window
