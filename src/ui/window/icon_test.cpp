#include "ui/window/icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "assets/fs.h"
#include "ui/gfx/png.h"

namespace vxo::ui::window {
namespace {

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8 & 0xff));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// An ICO file whose directory lists the images in order; `widthByte` is the directory's
// width field (0 stands for 256), whatever size the image itself has.
struct Entry {
  uint8_t widthByte;
  std::string data;
};
std::string ico(const std::vector<Entry>& entries) {
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<uint32_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    out.push_back(static_cast<char>(e.widthByte));
    out.push_back(static_cast<char>(e.widthByte));
    out.append({0, 0});
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<uint32_t>(e.data.size()));
    put32(out, offset);
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out += e.data;
  return out;
}

// A PNG of one colour (straight 0xAARRGGBB; alpha 0 or 255 keeps the encoder exact).
std::string png(int w, int h, uint32_t argb) {
  const uint8_t a = argb >> 24;
  auto pm = [&](int shift) { return static_cast<uint8_t>((argb >> shift & 0xff) * a / 255); };
  gfx::RGBA img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, {pm(16), pm(8), pm(0), a});
  return *gfx::EncodePNG(img);
}

// A bitmap as icons store it. `rows` and `mask` are the raw bytes of each row, top row
// first, without padding; they are padded to 4 bytes and written bottom-up. The palette
// holds 0xRRGGBB values; a full one for the depth is written with the count 0, as usual.
std::string dib(int w, int h, int bits, const std::vector<uint32_t>& palette, const std::vector<std::string>& rows,
                const std::vector<std::string>& mask) {
  std::string out;
  put32(out, 40);
  put32(out, static_cast<uint32_t>(w));
  put32(out, static_cast<uint32_t>(2 * h));
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bits));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // no compression, image size, resolution
  put32(out, palette.size() == (size_t{1} << bits) ? 0 : static_cast<uint32_t>(palette.size()));
  put32(out, 0);
  for (uint32_t c : palette) put32(out, c);  // B, G, R, 0
  auto writeRows = [&](const std::vector<std::string>& rs) {
    for (auto it = rs.rbegin(); it != rs.rend(); ++it) {
      std::string row = *it;
      row.resize((row.size() + 3) / 4 * 4, '\0');
      out += row;
    }
  };
  writeRows(rows);
  writeRows(mask);
  return out;
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(Icon, ChoosesTheEntryNearestTheSize) {
  const std::string file = ico({{48, png(48, 48, 0xff0000ff)}, {32, png(32, 32, 0xff00ff00)}, {16, png(16, 16, 0xffff0000)}});
  for (auto [size, side, colour] : {std::tuple{32, 32, 0xff00ff00u}, {16, 16, 0xffff0000u}, {20, 16, 0xffff0000u}, {100, 48, 0xff0000ffu}}) {
    auto data = iconFromICO(file, size);
    ASSERT_TRUE(data) << size << ": " << data.error().Message();
    EXPECT_GE(data->data(), file.data());  // a view into the file, not a copy
    EXPECT_LE(data->data() + data->size(), file.data() + file.size());
    auto img = decodeIcon(file, size);
    ASSERT_TRUE(img) << size << ": " << img.error().Message();
    EXPECT_EQ(img->width, side) << size;
    EXPECT_EQ(img->height, side) << size;
    ASSERT_EQ(img->argb.size(), static_cast<size_t>(side * side));
    EXPECT_EQ(img->argb.front(), colour) << size;
    EXPECT_EQ(img->argb.back(), colour) << size;
  }
}

TEST(Icon, WidthZeroMeans256AndTiesGoToTheEarlierEntry) {
  // The directory's width decides, not the image: a 2x2 PNG listed as 256.
  const std::string big = ico({{0, png(2, 2, 0xff123456)}});
  for (int size : {32, 16}) {
    auto img = decodeIcon(big, size);
    ASSERT_TRUE(img) << img.error().Message();
    EXPECT_EQ(img->width, 2);
    EXPECT_EQ(img->argb, std::vector<uint32_t>(4, 0xff123456));
  }
  // 16 and 48 are both 16 away from 32.
  const std::string a = png(1, 1, 0xff000001), b = png(1, 1, 0xff000002);
  EXPECT_EQ(iconFromICO(ico({{16, a}, {48, b}}), 32).value(), a);
  EXPECT_EQ(iconFromICO(ico({{48, b}, {16, a}}), 32).value(), b);
  // For 250, 256 is nearer than 224 (a width of 0 taken as such would lose).
  EXPECT_EQ(iconFromICO(ico({{224, b}, {0, a}}), 250).value(), a);
}

TEST(Icon, OnlyTheChosenEntryMustBeSound) {
  // A damaged 16 image leaves the 32 one usable, so the caller can fall back to it.
  std::string file = ico({{32, png(32, 32, 0xff00ff00)}, {16, png(16, 16, 0xffff0000)}});
  file.replace(6 + 16 + 12, 4, "\xff\xff\xff\x7f", 4);  // the second entry's offset
  EXPECT_TRUE(decodeIcon(file, 32));
  auto bad = decodeIcon(file, 16);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "win32: icon image out of bounds");
}

