#include "ui/gfx/composer.h"

#include <gtest/gtest.h>

#include <random>

namespace vxo::ui::gfx {
namespace {

// A scene of a background gradient, a few controls (opaque, translucent, with soft
// edges) and effects (small translucent squares at device resolution). Every part is a
// pure function of the scene's fields, so two composers of one scene agree.
struct Scene : Parts {
  struct Control {
    Rect r;
    Color c;
  };
  std::vector<Control> controls;
  std::vector<Control> particles;  // device coordinates
  bool effects = true;
  int lowerRenders = 0;

  bool HasEffects() override { return effects; }
  void RenderLower(Canvas& c) override {
    ++lowerRenders;
    for (int y = 0; y < c.Height(); ++y) {
      for (int x = 0; x < c.Width(); ++x) {
        c.Set(x, y, {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), static_cast<uint8_t>((x ^ y) * 7), 255});
      }
    }
  }
  void RenderUpper(Canvas& c) override {
    for (const Control& k : controls) {
      c.FillRect(k.r, k.c);
      c.StrokeRect(k.r, Color{0, 0, 0, 120});  // a soft edge
    }
  }
  void RenderEffects(Canvas& c, double) override {
    for (const Control& p : particles) c.FillRect(p.r, p.c);
  }
};

Scene randomScene(std::mt19937& rng, int w, int h) {
  Scene s;
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 6; ++i) {
    uint8_t a = static_cast<uint8_t>(pick(0, 3) == 0 ? 255 : pick(60, 255));
    s.controls.push_back({Rect::XYWH(pick(-5, w - 5), pick(-5, h - 5), pick(3, 30), pick(3, 20)),
                          {static_cast<uint8_t>(pick(0, a)), static_cast<uint8_t>(pick(0, a)), static_cast<uint8_t>(pick(0, a)), a}});
  }
  for (int i = 0; i < 20; ++i) {
    uint8_t a = static_cast<uint8_t>(pick(40, 255));
    s.particles.push_back({Rect::XYWH(pick(0, w * 2), pick(0, h * 2), pick(1, 4), pick(1, 4)), {a, a, a, a}});
  }
  return s;
}

RGBA frame(Point size) { return RGBA::New(Rect::XYWH(0, 0, size.X, size.Y)); }

// Pixels in which two frames of one size differ outside `r`.
int differencesOutside(const RGBA& a, const RGBA& b, const Rect& r) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (!r.Contains({x, y}) && a.At(x, y) != b.At(x, y)) ++n;
    }
  }
  return n;
}
Point deviceSize(int w, int h, double scale) {
  return {static_cast<int>(w * scale + 0.5), static_cast<int>(h * scale + 0.5)};
}

// The frame of a fresh composer: everything rendered and scaled from scratch.
RGBA fromScratch(Scene& s, int w, int h, double scale) {
  Composer fresh(w, h);
  RGBA out = frame(deviceSize(w, h, scale));
  fresh.Compose(s, out, scale);
  return out;
}

TEST(Composer, ComposingAgainWithoutInvalidateRendersNothing) {
  std::mt19937 rng(1);
  Scene s = randomScene(rng, 60, 40);
  s.effects = false;
  Composer c(60, 40);
  RGBA a = frame({90, 60}), b = frame({90, 60});
  EXPECT_TRUE(c.Compose(s, a, 1.5));
  EXPECT_FALSE(c.Compose(s, b, 1.5));
  EXPECT_EQ(s.lowerRenders, 1);
  EXPECT_EQ(a.Pix, b.Pix);
  EXPECT_TRUE(c.HasScaler());

  Composer same(60, 40);
  RGBA one = frame({60, 40});
  same.Compose(s, one, 1.0);
  EXPECT_FALSE(same.HasScaler());
  Canvas direct = NewCanvas(60, 40);
  s.RenderLower(direct);
  s.RenderUpper(direct);
  EXPECT_EQ(one.Pix, direct.Image().Pix);  // equal sizes: copied, not resampled
}

