/*
 * Checks decoding against small embedded files with exact expected colours, then encoding and
 * decoding against each other. The second test builds a translucent image, round-trips it, and
 * reuses the encoded bytes for shortened and altered copies, so encoding has to succeed before
 * those steps can run.
 */
#include "ui/gfx/png.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace vxo::ui::gfx {
namespace {

std::string file(std::string_view b64) { return *base64::Decode(b64); }

TEST(PNG, EveryPixelFormBecomesPremultipliedRGBA) {
  struct Case {
    const char* what;
    std::string png;
    std::vector<Color> want;
  } cases[] = {
      {"grey and alpha, 16 bits",
       file("iVBORw0KGgoAAAANSUhEUgAAAAIAAAABEAQAAAAOu2tCAAAAD0lEQVR4nGNoYPgPBA0NABd3BX2/LswRAAAAAElFTkSuQmCC"),
       {{128, 128, 128, 255}, {128, 128, 128, 128}}},
      {"palette with a transparency chunk",
       file("iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAMAAADD/I+4AAAABlBMVEX/AAAAAP9sof2OAAAAAXRSTlOArV5bRgAAAAtJREFUeJxjYGAEAAAEAAK/"
            "ej9KAAAAAElFTkSuQmCC"),
       {{128, 0, 0, 128}, {0, 0, 255, 255}}},
  };
  for (const Case& c : cases) {
    auto img = DecodePNG(c.png);
    ASSERT_TRUE(img.has_value()) << c.what << ": " << img.error().Message();
    EXPECT_EQ(img->Bounds, Rect::XYWH(0, 0, 2, 1)) << c.what;
    for (int x = 0; x < 2; ++x) EXPECT_EQ(img->At(x, 0), c.want[static_cast<size_t>(x)]) << c.what << " x=" << x;
  }
}

TEST(PNG, RoundTripAndDamage) {
  RGBA img = RGBA::New(Rect::XYWH(0, 0, 5, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      uint8_t a = static_cast<uint8_t>(x == 0 ? 255 : x * 50);
      // Premultiplied colours must not exceed alpha: at alpha 50, red is 0, 25 and 50 over the
      // three rows, green 16 and blue 50.
      img.Set(x, y, {static_cast<uint8_t>(a * y / 2), static_cast<uint8_t>(a / 3), a, a});
    }
  }
  auto data = EncodePNG(img);
  ASSERT_TRUE(data.has_value()) << data.error().Message();
  auto back = DecodePNG(*data);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  ASSERT_EQ(back->Bounds, img.Bounds);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      Color a = img.At(x, y), b = back->At(x, y);
      EXPECT_EQ(a.A, b.A);
      for (auto [p, q] : {std::pair{a.R, b.R}, {a.G, b.G}, {a.B, b.B}}) {
        // Encoding rounds to straight alpha and decoding truncates on the way back, so a colour
        // may move by one step.
        EXPECT_LE(std::abs(p - q), 1) << x << "," << y;
        EXPECT_LE(q, b.A);
      }
    }
  }

  // 0 and 7 bytes fall short of the signature, 30 ends inside the header chunk, and the last cut
  // removes the 12-byte end chunk plus one byte before it.
  for (size_t cut : {size_t(0), size_t(7), size_t(30), data->size() - 13}) {
    auto r = DecodePNG(data->substr(0, cut));
    ASSERT_FALSE(r.has_value()) << cut;
    EXPECT_TRUE(r.error().Message().starts_with("png: ")) << r.error().Message();
  }
  std::string damaged = *data;
  damaged[damaged.size() / 2] ^= 0x40;
  EXPECT_FALSE(DecodePNG(damaged).has_value());
  EXPECT_FALSE(EncodePNG(RGBA{}).has_value());
}

}  // namespace
}  // namespace vxo::ui::gfx
