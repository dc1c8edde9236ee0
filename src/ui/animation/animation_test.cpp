/*
 * Builds effect folders in memory, as maps from path to file content, and loads them through the
 * library to check names, error texts, picture order and sharing. Effects and pictures made
 * directly then test how strips are cut into frames and resampled, against pixel values worked out
 * beforehand. The last test loads the embedded effects and holds each one's settings and picture
 * sizes against a table. The generated pictures carry their column number as grey level, so a
 * wrong cut shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "base/fmt.h"
#include "support/start_gate.h"
#include "ui/animation/library.h"
#include "ui/animation/pictures.h"
#include "ui/gfx/png.h"

namespace vxo::ui::animation {
namespace {

using Files = std::map<std::string, std::string>;
using gfx::Color;

// A picture whose pixel (x, y) is opaque grey level x, so that cuts can be told apart.
gfx::RGBA ramp(int w, int h) {
  // The level is the column cut to 8 bits, so columns can be told apart only up to a width of 256.
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.Set(x, y, {uint8_t(x), uint8_t(x), uint8_t(x), 255});
  }
  return img;
}

std::string png(int w, int h) { return *gfx::EncodePNG(ramp(w, h)); }

// Settings that pass the rules for a particle effect. With `frames` at 0 both strip keys are left
// out, so the same text also serves for still pictures.
std::string particles(int frames = 0, double frameFps = 0) {
  std::string strip = frames ? Sprintf(R"(, "frames": %d, "frameFps": %v)", frames, frameFps) : "";
  return R"({"count": 5, "fps": 30, "fall": {"min": 10, "max": 20}, "opacity": {"min": 0.5, "max": 1})" + strip + "}";
}

// Has neither a count nor a fall range: a flash is valid without the particle settings.
const char* kFlash = R"({"kind": "flash", "flash": {"every": {"min": 4, "max": 9}, "duration": 0.35,
                         "opacity": 0.55, "color": "#DDE6FF"}})";

// Each call makes a new library, so no effect kept from an earlier case can hide an error. Success
// comes back as a text too, which makes an unexpected load readable in the failure message.
std::string loadError(const Files& files, std::string_view name) {
  auto effect = NewLibrary(assets::FS::FromFiles(files)).Load(name);
  return effect ? "loaded" : effect.error().Message();
}

TEST(ValidName, LowerCaseLettersDigitsDashAndUnderscore) {
  for (const char* name : {"snow", "snow_heavy", "confetti-burst", "a", "0", "2024-xmas"}) {
    EXPECT_TRUE(ValidName(name)) << name;
  }
  // Names become folder names, so separators and ".." must fail. The \xC3\xB6 bytes are one
  // non-ASCII letter in UTF-8, and "-\n" checks that a valid start does not excuse a trailing
  // newline.
  for (const char* name : {"Snow", "snow heavy", "", "snow/x", "..", "sn\xC3\xB6w", "snow.", "-\n"}) {
    EXPECT_FALSE(ValidName(name)) << name;
  }
}

TEST(Library, LoadErrorsNameTheFileAtFault) {
  // The rows follow a load from name to folder, settings and pictures. A folder without settings
  // gives the same error as no folder. The settings path becomes a folder because a file is placed
  // beneath it. With 4 frames, the 88 px picture divides into 22 px each, but 90 leaves 2 over, so
  // the error names the second picture. In the last row neither a file called just "png" nor a
  // picture in a sub-folder counts.
  struct Case {
    const char* what;
    Files files;
    const char* name;
    std::string message;
  } cases[] = {
      {"capital letter", {}, "Snow",
       R"(animation: "Snow" is not a valid effect name (lower-case letters, digits, - and _))"},
      {"space", {}, "snow heavy",
       R"(animation: "snow heavy" is not a valid effect name (lower-case letters, digits, - and _))"},
      {"empty", {}, "", R"(animation: "" is not a valid effect name (lower-case letters, digits, - and _))"},
      {"no such folder", {{"animations/snow/animation.json", particles()}}, "snoww",
       "animations/snoww: file does not exist"},
      {"folder without settings", {{"animations/snow/a.png", png(4, 4)}}, "snow",
       "animations/snow: file does not exist"},
      {"settings is a folder", {{"animations/snow/animation.json/x", "{}"}}, "snow",
       "animations/snow/animation.json: read animations/snow/animation.json: is a directory"},
      {"misspelt key",
       {{"animations/snow/animation.json", R"({"count": 5, "opactiy": 1})"}, {"animations/snow/a.png", png(4, 4)}},
       "snow", R"(animations/snow/animation.json: json: unknown field "opactiy")"},
      {"broken rule", {{"animations/snow/animation.json", R"({"fps": 30})"}, {"animations/snow/a.png", png(4, 4)}},
       "snow", "animations/snow/animation.json: count must be between 1 and 500, got 0"},
      {"strip that does not divide",
       {{"animations/bats/animation.json", particles(4, 10)},
        {"animations/bats/a.png", png(88, 12)},
        {"animations/bats/strip.png", png(90, 12)}},
       "bats", "animations/bats/strip.png: 90 px wide, which does not divide into 4 frames"},
      {"damaged picture",
       {{"animations/snow/animation.json", particles()}, {"animations/snow/bad.png", "not a png"}},
       "snow", "animations/snow/bad.png: "},  // followed by the decoder's message
      {"no pictures",
       {{"animations/snow/animation.json", particles()},
        {"animations/snow/notes.txt", "x"},
        {"animations/snow/png", "x"},
        {"animations/snow/art/a.png", png(4, 4)}},
       "snow", "animations/snow: no .png particle images"},
  };
  for (const Case& c : cases) {
    std::string got = loadError(c.files, c.name);
    // An expected text ending in ": " is only a beginning; the size check demands that some reason
    // follows it.
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(c.message) && got.size() > c.message.size()) << c.what << ": " << got;
    } else {
      EXPECT_EQ(got, c.message) << c.what;
    }
  }

  // Besides its text, the error keeps its kind, so a caller can tell a missing effect from a
  // broken one with Is.
  auto missing = NewLibrary(assets::FS::FromFiles({})).Load("snow");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), assets::kNotExist));
}

TEST(Library, LoadsPicturesInFolderOrderAndKeepsTheEffect) {
  Files files = {
      {"animations/leaves/animation.json", particles(2, 8)},
      {"animations/leaves/b.png", png(8, 3)},
      {"animations/leaves/a.PNG", png(4, 2)},  // letter case of the extension does not matter
      {"animations/leaves/c.png.txt", "x"},
      {"animations/leaves/README", "x"},
      {"animations/leaves/old/d.png", png(6, 6)},  // sub-folders are not looked into
      {"animations/lightning/animation.json", kFlash},
      {"animations/storm/animation.json", kFlash},
      {"animations/storm/glow.png", png(3, 3)},
  };
  // Files come in name order, so a.PNG, 4 by 2, is picture 0 and b.png, 8 by 3, is picture 1,
  // although b is listed first above.
  Library library = NewLibrary(assets::FS::FromFiles(files));
  auto leaves = library.Load("leaves");
  ASSERT_TRUE(leaves) << leaves.error().Message();
  EXPECT_EQ((*leaves)->Name, "leaves");
  EXPECT_EQ((*leaves)->Config.FrameCount(), 2);
  ASSERT_EQ((*leaves)->Images.size(), 2u);
  EXPECT_EQ((*leaves)->Images[0].Bounds, gfx::Rect::XYWH(0, 0, 4, 2));
  // The width is still 8 with two frames set: Images holds whole strips, and cutting is left to
  // FrameImages.
  EXPECT_EQ((*leaves)->Images[1].Bounds, gfx::Rect::XYWH(0, 0, 8, 3));
  EXPECT_EQ((*leaves)->Images[1].At(5, 1), (Color{5, 5, 5, 255}));

  // The same effect again, also through a copy of the library.
  auto again = Library(library).Load("leaves");
  ASSERT_TRUE(again);
  // Pointers are compared, not contents: the copy must share what the first library has loaded,
  // not load an equal effect of its own.
  EXPECT_EQ(again->get(), leaves->get());
  // A fresh library reads the folder again.
  auto other = NewLibrary(assets::FS::FromFiles(files)).Load("leaves");
  ASSERT_TRUE(other);
  EXPECT_NE(other->get(), leaves->get());

  // A flash needs no pictures.
  auto lightning = library.Load("lightning");
  ASSERT_TRUE(lightning) << lightning.error().Message();
  EXPECT_TRUE((*lightning)->Config.IsFlash());
  EXPECT_TRUE((*lightning)->Images.empty());
  // A picture beside a flash is no error either.
  EXPECT_TRUE(library.Load("storm"));
}

TEST(Library, ConcurrentLoadsShareOneEffect) {
  Library library = NewLibrary(assets::FS::FromFiles({
      {"animations/snow/animation.json", particles()},
      {"animations/snow/a.png", png(5, 5)},
      {"animations/snow/b.png", png(7, 7)},
  }));
  constexpr int kThreads = 8;
  // One slot for each thread, sized beforehand, so the threads write without a lock and the vector
  // never moves.
  std::vector<EffectPtr> got(kThreads);
  vxo::testing::StartGate start(kThreads);
  {
    // The threads join when this block ends, so the slots are read only after the last write.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        // Waiting here makes the threads ask for the effect at about the same time, while the
        // library has not loaded it yet. Without the gate the first could finish before the last
        // starts, and nothing would be tested.
        start.ArriveAndWait();
        auto effect = library.Load("snow");
        // A failed load leaves the slot null. The checks below catch it: slot 0 must be set, and
        // the others must equal it.
        if (effect) got[static_cast<size_t>(i)] = *effect;
      });
    }
  }
  ASSERT_TRUE(got[0]);
  for (const EffectPtr& e : got) EXPECT_EQ(e.get(), got[0].get());
}

TEST(Effect, FramesAreCutOnceAndResampledOncePerScale) {
  // Two pictures: a strip of 4 frames 3 px wide, and one of 4 frames 2 px wide.
  Effect effect("bats", [] {
    // Only the frame count matters here, and the effect is built without the library, so the other
    // settings keep their defaults.
    Config c;
    c.Frames = 4;
    return c;
  }(), {ramp(12, 3), ramp(8, 2)});

  // The set is indexed by picture, then by frame.
  auto at1 = effect.FrameImages(1);
  ASSERT_EQ(at1->size(), 2u);
  ASSERT_EQ((*at1)[0].size(), 4u);
  ASSERT_EQ((*at1)[1].size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const gfx::RGBA& frame = (*at1)[0][static_cast<size_t>(i)];
    EXPECT_EQ(frame.Bounds, gfx::Rect::XYWH(0, 0, 3, 3));
    // Frame i starts at column 3i of the strip, so frame 2 holds levels 6 to 8: 6 at its left edge
    // and 8 at its right.
    uint8_t left = uint8_t(3 * i);
    EXPECT_EQ(frame.At(0, 2), (Color{left, left, left, 255})) << "frame " << i;
    EXPECT_EQ(frame.At(2, 0), (Color{uint8_t(left + 2), uint8_t(left + 2), uint8_t(left + 2), 255})) << "frame " << i;
  }
  // Equal here means the same shared set, so a second request cuts nothing anew.
  EXPECT_EQ(effect.FrameImages(1), at1);

  // Every caller at 1.5, however many and from whichever thread, gets the one set made
  // by a single resampling.
  constexpr int kThreads = 6;
  std::vector<std::shared_ptr<const FrameSet>> got(kThreads);
  vxo::testing::StartGate start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.ArriveAndWait();
        got[static_cast<size_t>(i)] = effect.FrameImages(1.5);
      });
    }
  }
  for (const auto& set : got) EXPECT_EQ(set, got[0]);
  EXPECT_EQ(effect.FrameImages(1.5), got[0]);
  EXPECT_NE(got[0], at1);
  EXPECT_EQ((*got[0])[0][3].Bounds, gfx::Rect::XYWH(0, 0, 5, 5));  // 4.5 rounds away from zero
  // 2 px times 1.5 is exactly 3, so no rounding is involved; each picture is sized by its own
  // frame width.
  EXPECT_EQ((*got[0])[1][0].Bounds, gfx::Rect::XYWH(0, 0, 3, 3));
  // Even a scale this close to 1.5 gets a set of its own, and asking again finds that set.
  EXPECT_EQ(effect.FrameImages(1.5 + 1e-12), effect.FrameImages(1.5 + 1e-12));
  EXPECT_NE(effect.FrameImages(1.5 + 1e-12), got[0]);  // scales are compared exactly
  // Scales no window asks for give the frames at 1.
  EXPECT_EQ(effect.FrameImages(0), at1);
  // NaN equals nothing, not even itself, so a search by exact scale could never find it again; it
  // has to be replaced by 1.
  EXPECT_EQ(effect.FrameImages(NAN), at1);
}

// One row of pixels as grey levels (alpha 255), or as alpha levels of white.
gfx::RGBA row(std::vector<uint8_t> levels, bool asAlpha = false) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, int(levels.size()), 1));
  for (size_t x = 0; x < levels.size(); ++x) {
    uint8_t v = levels[x];
    // Pixels are premultiplied, so white at alpha v is v in all four channels.
    img.Set(int(x), 0, asAlpha ? Color{v, v, v, v} : Color{v, v, v, 255});
  }
  return img;
}

// Walks the picture's own Bounds, row by row, so a picture whose origin is not 0,0 reads the same
// as one that starts there.
std::vector<Color> pixels(const gfx::RGBA& img) {
  std::vector<Color> out;
  for (int y = img.Bounds.Min.Y; y < img.Bounds.Max.Y; ++y) {
    for (int x = img.Bounds.Min.X; x < img.Bounds.Max.X; ++x) out.push_back(img.At(x, y));
  }
  return out;
}

Color grey(uint8_t v) { return {v, v, v, 255}; }

TEST(CutFrames, CopiesEachFramesColumns) {
  // The tens digit names the frame and the units digit the column: 21 is the second column of the
  // second frame.
  auto picture = row({10, 11, 20, 21, 30, 31});
  picture.Bounds = picture.Bounds.Add({5, 7});  // frames come out at 0,0 whatever the picture's origin
  auto frames = cutFrames(picture, 3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(pixels(frames[0]), (std::vector{grey(10), grey(11)}));
  EXPECT_EQ(pixels(frames[1]), (std::vector{grey(20), grey(21)}));
  EXPECT_EQ(pixels(frames[2]), (std::vector{grey(30), grey(31)}));
  EXPECT_EQ(frames[2].Bounds, gfx::Rect::XYWH(0, 0, 2, 1));
  // Both counts mean a picture that is not a strip, which comes back as one whole frame. Only
  // pixels are compared, since the picture's origin is still 5,7.
  for (int n : {0, 1}) {
    auto whole = cutFrames(picture, n);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(pixels(whole[0]), pixels(picture));
  }
}

TEST(ScaleImage, CatmullRomOnKnownRows) {
  // Up by 2: the curve overshoots beyond the edges and is clamped there.
  auto up = scaleImage(row({0, 255}), 2);
  EXPECT_EQ(up.Bounds, gfx::Rect::XYWH(0, 0, 4, 2));
  EXPECT_EQ(pixels(up),
            (std::vector{grey(0), grey(53), grey(202), grey(255), grey(0), grey(53), grey(202), grey(255)}));
  // Down by 2: the kernel widens so that all four pixels count.
  auto down = scaleImage(row({0, 0, 255, 255}), 0.5);
  EXPECT_EQ(down.Bounds, gfx::Rect::XYWH(0, 0, 2, 1));  // height 0.5 rounds to 1
  EXPECT_EQ(pixels(down), (std::vector{grey(21), grey(234)}));
  // Premultiplied: a fade-in from transparent stays valid, colour never above alpha.
  auto fade = scaleImage(row({0, 255}, true), 2);
  EXPECT_EQ(pixels(fade)[0], (Color{0, 0, 0, 0}));
  EXPECT_EQ(pixels(fade)[1], (Color{53, 53, 53, 53}));
}

TEST(ScaleImage, SizesAndFlatPictures) {
  // Halves round up, as 5 × 1.5 = 7.5 gives 8 and 10 × 0.25 = 2.5 gives 3. No side drops below 1:
  // 1 × 0.1 would round to 0, and scales of 0 or less give a single pixel.
  struct Case {
    int w, h;
    double s;
    int wantW, wantH;
  } cases[] = {
      {3, 3, 1.5, 5, 5}, {5, 2, 1.5, 8, 3}, {1, 1, 0.1, 1, 1}, {10, 4, 0.25, 3, 1}, {2, 2, 0, 1, 1}, {4, 4, -2, 1, 1},
  };
  // A valid premultiplied colour, as no channel exceeds the alpha of 128.
  const Color flat{64, 32, 0, 128};
  for (const Case& c : cases) {
    auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, c.w, c.h));
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) img.Set(x, y, flat);
    }
    auto scaled = scaleImage(img, c.s);
    EXPECT_EQ(scaled.Bounds, gfx::Rect::XYWH(0, 0, c.wantW, c.wantH)) << c.w << "x" << c.h << " at " << c.s;
    // A flat picture must stay exactly flat, which holds only if the weights sum to 1 everywhere,
    // also at the edges where part of the kernel lies outside.
    for (Color p : pixels(scaled)) ASSERT_EQ(p, flat) << c.w << "x" << c.h << " at " << c.s;
  }
  // At 1 nothing changes.
  auto picture = ramp(7, 3);
  // The raw bytes are compared, so scale 1 may not bring in any rounding.
  EXPECT_EQ(scaleImage(picture, 1).Pix, picture.Pix);
}

// The shipped effects: what each one's settings and pictures are.
struct Shipped {
  const char* name;
  int count;
  // The table fills these fields by position, so their order has to match the rows; a swap between
  // two of them would still compile.
  double fps, fallMin, fallMax, swayAmp, swayPeriod, wind, opMin, opMax, twinkleAmp, twinklePeriod;
  // 0 when the pictures are still images and not strips.
  int frames;
  double frameFps;
  std::vector<std::pair<int, int>> pictures;  // in folder order
};

TEST(Shipped, EveryEffectLoadsWithItsSettings) {
  using P = std::vector<std::pair<int, int>>;
  // Sizes are those of whole strips: the bats' 88 px over 4 frames make 22 px each. P(5, {48, 8})
  // with parentheses means five pictures of one size, while P{...} with braces lists them singly.
  const std::vector<Shipped> table = {
      {"bats", 7, 30, -8, -3, 0, 0, 55, 0.85, 1, 0, 0, 4, 10, P{{88, 12}, {64, 9}}},
      {"butterflies", 9, 30, -12, -4, 22, 3, 10, 0.9, 1, 0, 0, 4, 12, P(3, {64, 14})},
      {"confetti", 60, 30, 45, 90, 14, 1.8, 8, 0.9, 1, 0, 0, 6, 12, P(5, {48, 8})},
      {"confetti-burst", 150, 30, 140, 260, 20, 1.4, 0, 0.9, 1, 0, 0, 6, 16, P(5, {48, 8})},
      {"dust", 60, 30, 3, 9, 8, 6, 3, 0.5, 1, 0.7, 2.5, 0, 0, P{{3, 3}, {5, 5}, {7, 7}}},
      {"embers", 40, 30, -60, -25, 8, 2.5, 5, 0.6, 1, 0, 0, 0, 0, P{{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {"feathers", 18, 30, 14, 30, 30, 4.5, 6, 0.75, 0.95, 0, 0, 0, 0, P(6, {20, 20})},
      {"fireflies", 24, 30, -14, -5, 14, 4, 0, 0.75, 1, 0.9, 2, 0, 0, P{{5, 5}, {7, 7}, {9, 9}}},
      {"fog", 6, 20, 0, 0, 0, 0, 12, 0.35, 0.6, 0, 0, 0, 0, P{{260, 110}, {220, 90}, {300, 130}}},
      {"hearts", 22, 30, 15, 32, 12, 3.5, 0, 0.7, 0.95, 0, 0, 0, 0, P{{11, 10}, {13, 12}, {15, 14}, {9, 8}}},
      {"leaves", 26, 30, 22, 45, 24, 3.5, 14, 0.85, 1, 0, 0, 8, 8, P(4, {128, 16})},
      {"lightning", 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, P{}},
      {"rain", 110, 30, 480, 620, 0, 0, 70, 0.35, 0.7, 0, 0, 0, 0, P{{4, 16}, {4, 20}, {5, 24}}},
      {"runes", 16, 30, -22, -10, 6, 5, 0, 0.6, 0.95, 0.8, 3, 0, 0, P(6, {14, 14})},
      {"sakura", 45, 30, 20, 40, 18, 3, 12, 0.8, 1, 0, 0, 0, 0, P(6, {12, 12})},
      {"snow", 70, 30, 18, 55, 10, 5, 4, 0.45, 0.95, 0, 0, 0, 0, P{{3, 3}, {5, 5}, {7, 7}, {9, 9}}},
  };
  const assets::FS& fsys = assets::Embedded();
  auto dirs = fsys.ReadDir(std::string(kRoot));
  ASSERT_TRUE(dirs) << dirs.error().Message();
  std::set<std::string> folders, named;
  for (const auto& d : *dirs) {
    // Plain files beside the effect folders are passed over.
    if (d.isDir) folders.insert(d.name);
  }
  for (const Shipped& s : table) named.insert(s.name);
  // Compared both ways: a new effect folder without a row fails here, and so does a row whose
  // folder is gone.
  EXPECT_EQ(folders, named);

  Library library = NewLibrary(fsys);
  for (const Shipped& s : table) {
    SCOPED_TRACE(s.name);
    auto effect = library.Load(s.name);
    ASSERT_TRUE(effect) << effect.error().Message();
    const Config& c = (*effect)->Config;
    EXPECT_EQ(c.Count, s.count);
    // Exact comparison works for these doubles, because the same decimal in the settings and in
    // the table is read as the same value.
    EXPECT_EQ(c.FPS, s.fps);
    EXPECT_EQ(c.Fall.Min, s.fallMin);
    EXPECT_EQ(c.Fall.Max, s.fallMax);
    EXPECT_EQ(c.Sway.Amplitude, s.swayAmp);
    EXPECT_EQ(c.Sway.Period, s.swayPeriod);
    EXPECT_EQ(c.Wind, s.wind);
    EXPECT_EQ(c.Opacity.Min, s.opMin);
    EXPECT_EQ(c.Opacity.Max, s.opMax);
    EXPECT_EQ(c.Twinkle.Amplitude, s.twinkleAmp);
    EXPECT_EQ(c.Twinkle.Period, s.twinklePeriod);
    EXPECT_EQ(c.Frames, s.frames);
    EXPECT_EQ(c.FrameFPS, s.frameFps);
    P sizes;
    for (const auto& img : (*effect)->Images) sizes.emplace_back(img.Width(), img.Height());
    // Comparing the lists also checks the number of pictures and their order in the folder.
    EXPECT_EQ(sizes, s.pictures);
    // Every picture shows something, and its frames stay valid premultiplied pixels
    // when resampled for a high-DPI window.
    for (const auto& frames : *(*effect)->FrameImages(1.5)) {
      for (const auto& frame : frames) {
        bool visible = false;
        for (Color p : pixels(frame)) {
          visible = visible || p.A > 0;
          // Catmull-Rom overshoots at sharp edges and could lift a colour above its alpha, so the
          // pixels are checked after scaling and not as loaded.
          ASSERT_TRUE(p.R <= p.A && p.G <= p.A && p.B <= p.A);
        }
        EXPECT_TRUE(visible);
      }
    }
  }
  auto lightning = library.Load("lightning");
  ASSERT_TRUE(lightning);
  // Flash is absent in particle effects, so it has to be tested before the line below reads
  // through it.
  ASSERT_TRUE((*lightning)->Config.Flash);
  const FlashConfig& f = *(*lightning)->Config.Flash;
  EXPECT_EQ(f.Every.Min, 4);
  EXPECT_EQ(f.Every.Max, 9);
  EXPECT_EQ(f.Duration, 0.35);
  EXPECT_EQ(f.Opacity, 0.55);
  // The hex digits of the setting become the three channels. Alpha is 255 although Opacity is
  // 0.55: the colour does not include the opacity, and a caller has to apply that separately.
  EXPECT_EQ(f.RGBA(), (Color{0xDD, 0xE6, 0xFF, 255}));
}

}  // namespace
}  // namespace vxo::ui::animation
