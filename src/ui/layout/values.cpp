// The small operations the views and the font loader use on a validated layout.
#include <algorithm>

#include "ui/layout/layout.h"

namespace vxo::ui::layout {

gfx::Color Color::Premultiplied() const {
  auto mul = [a = RGBA[3]](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return {mul(RGBA[0]), mul(RGBA[1]), mul(RGBA[2]), RGBA[3]};
}

std::chrono::nanoseconds Element::PlayFor() const {
  // Validation keeps Duration at most 600 s; the cap only guards the conversion for a
  // layout made in code. NaN fails the comparison and takes the default.
  if (Duration > 0) {
    return std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(std::min(Duration, 1e9)));
  }
  return std::chrono::seconds(3);
}

std::vector<Element> View::DrawOrder() const {
  std::vector<Element> order = Elements;
  if (Layers.empty()) return order;
  auto rank = [this](const Element& e) {
    // An unknown layer (only in an unvalidated layout) sorts last rather than failing.
    return std::find(Layers.begin(), Layers.end(), e.Layer) - Layers.begin();
  };
  std::stable_sort(order.begin(), order.end(), [&](const Element& a, const Element& b) { return rank(a) < rank(b); });
  return order;
}

std::string FontPath(std::string_view theme, std::string_view file) {
  std::string path = "theme/";
  path.append(theme).append("/fonts/").append(file);
  return path;
}

}  // namespace vxo::ui::layout
