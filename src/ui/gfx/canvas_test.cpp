/*
 * Checks the canvas operations and the resampler behind ScaleTo down to the byte. Small colour
 * grids become images through imageOf, are drawn on a Canvas and come back through gridOf, so
 * expected pictures can be written out in the tests and printed with str when they differ. The
 * resampler is compared with worked-out pixels, with a slow version built from the kernel (taps
 * and referenceScale), and with itself: part against whole, and before against after a change.
 * Random input comes from generators with fixed seeds. The vector width is a setting outside the
 * tested objects, so ScalingWidth limits it for one scope.
 */
#include "ui/gfx/canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ui/gfx/scale_axis.h"

namespace vxo::ui::gfx {
namespace {

using Grid = std::vector<std::vector<Color>>;

// The grid needs at least one row, because the width is read from g[0], and no later row may be
// shorter than the first.
RGBA imageOf(const Grid& g) {
  RGBA img = RGBA::New(Rect::XYWH(0, 0, static_cast<int>(g[0].size()), static_cast<int>(g.size())));
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) img.Set(x, y, g[static_cast<size_t>(y)][static_cast<size_t>(x)]);
  }
  return img;
}

// Grid indices start at 0 whatever the image's bounds, so Bounds.Min is added before each read.
// Two images with the same pixels but shifted bounds give equal grids.
Grid gridOf(const RGBA& img) {
  Grid g(static_cast<size_t>(img.Height()), std::vector<Color>(static_cast<size_t>(img.Width())));
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) g[static_cast<size_t>(y)][static_cast<size_t>(x)] = img.At(x + img.Bounds.Min.X, y + img.Bounds.Min.Y);
  }
  return g;
}