TEST(Icon, MalformedDirectories) {
  const std::string good = ico({{16, png(1, 1, 0xff000000)}});
  auto withEntryField = [&](size_t at, uint32_t v) {
    std::string f = good, le;
    put32(le, v);
    return f.replace(6 + at, 4, le);
  };
  struct Case {
    const char* what;
    std::string file;
    const char* want;
  } cases[] = {
      {"empty", "", "win32: icon file too short"},
      {"five bytes", good.substr(0, 5), "win32: icon file too short"},
      {"no images", bytes({0, 0, 1, 0, 0, 0}), "win32: icon file has no images"},
      {"header only", good.substr(0, 6), "win32: icon directory truncated"},
      {"entry cut short", good.substr(0, 21), "win32: icon directory truncated"},
      {"count past the entries", bytes({0, 0, 1, 0, 0xff, 0xff}) + good.substr(6), "win32: icon directory truncated"},
      {"zero size", withEntryField(8, 0), "win32: icon image out of bounds"},
      {"offset at the end", withEntryField(12, static_cast<uint32_t>(good.size())), "win32: icon image out of bounds"},
      {"one byte too long", withEntryField(8, static_cast<uint32_t>(good.size() - 22 + 1)), "win32: icon image out of bounds"},
      // 0xfffffff0 + 0x20 wraps to 0x10 in 32 bits, which would fit.
      {"offset plus size wraps", withEntryField(8, 0x20).replace(6 + 12, 4, "\xf0\xff\xff\xff", 4),
       "win32: icon image out of bounds"},
  };
  for (const Case& c : cases) {
    auto data = iconFromICO(c.file, 16);
    ASSERT_FALSE(data) << c.what;
    EXPECT_EQ(data.error().Message(), c.want) << c.what;
    auto img = decodeIcon(c.file, 16);
    ASSERT_FALSE(img) << c.what;
    EXPECT_EQ(img.error().Message(), c.want) << c.what;
  }
}

TEST(Icon, BitmapsDecodeToStraightARGB) {
  struct Case {
    const char* what;
    std::string dib;
    int width, height;
    std::vector<uint32_t> want;  // top row first
  } cases[] = {
      // Own alpha: stored as it is, the mask (set for the opaque pixel) ignored.
      {"32-bit with alpha",
       dib(2, 2, 32, {}, {bytes({0x10, 0x20, 0x30, 0x80, 4, 5, 6, 0}), bytes({1, 2, 3, 0xff, 0x40, 0x50, 0x60, 0x01})},
           {bytes({0}), bytes({0x80})}),
       2, 2, {0x80302010, 0x00060504, 0xff030201, 0x01605040}},
      {"32-bit with every alpha 0 uses the mask",
       dib(2, 1, 32, {}, {bytes({1, 2, 3, 0, 4, 5, 6, 0})}, {bytes({0x40})}), 2, 1, {0xff030201, 0}},
      // 9 bytes a row, padded to 12.
      {"24-bit with a mask",
       dib(3, 2, 24, {}, {bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), bytes({9, 8, 7, 6, 5, 4, 3, 2, 1})},
           {bytes({0x40}), bytes({0x80})}),
       3, 2, {0xff030201, 0, 0xff090807, 0, 0xff040506, 0xff010203}},
      {"8-bit palette of two",
       dib(2, 2, 8, {0xaa0000, 0x00bb00}, {bytes({0, 1}), bytes({1, 0})}, {bytes({0x40}), bytes({0})}),
       2, 2, {0xffaa0000, 0, 0xff00bb00, 0xffaa0000}},
      // Leftmost pixel in the high nibble; index 5 is past the three colours.
      {"4-bit palette",
       dib(3, 2, 4, {0x112233, 0x445566, 0x778899}, {bytes({0x01, 0x20}), bytes({0x25, 0x00})}, {bytes({0}), bytes({0x20})}),
       3, 2, {0xff112233, 0xff445566, 0xff778899, 0xff778899, 0xff000000, 0}},
      // A full palette (count 0); 9 pixels take two bytes a row.
      {"1-bit palette",
       dib(9, 2, 1, {0x000000, 0xffffff}, {bytes({0xa0, 0x80}), bytes({0x40, 0x00})}, {bytes({0x20, 0x00}), bytes({0x00, 0x80})}),
       9, 2,
       {0xffffffff, 0xff000000, 0, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xffffffff,
        0xff000000, 0xffffffff, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0}},
  };
  for (const Case& c : cases) {
    auto img = decodeIcon(ico({{16, c.dib}}), 16);
    ASSERT_TRUE(img) << c.what << ": " << img.error().Message();
    EXPECT_EQ(img->width, c.width) << c.what;
    EXPECT_EQ(img->height, c.height) << c.what;
    EXPECT_EQ(img->argb, c.want) << c.what;
  }
}

