#include "ui/window/monitors.h"

#include <algorithm>
#include <cstdint>

#include "ui/window/scale.h"

namespace vxo::ui::window {
namespace {

// The squared distance from the point to the nearest pixel of the rectangle.
int64_t distance2(const gfx::Rect& r, gfx::Point p) {
  const int64_t dx = p.X < r.Min.X ? r.Min.X - p.X : p.X >= r.Max.X ? p.X - (r.Max.X - 1) : 0;
  const int64_t dy = p.Y < r.Min.Y ? r.Min.Y - p.Y : p.Y >= r.Max.Y ? p.Y - (r.Max.Y - 1) : 0;
  return dx * dx + dy * dy;
}

}  // namespace

std::optional<Monitor> monitorAt(std::span<const Monitor> monitors, gfx::Point p) {
  const Monitor* best = nullptr;
  int64_t bestDistance = 0;
  for (const Monitor& m : monitors) {
    const int64_t d = distance2(normalized(m.bounds), p);
    if (!best || d < bestDistance) {
      best = &m;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Monitor> primaryMonitor(std::span<const Monitor> monitors) {
  if (monitors.empty()) return std::nullopt;
  auto it = std::ranges::find_if(monitors, &Monitor::primary);
  return it != monitors.end() ? *it : monitors.front();
}

gfx::Rect workAreaWithin(const gfx::Rect& monitor, const gfx::Rect& desktopWorkArea) {
  gfx::Rect common = normalized(monitor).Intersect(normalized(desktopWorkArea));
  return common.Empty() ? monitor : common;
}

gfx::Point placeIn(const gfx::Rect& workArea, int width, int height) {
  const gfx::Rect wa = normalized(workArea);
  gfx::Point at = centered(wa, width, height);
  at.X = std::max(wa.Min.X, std::min(at.X, wa.Max.X - width));
  at.Y = std::max(wa.Min.Y, std::min(at.Y, wa.Max.Y - height));
  return at;
}

}  // namespace vxo::ui::window