// After one control changes, only the device rectangle that reads it is re-scaled and
// the frame equals a frame composed from scratch, at several scales, with effects.
TEST(Composer, ChangedControlRescalesOnlyItsRectangle) {
  for (double scale : {1.25, 1.5, 2.0}) {
    std::mt19937 rng(7);
    Scene s = randomScene(rng, 80, 60);
    s.controls[0] = {Rect::XYWH(20, 10, 12, 4), {200, 100, 0, 255}};
    Composer c(80, 60);
    RGBA out = frame(deviceSize(80, 60, scale));
    c.Compose(s, out, scale);

    s.controls[0].c = {0, 120, 240, 255};  // hover
    c.Invalidate();
    EXPECT_TRUE(c.Compose(s, out, scale));
    RegionScaler probe = newRegionScaler(deviceSize(80, 60, scale), {80, 60});
    EXPECT_EQ(c.LastScaled(), probe.affected(Rect::XYWH(20, 10, 12, 4))) << scale;
    EXPECT_EQ(out.Pix, fromScratch(s, 80, 60, scale).Pix) << scale;
  }
}

TEST(Composer, IncrementalEqualsFullComposition) {
  std::mt19937 rng(42);
  for (int round = 0; round < 12; ++round) {
    double scale = std::array{1.0, 1.25, 1.5, 2.0, 0.75}[static_cast<size_t>(round) % 5];
    Scene s = randomScene(rng, 50, 40);
    Composer c(50, 40);
    RGBA out = frame(deviceSize(50, 40, scale));
    c.Compose(s, out, scale);
    for (int step = 0; step < 4; ++step) {
      Scene next = randomScene(rng, 50, 40);
      // Change a random subset of controls and move the particles.
      for (size_t i = 0; i < s.controls.size(); ++i) {
        if (rng() % 3 == 0) s.controls[i] = next.controls[i];
      }
      s.particles = next.particles;
      const bool hadEffects = s.effects;
      if (rng() % 5 == 0) s.effects = !s.effects;
      RGBA before = out;
      c.Invalidate();
      c.Compose(s, out, scale);
      ASSERT_EQ(out.Pix, fromScratch(s, 50, 40, scale).Pix) << "round " << round << " step " << step;
      // Whatever changed lies inside LastChanged; with effects now or before, that is all.
      EXPECT_EQ(differencesOutside(before, out, c.LastChanged()), 0) << "round " << round << " step " << step;
      if (s.effects || hadEffects) {
        EXPECT_EQ(c.LastChanged(), out.Bounds);
      }
      // Effects alone (no invalidation) still match.
      s.particles = randomScene(rng, 50, 40).particles;
      before = out;
      EXPECT_FALSE(c.Compose(s, out, scale));
      ASSERT_EQ(out.Pix, fromScratch(s, 50, 40, scale).Pix) << "round " << round << " step " << step;
      if (!s.effects) {
        EXPECT_TRUE(c.LastChanged().Empty());
      }
      EXPECT_EQ(differencesOutside(before, out, c.LastChanged()), 0) << "round " << round << " step " << step;
    }
  }
}

TEST(Composer, EffectsShowThroughTransparencyOnly) {
  Scene s;
  s.controls = {{Rect::XYWH(0, 0, 10, 20), {10, 20, 30, 255}}};  // an opaque control on the left
  s.particles = {{Rect::XYWH(0, 0, 20, 20), {200, 200, 200, 200}}};
  Composer c(20, 20);
  RGBA out = frame({20, 20});
  c.Compose(s, out, 1.0);
  EXPECT_EQ(c.Keep().keep[5 * 20 + 4], 0);     // under the opaque control
  EXPECT_EQ(c.Keep().keep[5 * 20 + 15], 255);  // over transparency
  EXPECT_EQ(out.At(4, 5), (Color{10, 20, 30, 255}));  // the control is left as it is
  // Over the plain background the effect pixels arrive as they are (the chunk is plain).
  Canvas expect = NewCanvas(20, 20);
  s.RenderLower(expect);
  expect.FillRect(Rect::XYWH(0, 0, 20, 20), {200, 200, 200, 200});
  EXPECT_EQ(out.At(15, 10), expect.At(15, 10));

  // Effects off and on again: the keep mask is rebuilt completely.
  s.effects = false;
  c.Compose(s, out, 1.0);
  s.effects = true;
  EXPECT_TRUE(c.Compose(s, out, 1.0));
  EXPECT_EQ(c.LastKeep(), Rect::XYWH(0, 0, 20, 20));
}