std::string str(const Grid& g) {
  std::string s;
  for (const auto& row : g) {
    for (Color c : row) {
      // The longest pixel, "(255,255,255,255)", takes 17 characters and the closing zero, so 24
      // bytes hold it.
      char buf[24];
      std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", c.R, c.G, c.B, c.A);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

// The first pixel with a colour byte above its alpha, or "" when there is none.
std::string notPremultiplied(const RGBA& img) {
  // Written as i + 3 < size rather than i < size − 3, because the unsigned subtraction would wrap
  // around on an empty buffer and the loop would read past its end.
  for (size_t i = 0; i + 3 < img.Pix.size(); i += 4) {
    const uint8_t* p = &img.Pix[i];
    if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) return "pixel byte " + std::to_string(i);
  }
  return "";
}

// Gives a premultiplied colour: each channel is drawn modulo alpha + 1, so with alpha 100 it lies
// between 0 and 100. The braces of the return evaluate red, green and blue from left to right,
// which keeps the sequence of draws the same for a given seed.
Color randomColor(std::mt19937& rng) {
  // Alpha 0 and 255 are frequent, as in real art.
  int pick = static_cast<int>(rng() % 4);
  // One draw in four gives alpha 0 and one in four gives 255; the other half take any value, which
  // can again be 0 or 255.
  uint8_t a = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng() % 256);
  auto ch = [&] { return static_cast<uint8_t>(a == 0 ? 0 : rng() % (a + 1u)); };
  return {ch(), ch(), ch(), a};
}

RGBA randomImage(std::mt19937& rng, int w, int h) {
  RGBA img = RGBA::New(Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.Set(x, y, randomColor(rng));
  }
  return img;
}

// The untouched pixel of a new canvas, as it appears in the expected grids.
constexpr Color T{0, 0, 0, 0};

// Resamples with vectors of at most `bits` for as long as it lives.
struct ScalingWidth {
  // The limit is not tied to a scaler, so it stays in force for whatever is resampled next. The
  // destructor sets 512 rather than the value found on entry, so an inner scope would also end the
  // limit of an outer one.
  explicit ScalingWidth(int bits) { limitScalingWidth(bits); }
  ~ScalingWidth() { limitScalingWidth(512); }
};
constexpr int kScalingWidths[] = {512, 256, 128};

TEST(Canvas, NewCanvasSizes) {
  Canvas c = NewCanvas(3, 2);
  EXPECT_EQ(c.Bounds(), Rect::XYWH(0, 0, 3, 2));
  // 3 × 2 pixels of 4 bytes make 24, and a new canvas starts out as transparent black.
  EXPECT_EQ(c.Image().Pix, PixelBuffer(24, 0));
  // The first two sizes are negative and return a default Canvas early; 0 × 3 is not negative and
  // goes through RGBA::New instead. Both ways must end in empty bounds and no pixel bytes.
  for (auto [w, h] : {std::pair{-1, 5}, {4, -2}, {0, 3}}) {
    Canvas e = NewCanvas(w, h);
    EXPECT_TRUE(e.Bounds().Empty()) << w << "x" << h;
    EXPECT_TRUE(e.Image().Pix.empty());
    e.FillRect(Rect::XYWH(0, 0, 5, 5), {1, 1, 1, 255});  // nothing to draw on, and no harm
  }
}

// Known results of source-over in 16-bit intermediates, checked through both the fill
// and the image path. 50% black over white gives 127 (truncation), not 128.
TEST(Canvas, SourceOverArithmetic) {
  // Red of the second case by hand: the source alpha 128 leaves a = (65535 − 128 × 257) × 257 =
  // 8388223. The destination part is 200 × a / 65535 = 25599, the source part 64 × 257 = 16448,
  // and their sum 42047 >> 8 is 164.
  struct Case {
    Color dst, src, want;
  } cases[] = {
      {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},
      {{200, 100, 50, 255}, {64, 32, 0, 128}, {164, 82, 24, 255}},
      {{10, 20, 30, 40}, {100, 50, 25, 200}, {102, 54, 31, 209}},
      {{128, 64, 0, 128}, {60, 60, 60, 60}, {158, 109, 60, 158}},
      {{0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{90, 60, 30, 90}, {0, 0, 0, 0}, {90, 60, 30, 90}},
      {{90, 60, 30, 90}, {7, 8, 9, 255}, {7, 8, 9, 255}},
  };
  for (const Case& k : cases) {
    // FillRect and DrawImage reach the result by separate code, including their own shortcuts: an
    // opaque colour is stored directly by the one and copied as a whole row by the other, and a
    // fill with transparent black returns at once. Both must still agree with the formula.
    Canvas fill = NewCanvas(1, 1);
    fill.Set(0, 0, k.dst);
    fill.FillRect(Rect::XYWH(0, 0, 1, 1), k.src);
    EXPECT_EQ(fill.At(0, 0), k.want) << str({{k.dst, k.src}});
    Canvas draw = NewCanvas(1, 1);
    draw.Set(0, 0, k.dst);
    draw.DrawImage(imageOf({{k.src}}), 0, 0);
    EXPECT_EQ(draw.At(0, 0), k.want) << str({{k.dst, k.src}});
  }
}

TEST(Canvas, DrawImagePlacementAndClipping) {
  // The pixels differ in red alone and are opaque, so a drawn pixel keeps its value and shows
  // which source position it came from.
  constexpr Color A{10, 0, 0, 255}, B{20, 0, 0, 255}, C{30, 0, 0, 255}, D{40, 0, 0, 255};
  const RGBA img = imageOf({{A, B}, {C, D}});
  struct Case {
    const char* what;
    int x, y;
    Rect clip;
    Grid want;
  } cases[] = {
      {"inside", 1, 0, Rect::XYWH(0, 0, 3, 3), {{T, A, B}, {T, C, D}, {T, T, T}}},
      {"off the top left", -1, -1, Rect::XYWH(0, 0, 3, 3), {{D, T, T}, {T, T, T}, {T, T, T}}},
      {"off the bottom right", 2, 2, Rect::XYWH(0, 0, 3, 3), {{T, T, T}, {T, T, T}, {T, T, A}}},
      {"clipped to one column", 0, 1, Rect::XYWH(1, 0, 1, 3), {{T, T, T}, {T, B, T}, {T, D, T}}},
      {"clip outside the image", 0, 0, Rect::XYWH(2, 2, 1, 1), {{T, T, T}, {T, T, T}, {T, T, T}}},
      {"far away", 5, 5, Rect::XYWH(0, 0, 9, 9), {{T, T, T}, {T, T, T}, {T, T, T}}},
  };
  for (const Case& k : cases) {
    Canvas c = NewCanvas(3, 3);
    c.DrawImageClipped(img, k.x, k.y, k.clip);
    EXPECT_EQ(gridOf(c.Image()), k.want) << k.what << "\n" << str(gridOf(c.Image()));
  }

  // A source whose bounds do not start at 0,0 is placed by its minimum corner.
  RGBA moved = img;
  // Only the bounds move; the bytes stay where they are. Drawn at 0,1, the first source pixel to
  // read is Bounds.Min + (dr.Min − at) = 5,7, which must lead to the start of the buffer.
  moved.Bounds = moved.Bounds.Add({5, 7});
  Canvas c = NewCanvas(3, 3);
  c.DrawImage(moved, 0, 1);
  EXPECT_EQ(gridOf(c.Image()), (Grid{{T, T, T}, {A, B, T}, {C, D, T}}));

  // Drawing a canvas onto itself reads the original pixels.
  Canvas self(imageOf({{A, B, C}}));
  // The source is the canvas's own image, which DrawImageClipped recognises by its address and
  // copies first. Pixel C would land at x = 3 and is clipped away.
  self.DrawImage(self.Image(), 1, 0);
  EXPECT_EQ(gridOf(self.Image()), (Grid{{A, A, B}}));
}

TEST(Canvas, DrawImageCentered) {
  // Each source pixel is told apart by its red value (x + 1).
  auto row = [](int w) {
    // Red holds x + 1 so that 0 is left to mean that nothing was drawn. The value must fit in a
    // byte, which limits the width to 255.
    RGBA img = RGBA::New(Rect::XYWH(0, 0, w, 1));
    for (int x = 0; x < w; ++x) img.Set(x, 0, {static_cast<uint8_t>(x + 1), 0, 0, 255});
    return img;
  };
  // The offset is truncated, not rounded down: an image of width 4 in a rectangle of width 1 gives
  // (1 − 4) / 2 = −1, so source pixel 0 falls off the canvas and pixels 1 to 3 land on x = 0 to 2.
  // In the second case 2 + (8 − 3) / 2 = 4.
  struct Case {
    int imageWidth;
    Rect r;
    int wantX;  // where source pixel 0 lands
  } cases[] = {
      {101, Rect::XYWH(0, 0, 100, 1), 0},  // (100 − 101) / 2 truncates to 0
      {3, Rect::XYWH(2, 0, 8, 1), 4},
      {4, Rect::XYWH(0, 0, 1, 1), -1},  // larger image: sticks out, extra pixel to the right
      {2, Rect::XYWH(0, 0, 5, 1), 1},
  };
  for (const Case& k : cases) {
    // The canvas is wider than the widest image, 101, so a part that sticks out of the rectangle
    // on the right is visible. The rectangle only places the image and does not clip it.
    Canvas c = NewCanvas(120, 1);
    c.DrawImageCentered(row(k.imageWidth), k.r);
    for (int x = 0; x < 120; ++x) {
      int src = x - k.wantX;
      uint8_t want = src >= 0 && src < k.imageWidth ? static_cast<uint8_t>(src + 1) : 0;
      ASSERT_EQ(c.At(x, 0).R, want) << "width " << k.imageWidth << " x=" << x;
    }
  }
}

TEST(Canvas, DrawImageOverOpaque) {
  constexpr Color W{255, 255, 255, 255};
  const RGBA white = imageOf({{W, W}, {W, W}});

  Canvas empty = NewCanvas(2, 2);
  // The canvas alpha is the mask, so even opaque white at full strength leaves an empty canvas
  // empty.
  empty.DrawImageOverOpaque(white, 0, 0, empty.Bounds(), 255);
  EXPECT_EQ(gridOf(empty.Image()), (Grid{{T, T}, {T, T}}));

  // A half-transparent pixel takes the colour only up to its own alpha; alpha stays.
  constexpr Color H{40, 90, 128, 128}, O{0, 0, 0, 255};
  Canvas c(imageOf({{H, O}, {T, O}}));
  // The clip covers the first row, which is why the opaque black pixel below stays. For the red of
  // H, o = 128 and r = 128, so t = 128 + 127 × 40 / 255 = 147, and the cap at the pixel's alpha
  // brings it down to 128.
  c.DrawImageOverOpaque(white, 0, 0, Rect::XYWH(0, 0, 2, 1), 255);
  EXPECT_EQ(gridOf(c.Image()), (Grid{{{128, 128, 128, 128}, W}, {T, O}}));

  // Partial strength: o = 100 × 255 / 255, r = 200 × o / 255 = 78;
  // t = 150 × 100 / 255 + (255 − 78) × 60 / 255 = 58 + 41.
  Canvas p(imageOf({{{60, 60, 60, 255}}}));
  p.DrawImageOverOpaque(imageOf({{{150, 150, 150, 200}}}), 0, 0, p.Bounds(), 100);
  EXPECT_EQ(p.At(0, 0), (Color{99, 99, 99, 255}));

  // Alpha 0, or a source too faint to show (r = 0), changes nothing.
  Canvas q(imageOf({{{60, 60, 60, 255}}}));
  q.DrawImageOverOpaque(white, 0, 0, q.Bounds(), 0);
  // Here o = 200 × 255 / 255 = 200 and r = 1 × 200 / 255 = 0, so the pixel is skipped before any
  // colour is mixed.
  q.DrawImageOverOpaque(imageOf({{{1, 1, 1, 1}}}), 0, 0, q.Bounds(), 200);
  EXPECT_EQ(q.At(0, 0), (Color{60, 60, 60, 255}));
}

TEST(Canvas, TintOverOpaque) {
  constexpr Color O{200, 10, 0, 255}, H{100, 20, 0, 128}, Z{};
  // Both rows are the same, so a case that tints one row can use the other to show that pixels
  // outside the rectangle keep their values.
  const Grid start{{O, H, Z}, {O, H, Z}};
  // The alpha of the tint colour plays no part, which the 7 in the first case shows. For a
  // half-transparent pixel the target is first scaled to the pixel's own alpha: blue 64 becomes
  // 128 × 64 / 255 = 32, so the result stays premultiplied.
  struct Case {
    const char* what;
    Rect r;
    Color colour;
    uint8_t amount;
    Grid want;
  } cases[] = {
      {"full amount", Rect::XYWH(0, 0, 3, 1), {255, 0, 64, 7}, 255, {{{255, 0, 64, 255}, {128, 0, 32, 128}, Z}, start[1]}},
      {"no amount", Rect::XYWH(0, 0, 3, 2), {255, 0, 64, 255}, 0, start},
      // 200 + (0 − 200) × 100 / 255 = 200 − 78 (truncated toward zero); 10 − 3; 0 + 0.
      // Half-transparent: 100 + (0 − 100) × 100 / 255 = 61; 20 − 7.
      {"partial amount", Rect::XYWH(-5, 1, 50, 50), {0, 0, 0, 255}, 100, {start[0], {{122, 7, 0, 255}, {61, 13, 0, 128}, Z}}},
      {"outside", Rect::XYWH(3, 0, 5, 5), {255, 255, 255, 255}, 255, start},
  };
  for (const Case& k : cases) {
    Canvas c(imageOf(start));
    c.TintOverOpaque(k.r, k.colour, k.amount);
    EXPECT_EQ(gridOf(c.Image()), k.want) << k.what << "\n" << str(gridOf(c.Image()));
  }
}

TEST(Canvas, FillAndStroke) {
  // G2 is G drawn over itself, as happens in the corners of a frame: 100 × 10237595 / 65535 =
  // 15621, plus 100 × 257 = 25700, gives 41321, and >> 8 leaves 161.
  constexpr Color R{255, 0, 0, 255}, G{0, 100, 0, 100}, G2{0, 161, 0, 161};
  Canvas c = NewCanvas(4, 3);
  c.FillRect(Rect::XYWH(2, 1, 9, 9), R);
  EXPECT_EQ(gridOf(c.Image()), (Grid{{T, T, T, T}, {T, T, R, R}, {T, T, R, R}}));

  // A translucent frame shows its corners drawn twice; the inside stays.
  Canvas s = NewCanvas(4, 3);
  s.StrokeRect(Rect::XYWH(0, 0, 4, 3), G);
  EXPECT_EQ(gridOf(s.Image()), (Grid{{G2, G, G, G2}, {G, T, T, G}, {G2, G, G, G2}}));

  // A single pixel is painted four times: white under 50% black goes 127, 63, 31, 15.
  Canvas one(imageOf({{{255, 255, 255, 255}, {255, 255, 255, 255}}}));
  one.StrokeRect(Rect::XYWH(0, 0, 1, 1), {0, 0, 0, 128});
  EXPECT_EQ(gridOf(one.Image()), (Grid{{{15, 15, 15, 255}, {255, 255, 255, 255}}}));
  // StrokeRect has to reject empty rectangles itself. With width 0 the left column would still run
  // from Min.X to Min.X + 1, which is not empty, and would paint pixel 1 black.
  one.StrokeRect(Rect::XYWH(1, 0, 0, 1), {0, 0, 0, 255});
  one.StrokeRect(Rect::XYWH(1, 0, 1, -1), {0, 0, 0, 255});
  EXPECT_EQ(one.At(1, 0), (Color{255, 255, 255, 255}));

  c.Clear();
  EXPECT_EQ(c.Image().Pix, PixelBuffer(48, 0));
}

TEST(Canvas, ScaleToCopiesEqualSizesAndReusesTheResampler) {
  std::mt19937 rng(7);
  Canvas c(randomImage(rng, 800, 600));
  RGBA frame = RGBA::New(Rect::XYWH(0, 0, 800, 600));
  c.ScaleTo(frame);
  EXPECT_EQ(frame.Pix, c.Image().Pix);
  // Equal sizes take the byte copy, so no resampler is made at all.
  EXPECT_EQ(c.ScalerBuilds(), 0);

  Canvas small(randomImage(rng, 40, 30));
  RGBA big = RGBA::New(Rect::XYWH(0, 0, 60, 45));
  small.ScaleTo(big);
  const PixelBuffer first = big.Pix;
  // Any byte that the second resample failed to write would keep this filler and differ from the
  // first result.
  big.Pix.assign(big.Pix.size(), 0x55);
  small.ScaleTo(big);
  EXPECT_EQ(small.ScalerBuilds(), 1);
  EXPECT_EQ(big.Pix, first);  // every destination byte replaced, same result

  RGBA other = RGBA::New(Rect::XYWH(0, 0, 61, 45));
  small.ScaleTo(other);
  EXPECT_EQ(small.ScalerBuilds(), 2);
  // One resampler is kept, not one per size. Going to width 61 dropped the one for 60 × 45, so
  // coming back makes a third.
  small.ScaleTo(big);
  EXPECT_EQ(small.ScalerBuilds(), 3);
  // The image is replaced through the reference, without the canvas being told. ScaleTo notices
  // because it compares both sizes with those of its resampler on each call; here the source width
  // went from 40 to 41.
  small.Image() = randomImage(rng, 41, 30);
  small.ScaleTo(big);
  EXPECT_EQ(small.ScalerBuilds(), 4);

  // An empty canvas leaves the destination alone.
  const PixelBuffer kept = big.Pix;
  Canvas none = NewCanvas(0, 0);
  none.ScaleTo(big);
  EXPECT_EQ(big.Pix, kept);
  RGBA nothing;
  // The empty side is here both, then the destination alone. ScaleTo makes a resampler only once
  // it knows that neither side is empty.
  none.ScaleTo(nothing);
  small.ScaleTo(nothing);
  EXPECT_TRUE(nothing.Pix.empty());
}

// Worked-out results of the resample on tiny images (opaque black, white and red,
// and a transparent pixel): the kernel's overshoot shows, and is clipped.
TEST(ScaleTo, KnownValues) {
  constexpr Color K{0, 0, 0, 255}, W{255, 255, 255, 255}, R{200, 0, 0, 255};
  // Second case, pixel 0: four pixels shrink to two, so the centre is 0.5 and the halved distances
  // are 0.25, 0.25, 0.75 and 1.25. The weights are 0.8672, 0.8672, 0.2266 and −0.0703, in total
  // 1.8906. Green is 255 × 0.8672 / 1.8906 = 116.96, stored as 117; alpha is 255 × 1.9609 / 1.8906
  // = 264, clipped to 255.
  struct Case {
    Grid src;
    int w, h;
    Grid want;
  } cases[] = {
      {{{K, W, R, T}}, 6, 1, {{K, {123, 135, 135, 255}, {255, 239, 239, 255}, {222, 33, 33, 255}, {91, 0, 0, 120}, T}}},
      {{{K, W, R, T}}, 2, 1, {{{141, 117, 117, 255}, {122, 30, 30, 138}}}},
      {{{K, W}, {{0, 0, 128, 128}, T}},
       3,
       3,
       {{K, {136, 136, 132, 255}, W}, {{0, 0, 60, 196}, {64, 64, 96, 160}, {123, 123, 123, 123}}, {{1, 1, 129, 129}, {0, 0, 51, 51}, T}}},
  };
  for (const Case& k : cases) {
    Canvas c(imageOf(k.src));
    RGBA dst = RGBA::New(Rect::XYWH(0, 0, k.w, k.h));
    c.ScaleTo(dst);
    EXPECT_EQ(gridOf(dst), k.want) << str(gridOf(dst));
  }
}

// The resample computed the long way round, one destination pixel at a time, from the
// kernel's definition (same operations in the same order, so the bytes must agree).
double kernel(double t) { return t < 1 ? (1.5 * t - 2.5) * t * t + 1 : t < 2 ? ((-0.5 * t + 2.5) * t - 4) * t + 2 : 0; }

// Lists the source pixels that feed destination pixel `i` along one axis, with their raw weights;
// the caller divides by the total through `invTotal`. Pixel centres are mapped onto each other,
// and when shrinking the kernel is stretched by the ratio so that no source pixel is passed over.
// Near an edge the missing neighbours are left out and the total shrinks with them: from width 1
// to 3, pixel 0 has its centre at −0.33 and source pixel 0 as its one tap, which counts fully
// after division.
std::vector<std::pair<int, double>> taps(int i, int dw, int sw, double* invTotal) {
  double ratio = double(sw) / dw, half = ratio > 1 ? 2 * ratio : 2, argScale = ratio > 1 ? 1 / ratio : 1;
  double centre = (i + 0.5) * ratio - 0.5, total = 0;
  std::vector<std::pair<int, double>> out;
  for (int k = std::max(0, int(std::floor(centre - half))); k < std::min(sw, int(std::ceil(centre + half))); ++k) {
    double t = std::abs((centre - k) * argScale);
    // The kernel is 0 not only from distance 2 on but also at exactly 1, where (1.5 − 2.5) × 1 + 1
    // = 0.
    if (t >= 2 || kernel(t) == 0) continue;
    out.push_back({k, kernel(t)});
    total += kernel(t);
  }
  *invTotal = 1 / total;
  return out;
}

// Works in two steps: each source row is first summed across its columns, then the row sums are
// added with the row weights. The column total is divided out per row, the row total only at the
// end, after colours are limited to alpha.
RGBA referenceScale(const RGBA& src, int dw, int dh) {
  RGBA dst = RGBA::New(Rect::XYWH(0, 0, dw, dh));
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      double invX, invY;
      auto cols = taps(x, dw, src.Width(), &invX);
      auto rows = taps(y, dh, src.Height(), &invY);
      double sum[4] = {};
      for (auto [sy, wy] : rows) {
        double hsum[4] = {};
        for (auto [sx, wx] : cols) {
          Color p = src.At(sx, sy);
          const uint8_t ch[4] = {p.R, p.G, p.B, p.A};
          // Times 257 spreads a byte over 16 bits, so 255 becomes 65535 and the later division by
          // 65535 makes it 1.
          for (int c = 0; c < 4; ++c) hsum[c] += double(ch[c] * 257) * wx;
        }
        for (int c = 0; c < 4; ++c) sum[c] += hsum[c] * (invX / 65535) * wy;
      }
      uint8_t out[4];
      for (int c = 0; c < 4; ++c) {
        // Negative weights can push a colour sum above the alpha sum: an opaque black pixel under
        // such a weight lowers alpha but not the colours. Without the limit the result would not
        // be premultiplied.
        double v = (c < 3 ? std::min(sum[c], sum[3]) : sum[3]) * invY;
        double u = 65535 * v + 0.5;
        // The tests come before the conversion because overshoot can take the value above 65535 or
        // below 0. Full strength gives 65535.5, whose high byte is 255; anything under 1, negative
        // values included, becomes 0.
        out[c] = u >= 65536 ? 255 : u >= 1 ? uint8_t(int(u) >> 8) : 0;
      }
      dst.Set(x, y, {out[0], out[1], out[2], out[3]});
    }
  }
  return dst;
}

