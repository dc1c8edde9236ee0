#include "ui/gfx/png.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fmt.h"

namespace vxo::ui::gfx {
namespace {

// libpng reports errors through a callback that must not return; the message is kept
// and control goes back to the setjmp point of the call.
struct Session {
  std::string_view data;
  size_t at = 0;
  std::string error;
  std::string out;
};

void onError(png_structp png, png_const_charp msg) {
  static_cast<Session*>(png_get_error_ptr(png))->error = msg;
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep dst, png_size_t n) {
  Session* s = static_cast<Session*>(png_get_io_ptr(png));
  if (s->data.size() - s->at < n) png_error(png, "the file ends early");
  std::memcpy(dst, s->data.data() + s->at, n);
  s->at += n;
}

void writeData(png_structp png, png_bytep src, png_size_t n) {
  static_cast<Session*>(png_get_io_ptr(png))->out.append(reinterpret_cast<const char*>(src), n);
}
void flushData(png_structp) {}

// Straight to premultiplied with 16-bit intermediate values:
// c' = ((c × 0x101) × (a × 0x101) / 0xffff) >> 8.
uint8_t premultiply(uint8_t c, uint8_t a) {
  uint32_t c16 = c * 0x101u, a16 = a * 0x101u;
  return static_cast<uint8_t>((c16 * a16 / 0xffffu) >> 8);
}

// The header and the transforms to 8-bit RGBA. Called under setjmp: nothing here may
// own memory, since an error jumps straight out.
void readHeader(png_structp png, png_infop info) {
  png_read_info(png, info);
  png_set_expand(png);    // palette → RGB, grey below 8 bits → 8, transparency chunk → alpha
  png_set_strip_16(png);  // 16 → 8 bits
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > (1u << 14) || h > (1u << 14)) png_error(png, "unsupported image size");
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected pixel layout");
}

}  // namespace

Result<RGBA> DecodePNG(std::string_view data) {
  if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0) {
    return Fail(Error("png: not a PNG file"));
  }
  Session s{data, 0, {}, {}};
  RGBA img;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(Error("png: out of memory"));
  }
  png_set_read_fn(png, &s, readData);
  // Two guarded steps, so that the image and its row table are made between them, in
  // this frame, where an error's jump cannot skip their destruction.
  std::vector<png_bytep> rows;
  volatile bool ok = false;  // set between setjmp and a possible jump
  if (setjmp(png_jmpbuf(png)) == 0) {
    readHeader(png, info);
    ok = true;
  }
  if (ok) {
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    img = RGBA::New(Rect::XYWH(0, 0, static_cast<int>(w), static_cast<int>(h)));
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(img.Stride);
    ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return Fail(Errorf("png: %s", s.error));
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    uint8_t a = img.Pix[i + 3];
    if (a == 0xff) continue;
    for (size_t c = 0; c < 3; ++c) img.Pix[i + c] = premultiply(img.Pix[i + c], a);
  }
  return img;
}

Result<std::string> EncodePNG(const RGBA& img) {
  if (img.Bounds.Empty()) return Fail(Error("png: an empty image cannot be written"));
  // Back to straight alpha, the PNG form.
  std::vector<uint8_t> straight(static_cast<size_t>(img.Width()) * static_cast<size_t>(img.Height()) * 4);
  for (int y = 0; y < img.Height(); ++y) {
    const uint8_t* src = img.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(img.Stride);
    uint8_t* dst = straight.data() + static_cast<size_t>(y) * static_cast<size_t>(img.Width()) * 4;
    for (int x = 0; x < img.Width() * 4; x += 4) {
      uint8_t a = src[x + 3];
      for (int c = 0; c < 3; ++c) dst[x + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (src[x + c] * 255 + a / 2) / a));
      dst[x + 3] = a;
    }
  }
  Session s;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail(Error("png: out of memory"));
  }
  png_set_write_fn(png, &s, writeData, flushData);
  std::vector<png_bytep> rows(static_cast<size_t>(img.Height()));
  for (int y = 0; y < img.Height(); ++y) rows[static_cast<size_t>(y)] = straight.data() + static_cast<size_t>(y) * static_cast<size_t>(img.Width()) * 4;
  volatile bool ok = false;  // set between setjmp and a possible jump
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.Width()), static_cast<png_uint_32>(img.Height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) return Fail(Errorf("png: %s", s.error));
  return std::move(s.out);
}

}  // namespace vxo::ui::gfx