TEST(ComposerParts, AddEffectsClampsToAlphaAndIgnoresAlphaAlone) {
  RGBA dst = frame({16, 1}), work = frame({16, 1}), lower = frame({16, 1});
  for (int x = 0; x < 16; ++x) {
    dst.Set(x, 0, {100, 100, 100, 120});
    lower.Set(x, 0, {50, 50, 50, 255});
    work.Set(x, 0, {50, 50, 50, 255});
  }
  std::vector<uint8_t> keep(16, 255), plain(1, 0);
  keep[1] = 0;
  keep[2] = 128;
  work.Set(0, 0, {250, 0, 50, 255});  // full: +200 clamps to the alpha 120, −50 clamps to 0
  work.Set(1, 0, {250, 0, 50, 255});  // keep 0: unchanged
  work.Set(2, 0, {250, 0, 50, 255});  // 128 × 200 / 255 = 100 → 120 (clamped); 128 × −50 / 255 = −25 → 75
  work.Set(3, 0, {50, 50, 50, 10});   // alpha alone: ignored
  addEffects(dst, work, lower, keep, plain);
  EXPECT_EQ(dst.At(0, 0), (Color{120, 50, 100, 120}));
  EXPECT_EQ(dst.At(1, 0), (Color{100, 100, 100, 120}));
  EXPECT_EQ(dst.At(2, 0), (Color{120, 75, 100, 120}));
  EXPECT_EQ(dst.At(3, 0), (Color{100, 100, 100, 120}));
  plain[0] = 1;  // a plain chunk takes the effect pixels as they are, alpha included
  addEffects(dst, work, lower, keep, plain);
  EXPECT_EQ(dst.At(3, 0), (Color{50, 50, 50, 10}));
}

// The shortcut through uniform 4×4 blocks and the range split by columns give exactly
// 255 − coverage at every device pixel, at enlargements and reductions alike.
TEST(ComposerParts, KeepIsTheInverseCoverageEverywhere) {
  std::mt19937 rng(21);
  RGBA upper = frame({37, 23});
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      // Blocks of one alpha (0, 255 or in between) with a few noisy pixels.
      uint8_t a = (x / 8 + y / 6) % 3 == 0 ? 0 : (x / 8 + y / 6) % 3 == 1 ? 255 : 140;
      if (rng() % 9 == 0) a = static_cast<uint8_t>(rng());
      upper.Set(x, y, {0, 0, 0, a});
    }
  }
  for (double scale : {0.5, 0.8, 1.25, 1.5, 2.0}) {
    const Point device = deviceSize(37, 23, scale);
    Keeper k = newKeeper({37, 23}, device, Keeper{}, scale);
    k.update(upper, Rect{{0, 0}, device});
    for (int i = 0; i < device.Y; ++i) {
      for (int j = 0; j < device.X; ++j) {
        ASSERT_EQ(k.keep[static_cast<size_t>(i * device.X + j)], 255 - coverage(upper, k.xs[static_cast<size_t>(j)], k.ys[static_cast<size_t>(i)]))
            << "scale " << scale << " pixel " << j << "," << i;
      }
    }
  }
}

TEST(ComposerParts, CoverageAndChangeDetection) {
  RGBA upper = frame({4, 4});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) upper.Set(x, y, {0, 0, 0, 255});
  }
  // At the corner only taps inside count, renormalised: a fully opaque image covers 255.
  EXPECT_EQ(coverage(upper, -0.25, -0.25), 255);
  EXPECT_EQ(coverage(upper, 0, 0), 255);
  EXPECT_EQ(coverage(frame({4, 4}), 1.5, 1.5), 0);

  RGBA a = frame({40, 10}), b = frame({40, 10});
  EXPECT_TRUE(changedRect(a, b).Empty());
  b.Set(3, 2, {1, 0, 0, 0});
  b.Set(37, 7, {0, 0, 0, 1});
  b.Set(20, 5, {0, 1, 0, 0});
  EXPECT_EQ(changedRect(a, b), (Rect{{3, 2}, {38, 8}}));
  EXPECT_EQ(alphaChangedRect(a, b), (Rect{{37, 7}, {38, 8}}));
}

}  // namespace
}  // namespace vxo::ui::gfx