TEST(ScaleTo, MatchesTheKernelComputedPixelByPixel) {
  std::mt19937 rng(11);
  struct Size {
    // The sizes enlarge, shrink, or do one along each axis, as 13 × 4 to 6 × 10 does. Sources one
    // pixel wide or high leave the kernel a single tap on that axis.
    int sw, sh, dw, dh;
  } sizes[] = {{7, 5, 11, 8}, {9, 7, 4, 3}, {5, 5, 5, 9}, {1, 1, 3, 3}, {3, 1, 1, 1}, {13, 4, 6, 10}, {2, 3, 70, 2}};
  for (Size s : sizes) {
    Canvas c(randomImage(rng, s.sw, s.sh));
    const Grid want = gridOf(referenceScale(c.Image(), s.dw, s.dh));
    for (int bits : kScalingWidths) {
      ScalingWidth width(bits);
      RGBA dst = RGBA::New(Rect::XYWH(0, 0, s.dw, s.dh));
      c.ScaleTo(dst);
      EXPECT_EQ(gridOf(dst), want) << s.sw << "x" << s.sh << " to " << s.dw << "x" << s.dh << ", vectors of " << bits << " bits";
    }
  }
}

// Weights divided by their own total add up to 1, at the edges too, so a single colour must come
// out unchanged at any pair of sizes.
TEST(ScaleTo, KeepsAUniformColourExactly) {
  std::mt19937 rng(5);
  for (int n = 0; n < 20; ++n) {
    Color col = randomColor(rng);
    int sw = 1 + int(rng() % 30), sh = 1 + int(rng() % 30), dw = 1 + int(rng() % 50), dh = 1 + int(rng() % 50);
    Canvas c = NewCanvas(sw, sh);
    // On the empty canvas the fill stores the colour exactly, since (s × 257) >> 8 is s for a
    // byte. A fully transparent colour is not drawn, but the canvas already holds it.
    c.FillRect(c.Bounds(), col);
    RGBA dst = RGBA::New(Rect::XYWH(0, 0, dw, dh));
    c.ScaleTo(dst);
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) ASSERT_EQ(dst.At(x, y), col) << sw << "x" << sh << " to " << dw << "x" << dh;
    }
  }
}