TEST(Icon, PNGKeepsStraightAlpha) {
  // Straight 0x0acc6633 (alpha 10) is premultiplied 8, 4, 2 for the encoder.
  gfx::RGBA img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 2, 1));
  img.Set(0, 0, {8, 4, 2, 10});
  img.Set(1, 0, {0, 0, 0, 0});
  auto decoded = decodeIcon(ico({{16, *gfx::EncodePNG(img)}}), 16);
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->argb, (std::vector<uint32_t>{0x0acc6633, 0}));
}

TEST(Icon, DamagedImagesFailAsTheSystemCallWould) {
  const std::string good = png(4, 4, 0xff336699);
  std::string corrupt = good;
  corrupt[good.size() / 2] ^= 0x5a;  // inside the compressed pixels
  std::string deep = dib(1, 1, 16, {}, {bytes({0, 0})}, {bytes({0})});
  std::string rle = dib(1, 1, 8, {0}, {bytes({0})}, {bytes({0})});
  rle[16] = 1;
  std::string hugePalette = dib(1, 1, 8, {0}, {bytes({0})}, {bytes({0})});
  hugePalette.replace(32, 4, "\xff\xff\xff\xff", 4);
  std::string hugeHeader = dib(1, 1, 8, {0}, {bytes({0})}, {bytes({0})});
  hugeHeader.replace(0, 4, "\xff\xff\xff\xff", 4);
  std::string topDown = dib(1, 1, 24, {}, {bytes({1, 2, 3})}, {bytes({0})});
  topDown.replace(8, 4, "\xfe\xff\xff\xff", 4);  // height -2
  struct Case {
    const char* what;
    std::string image;
    const char* want;  // the decoder's part of the message
  } cases[] = {
      {"PNG signature then junk", good.substr(0, 8) + "junk", "png: "},
      {"PNG cut short", good.substr(0, good.size() - 20), "png: "},
      {"PNG with damaged pixels", corrupt, "png: "},
      {"bitmap header cut short", dib(1, 1, 24, {}, {bytes({1, 2, 3})}, {bytes({0})}).substr(0, 39), "bitmap: header truncated"},
      {"header size past the data", hugeHeader, "bitmap: unsupported header size"},
      {"16-bit", deep, "bitmap: unsupported bit depth 16"},
      {"compressed", rle, "bitmap: unsupported compression 1"},
      {"zero width", dib(0, 1, 24, {}, {""}, {bytes({0})}), "bitmap: unsupported image size 0x1"},
      {"negative height", topDown, "bitmap: unsupported image size 1x-1"},
      {"too wide", dib(5000, 1, 1, {0, 0}, {""}, {""}), "bitmap: unsupported image size 5000x1"},
      {"palette past the data", hugePalette, "bitmap: pixel data truncated"},
      {"pixels cut short", dib(2, 2, 24, {}, {bytes({1, 2, 3, 4, 5, 6}), ""}, {}).substr(0, 40 + 10), "bitmap: pixel data truncated"},
      {"24-bit without its mask", dib(1, 1, 24, {}, {bytes({1, 2, 3})}, {}), "bitmap: mask truncated"},
  };
  for (const Case& c : cases) {
    auto img = decodeIcon(ico({{32, c.image}}), 32);
    ASSERT_FALSE(img) << c.what;
    EXPECT_EQ(img.error().Message().rfind(std::string("win32: CreateIconFromResourceEx: ") + c.want, 0), 0u)
        << c.what << ": " << img.error().Message();
    ASSERT_TRUE(img.error().Cause()) << c.what;  // the decoder's error, wrapped
  }
  // A 32-bit image with its own alpha needs no mask.
  EXPECT_TRUE(decodeIcon(ico({{32, dib(1, 1, 32, {}, {bytes({1, 2, 3, 4})}, {})}}), 32));
}

TEST(Icon, NetWmIconLaysOutEachImage) {
  EXPECT_EQ(netWmIcon({{2, 1, {0xff000001, 0xff000002}}, {1, 1, {0x80000003}}}),
            (std::vector<uint32_t>{2, 1, 0xff000001, 0xff000002, 1, 1, 0x80000003}));
  EXPECT_TRUE(netWmIcon({}).empty());
}

TEST(Icon, ShippedIconDecodesAtBothSizes) {
  auto file = assets::Embedded().ReadFile("app.ico");
  ASSERT_TRUE(file) << file.error().Message();
  for (int size : {32, 16}) {
    auto img = decodeIcon(*file, size);
    ASSERT_TRUE(img) << size << ": " << img.error().Message();
    EXPECT_EQ(img->width, size);
    EXPECT_EQ(img->height, size);
    // Drawn, not empty: some pixel is opaque.
    EXPECT_NE(std::ranges::count_if(img->argb, [](uint32_t p) { return p >> 24 == 0xff; }), 0) << size;
  }
}

}  // namespace
}  // namespace vxo::ui::window
