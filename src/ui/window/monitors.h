// Internal to the window: which monitor the window belongs to and where on it the window
// goes, as pure functions of the monitors the system lists (X11: RandR; Windows: the
// display monitors), so that both systems choose alike.
#pragma once

#include <optional>
#include <span>

#include "ui/gfx/image.h"

namespace vxo::ui::window {

struct Monitor {
  gfx::Rect bounds;    // the whole monitor, in desktop coordinates
  gfx::Rect workArea;  // the part that panels and task bars leave free
  bool primary = false;
};

// The monitor holding the point, else the one nearest to it (the shortest distance to
// its rectangle), the earlier on a tie; nothing when there are no monitors.
std::optional<Monitor> monitorAt(std::span<const Monitor> monitors, gfx::Point p);

// The primary monitor, else the first; nothing when there are none.
std::optional<Monitor> primaryMonitor(std::span<const Monitor> monitors);

// A monitor's work area from a work area that spans the whole desktop (X11's
// _NET_WORKAREA, one rectangle for all monitors): their common part, or the monitor's
// bounds when the desktop's area is empty or lies elsewhere.
gfx::Rect workAreaWithin(const gfx::Rect& monitor, const gfx::Rect& desktopWorkArea);

// Where a window of that size goes in a work area: centred (integer halves), then moved
// inside it; a window larger than the area keeps its top-left corner in it.
gfx::Point placeIn(const gfx::Rect& workArea, int width, int height);

// The middle of a window at `topLeft` (the point that decides its monitor).
inline gfx::Point middleOf(gfx::Point topLeft, int width, int height) {
  return {topLeft.X + width / 2, topLeft.Y + height / 2};
}

}  // namespace vxo::ui::window