// Any rectangle resampled on its own (in bands of 64 rows, from any row) equals the same
// rectangle of the whole resample, and the pixels around it are not touched. The
// rectangles take turns at the vector widths, which must not change a byte.
TEST(RegionScaler, RectangleEqualsTheSameRectangleOfTheWholeResample) {
  std::mt19937 rng(3);
  // The destination heights 150, 70 and 200 are all above 64, so resampling the full rectangle
  // takes more than one band.
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{60, 50, 90, 150}, {90, 150, 61, 70}, {40, 40, 41, 200}};
  for (Size s : sizes) {
    Canvas c(randomImage(rng, s.sw, s.sh));
    RGBA whole = RGBA::New(Rect::XYWH(0, 0, s.dw, s.dh));
    c.ScaleTo(whole);
    RegionScaler rs = newRegionScaler({s.dw, s.dh}, {s.sw, s.sh});
    // Fixed rectangles for the edges: the whole image, three rows starting at row 63, the last
    // column reaching far past the right and bottom, and a corner that begins at negative
    // coordinates.
    std::vector<Rect> rects = {Rect::XYWH(0, 0, s.dw, s.dh), Rect::XYWH(0, 63, s.dw, 3), Rect::XYWH(s.dw - 1, 0, 5, 500),
                               Rect::XYWH(-4, -4, 9, 9)};
    for (int n = 0; n < 12; ++n) {
      int x0 = int(rng() % unsigned(s.dw)), y0 = int(rng() % unsigned(s.dh));
      // The size is at least 1 and at most what is left from x0, y0, so the random rectangles are
      // never empty and stay inside the image.
      rects.push_back(Rect::XYWH(x0, y0, 1 + int(rng() % unsigned(s.dw - x0)), 1 + int(rng() % unsigned(s.dh - y0))));
    }
    for (size_t n = 0; n < rects.size(); ++n) {
      const Rect& r = rects[n];
      RGBA part = RGBA::New(whole.Bounds);
      std::fill(part.Pix.begin(), part.Pix.end(), uint8_t{0xA5});
      {
        // The inner scope ends the width limit before the pixels are compared.
        ScalingWidth width(kScalingWidths[n % 3]);
        rs.scale(part, c.Image(), r);
      }
      // The scaler gets the rectangle as it is, so it has to clip it; the expectation is clipped
      // here in the same way.
      const Rect in = r.Intersect(whole.Bounds);
      for (int y = 0; y < s.dh; ++y) {
        for (int x = 0; x < s.dw; ++x) {
          Color want = in.Contains({x, y}) ? whole.At(x, y) : Color{0xA5, 0xA5, 0xA5, 0xA5};
          ASSERT_EQ(part.At(x, y), want) << "rect " << r.Min.X << "," << r.Min.Y << " " << r.Dx() << "x" << r.Dy() << " pixel " << x << ","
                                         << y;
        }
      }
    }
  }
}

