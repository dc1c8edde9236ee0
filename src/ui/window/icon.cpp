#include "ui/window/icon.h"

#include <png.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "base/fmt.h"

namespace vxo::ui::window {
namespace {

// An ICO file: a 6-byte header (reserved, type, count), 16 bytes per directory entry,
// then the images. Every field is little-endian.
constexpr size_t kHeader = 6, kEntry = 16;
// The bitmap header icons use (BITMAPINFOHEADER); later versions extend it.
constexpr size_t kInfoHeader = 40;
// Icons are at most 256 pixels a side; the margin admits odd files while keeping a
// hostile header from asking for gigabytes.
constexpr int64_t kMaxSide = 1024;
constexpr std::string_view kPNGSignature("\x89PNG\r\n\x1a\n", 8);

// Callers check that the bytes are there.
uint32_t le16(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t le32(std::string_view d, size_t at) { return le16(d, at) | le16(d, at + 2) << 16; }
uint8_t byteAt(std::string_view d, uint64_t at) { return static_cast<uint8_t>(d[static_cast<size_t>(at)]); }

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

Result<IconImage> decodePNG(std::string_view data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    return Fail(Errorf("png: %s", image.message));
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return Fail(Errorf("png: unsupported image size %dx%d", image.width, image.height));
  }
  // 8-bit sRGB with straight alpha, whatever the file's own form.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return Fail(Errorf("png: %s", image.message));
  }
  IconImage out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.argb.reserve(rgba.size() / 4);
  for (size_t i = 0; i < rgba.size(); i += 4) out.argb.push_back(argb(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]));
  return out;
}

// A device-independent bitmap as icons store it: the header, the palette, the colour
// (XOR) rows, then the 1-bit AND mask rows, both bottom-up with rows padded to 4 bytes.
// The header's height counts both masks, so it is twice the image's.
Result<IconImage> decodeBitmap(std::string_view d) {
  if (d.size() < kInfoHeader) return Fail("bitmap: header truncated");
  const uint32_t headerSize = le32(d, 0);
  if (headerSize < kInfoHeader || headerSize > d.size()) return Fail(Errorf("bitmap: unsupported header size %d", headerSize));
  const int64_t width = static_cast<int32_t>(le32(d, 4)), height = static_cast<int32_t>(le32(d, 8)) / 2;
  const uint32_t bits = le16(d, 14), compression = le32(d, 16), colorsUsed = le32(d, 32);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
    return Fail(Errorf("bitmap: unsupported image size %dx%d", width, height));
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return Fail(Errorf("bitmap: unsupported bit depth %d", bits));
  if (compression != 0) return Fail(Errorf("bitmap: unsupported compression %d", compression));

  // 0 colours means a full palette for the depth; deeper images have one only if it says so.
  const uint64_t paletteCount = colorsUsed != 0 ? colorsUsed : bits <= 8 ? uint64_t{1} << bits : 0;
  const uint64_t paletteAt = headerSize, xorAt = paletteAt + 4 * paletteCount;
  const uint64_t xorStride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t andStride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  const uint64_t andAt = xorAt + xorStride * static_cast<uint64_t>(height);
  if (andAt > d.size()) return Fail("bitmap: pixel data truncated");

  IconImage out{static_cast<int>(width), static_cast<int>(height), {}};
  out.argb.resize(static_cast<size_t>(width * height));
  bool anyAlpha = false;
  for (int64_t y = 0; y < height; ++y) {
    const uint64_t row = xorAt + static_cast<uint64_t>(height - 1 - y) * xorStride;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t& px = out.argb[static_cast<size_t>(y * width + x)];
      if (bits == 32) {
        const uint64_t p = row + static_cast<uint64_t>(x) * 4;
        px = argb(byteAt(d, p + 3), byteAt(d, p + 2), byteAt(d, p + 1), byteAt(d, p));
        anyAlpha = anyAlpha || byteAt(d, p + 3) != 0;
      } else if (bits == 24) {
        const uint64_t p = row + static_cast<uint64_t>(x) * 3;
        px = argb(0xff, byteAt(d, p + 2), byteAt(d, p + 1), byteAt(d, p));
      } else {
        // Palette indices, the leftmost pixel in the highest bits of a byte.
        const uint64_t bit = static_cast<uint64_t>(x) * bits;
        const uint32_t index = byteAt(d, row + bit / 8) >> (8 - bits - bit % 8) & ((1u << bits) - 1);
        const uint64_t p = paletteAt + 4 * uint64_t{index};
        // An index past the palette reads as black.
        px = index < paletteCount ? argb(0xff, byteAt(d, p + 2), byteAt(d, p + 1), byteAt(d, p)) : argb(0xff, 0, 0, 0);
      }
    }
  }
  // A 32-bit image carries its own alpha, unless every alpha byte is 0 (an old-style icon).
  if (bits == 32 && anyAlpha) return out;
  if (andAt + andStride * static_cast<uint64_t>(height) > d.size()) return Fail("bitmap: mask truncated");
  for (int64_t y = 0; y < height; ++y) {
    const uint64_t row = andAt + static_cast<uint64_t>(height - 1 - y) * andStride;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t& px = out.argb[static_cast<size_t>(y * width + x)];
      const bool transparent = byteAt(d, row + static_cast<uint64_t>(x) / 8) >> (7 - x % 8) & 1;
      px = transparent ? 0 : px | 0xff000000u;
    }
  }
  return out;
}

}  // namespace

Result<std::string_view> iconFromICO(std::string_view ico, int size) {
  if (ico.size() < kHeader) return Fail("win32: icon file too short");
  const size_t count = le16(ico, 4);
  if (count == 0) return Fail("win32: icon file has no images");
  if (ico.size() < kHeader + kEntry * count) return Fail("win32: icon directory truncated");

  size_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t widthByte = static_cast<uint8_t>(ico[kHeader + kEntry * i]);
    const int64_t width = widthByte == 0 ? 256 : widthByte;  // the byte cannot say 256
    const int64_t distance = std::abs(width - size);
    if (distance < bestDistance) best = i, bestDistance = distance;
  }
  const size_t entry = kHeader + kEntry * best;
  // 64-bit sums of 32-bit fields cannot wrap.
  const uint64_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
  if (length == 0 || offset + length > ico.size()) return Fail("win32: icon image out of bounds");
  return ico.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

Result<IconImage> decodeIcon(std::string_view ico, int size) {
  auto data = iconFromICO(ico, size);
  if (!data) return Fail(data);
  auto img = data->starts_with(kPNGSignature) ? decodePNG(*data) : decodeBitmap(*data);
  if (!img) return Fail(Errorf("win32: CreateIconFromResourceEx: %w", img.error()));
  return img;
}

std::vector<uint32_t> netWmIcon(const std::vector<IconImage>& images) {
  std::vector<uint32_t> out;
  for (const IconImage& img : images) {
    out.push_back(static_cast<uint32_t>(img.width));
    out.push_back(static_cast<uint32_t>(img.height));
    out.insert(out.end(), img.argb.begin(), img.argb.end());
  }
  return out;
}

}  // namespace vxo::ui::window
