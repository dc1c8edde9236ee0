// Internal to the widgets tests: small images and a way to read pixels as letters.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ui/gfx/canvas.h"
#include "ui/gfx/fonts.h"
#include "ui/widgets/base.h"

namespace vxo::ui::widgets::testing {

inline Image Solid(int w, int h, gfx::Color c) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, c);
  return std::make_shared<const gfx::RGBA>(std::move(img));
}

// One row of the canvas, one letter a pixel: '.' for transparent, the letter of a known
// colour, '?' for anything else.
inline std::string Row(const gfx::Canvas& c, int y, const std::map<char, gfx::Color>& letters) {
  std::string out;
  for (int x = 0; x < c.Width(); ++x) {
    gfx::Color px = c.At(x, y);
    char ch = px == gfx::Color{} ? '.' : '?';
    for (const auto& [l, col] : letters)
      if (col == px) ch = l;
    out.push_back(ch);
  }
  return out;
}

// Text in these tests is drawn with the compiled-in face, never the machine's fonts.
inline std::shared_ptr<const gfx::FontSet> TestFonts() {
  static auto set = gfx::NewFontSet({});
  return set;
}

}  // namespace vxo::ui::widgets::testing
