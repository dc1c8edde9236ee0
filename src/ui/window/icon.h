// The window's icon from an ICO file: the directory picks the image nearest a size, and
// that image (PNG, or a bitmap as icons store them) becomes straight ARGB pixels, the
// form the _NET_WM_ICON property carries.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::ui::window {

// One image of an ICO file chosen for a size, decoded: rows top-down, 0xAARRGGBB with
// straight (not premultiplied) alpha.
struct IconImage {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// The bytes (a view into `ico`) of the entry whose width is nearest `size`; on equal
// distance the earlier entry wins. Errors: "win32: icon file too short", "win32: icon
// file has no images", "win32: icon directory truncated", "win32: icon image out of bounds".
[[nodiscard]] Result<std::string_view> iconFromICO(std::string_view ico, int size);

// iconFromICO, then the chosen image decoded at its own size: a PNG, or a bitmap (32-bit
// BGRA, 24-bit BGR, 8/4/1-bit palette) whose AND mask makes pixels transparent. A bad
// image is "win32: CreateIconFromResourceEx: <why>".
[[nodiscard]] Result<IconImage> decodeIcon(std::string_view ico, int size);

// The _NET_WM_ICON value: for each image its width, its height, then its pixels.
std::vector<uint32_t> netWmIcon(const std::vector<IconImage>& images);

}  // namespace vxo::ui::window
