/*
 * Computes the window's scale, size and position from plain numbers, without touching the display.
 * computeScale picks a scale, which deviceLength applies to lengths and logicalPoint undoes for
 * pointer positions; centered then places the resulting size. xftDPI reads a DPI out of resource
 * text, where 0 means that no usable value was found.
 */
#include "ui/window/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/ascii.h"

namespace vxo::ui::window {

gfx::Rect normalized(gfx::Rect r) {
  if (r.Min.X > r.Max.X) std::swap(r.Min.X, r.Max.X);
  if (r.Min.Y > r.Max.Y) std::swap(r.Min.Y, r.Max.Y);
  return r;
}

double fitScale(const gfx::Rect& workArea, int logicalWidth, int logicalHeight) {
  gfx::Rect wa = normalized(workArea);
  return std::min(static_cast<double>(wa.Dx() - 16) / logicalWidth, static_cast<double>(wa.Dy() - 16) / logicalHeight);
}

double computeScale(int dpi, const gfx::Rect& workArea, int logicalWidth, int logicalHeight) {
  double wanted = static_cast<double>(dpi) / 96.0;
  // Without this check an empty area would give a negative fit, and the result would always end up
  // at 1.
  if (normalized(workArea).Empty()) return wanted;
  double fit = fitScale(workArea, logicalWidth, logicalHeight);
  // At 144 DPI an 800x600 scene wants 1.5, but a 1280x680 work area allows min(1264/800, 664/600)
  // = 1.107, so that is used.
  if (wanted > fit) return std::max(fit, 1.0);
  return wanted;
}

int deviceLength(int logical, double scale) { return static_cast<int>(logical * scale + 0.5); }

gfx::Point centered(const gfx::Rect& workArea, int width, int height) {
  gfx::Rect wa = normalized(workArea);
  return {wa.Min.X + (wa.Dx() - width) / 2, wa.Min.Y + (wa.Dy() - height) / 2};
}

gfx::Point logicalPoint(int x, int y, double scale) {
  return {static_cast<int>(x / scale), static_cast<int>(y / scale)};
}

int xftDPI(std::string_view resources) {
  int found = 0;  // a later line overrides an earlier one
  while (!resources.empty()) {
    size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || ascii::Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    std::string value(ascii::Trim(line.substr(colon + 1)));
    char* rest = nullptr;
    double dpi = std::strtod(value.c_str(), &rest);
    bool valid = rest != value.c_str() && *rest == '\0' && std::isfinite(dpi) && dpi >= 1 && dpi <= 10000;
    // An unusable later line also overrides: 96 followed by "large" gives 0.
    found = valid ? static_cast<int>(std::lround(dpi)) : 0;
  }
  return found;
}

}  // namespace vxo::ui::window