// Changing logical pixels changes device pixels only inside the affected rectangle.
TEST(RegionScaler, AffectedHoldsEveryChangedDevicePixel) {
  std::mt19937 rng(9);
  // The first pair enlarges both axes by 1.5; the second shrinks the width and enlarges the
  // height.
  for (auto [sw, sh, dw, dh] : {std::array{30, 20, 45, 30}, {45, 30, 20, 50}}) {
    RegionScaler rs = newRegionScaler({dw, dh}, {sw, sh});
    EXPECT_EQ(rs.affected(Rect::XYWH(0, 0, sw, sh)), Rect::XYWH(0, 0, dw, dh));
    EXPECT_TRUE(rs.affected(Rect::XYWH(sw, 0, 4, 4)).Empty());
    for (int n = 0; n < 10; ++n) {
      RGBA src = randomImage(rng, sw, sh);
      RGBA before = RGBA::New(Rect::XYWH(0, 0, dw, dh)), after = before;
      rs.scale(before, src, before.Bounds);
      // The rectangle may reach past the right or bottom edge by up to 3 pixels. Setting those
      // pixels is ignored, and affected receives the rectangle unclipped.
      Rect changed = Rect::XYWH(int(rng() % unsigned(sw)), int(rng() % unsigned(sh)), 1 + int(rng() % 4), 1 + int(rng() % 4));
      for (int y = changed.Min.Y; y < changed.Max.Y; ++y) {
        for (int x = changed.Min.X; x < changed.Max.X; ++x) src.Set(x, y, {255, 255, 255, 255});
      }
      rs.scale(after, src, after.Bounds);
      const Rect d = rs.affected(changed);
      for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
          // Only pixels outside `d` are compared: the rectangle may cover more than what changed,
          // but never less.
          if (!d.Contains({x, y})) {
            ASSERT_EQ(before.At(x, y), after.At(x, y)) << x << "," << y;
          }
        }
      }
    }
  }
}

