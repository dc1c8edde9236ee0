// Internal to the window: the display scale, sizes and positions, as pure functions of
// the DPI, the work area and the scene's logical size.
#pragma once

#include <string_view>

#include "ui/gfx/image.h"

namespace vxo::ui::window {

inline constexpr int kDefaultWidth = 800, kDefaultHeight = 600;

// The rectangle with its minimum corner the smaller one.
gfx::Rect normalized(gfx::Rect r);

// The largest scale at which the scene and 8 pixels on each side fit the work area.
double fitScale(const gfx::Rect& workArea, int logicalWidth, int logicalHeight);

// DPI / 96, reduced to fitScale when that is smaller, but never below 1; an empty work
// area leaves DPI / 96 as it is.
double computeScale(int dpi, const gfx::Rect& workArea, int logicalWidth, int logicalHeight);

// A logical length at a scale, in whole device pixels (rounded half up).
int deviceLength(int logical, double scale);

// Where a window of that size sits centred in the work area (integer halves).
gfx::Point centered(const gfx::Rect& workArea, int width, int height);

// A device position in the window as a logical point, each coordinate truncated toward
// zero.
gfx::Point logicalPoint(int x, int y, double scale);

// The "Xft.dpi" value of an X resource database text ("Xft.dpi:\t144\n..."), rounded;
// 0 when it is missing or not a positive number. The last such line counts.
int xftDPI(std::string_view resources);

}  // namespace vxo::ui::window