// Every operation keeps a premultiplied canvas premultiplied, whatever it draws.
TEST(Canvas, EveryOperationKeepsColoursWithinAlpha) {
  std::mt19937 rng(2024);
  // Gives −4 up to range + 3, so images and rectangles also start beyond each edge of the canvas.
  auto coord = [&](int range) { return int(rng() % unsigned(range + 8)) - 4; };
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
    Canvas c(randomImage(rng, w, h));
    for (int step = 0; step < 12; ++step) {
      RGBA img = randomImage(rng, 1 + int(rng() % 20), 1 + int(rng() % 20));
      Rect r = Rect::XYWH(coord(w), coord(h), int(rng() % 30), int(rng() % 30));
      const int op = int(rng() % 8);
      switch (op) {
        case 0: c.DrawImage(img, coord(w), coord(h)); break;
        case 1: c.DrawImageCentered(img, r); break;
        case 2: c.DrawImageClipped(img, coord(w), coord(h), r); break;
        case 3: c.DrawImageOverOpaque(img, coord(w), coord(h), r, uint8_t(rng())); break;
        // The tint colour may be any four bytes, because the operation scales it to each pixel's
        // alpha. The fill and the frame below need a premultiplied colour, hence randomColor
        // there.
        case 4: c.TintOverOpaque(r, {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}, uint8_t(rng())); break;
        case 5: c.FillRect(r, randomColor(rng)); break;
        case 6: c.StrokeRect(r, randomColor(rng)); break;
        case 7: {
          RGBA dst = RGBA::New(Rect::XYWH(0, 0, 1 + int(rng() % 60), 1 + int(rng() % 60)));
          c.ScaleTo(dst);
          ASSERT_EQ(notPremultiplied(dst), "") << "scaled " << w << "x" << h << " to " << dst.Width() << "x" << dst.Height();
          // The scaled image becomes the canvas, so later steps draw on a new size and a further
          // resample starts from already resampled pixels. Coordinates are still drawn from the
          // first w and h.
          c.Image() = std::move(dst);
          break;
        }
      }
      // Checked after each step, so the message names the operation that first broke the rule and
      // not a later one that carried it on.
      ASSERT_EQ(notPremultiplied(c.Image()), "") << "round " << round << " step " << step << " operation " << op;
    }
  }
}

}  // namespace
}  // namespace vxo::ui::gfx
