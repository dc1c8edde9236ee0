// Fonts and text. The machine's own fonts never take part: the system's fonts are one
// copy of Go Regular (on Linux fontconfig is pointed at a folder of this test's own; on
// Windows the file is put into the Windows fonts folder of the test's Wine prefix, which
// is otherwise empty, and taken out again), the client's shipped fonts are a lookup over
// the Go fonts (read from the build machine's folder) and a hand-made box font, and the
// rest is the compiled-in face. The same FreeType and HarfBuzz draw on both systems, so
// the golden image holds on both.
//
// The golden image testdata/text.png is rewritten by running the test with
// VXO_UPDATE_GOLDEN=1 (look at the picture before committing it).
#include "ui/gfx/text.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fontconfig/fontconfig.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "base/utf8.h"
#include "support/temp_dir.h"
#include "ui/gfx/mask.h"
#include "ui/gfx/png.h"
#include "ui/gfx/test_font.h"
#include "ui/gfx/text_layout.h"

namespace vxo::ui::gfx {
namespace {

std::string goFont(const std::string& file) {
  std::string data = vxo::testing::ReadFile(std::string(VXO_GO_FONTS_DIR) + "/" + file);
  EXPECT_FALSE(data.empty()) << file;
  return data;
}

// The system's fonts for this test: only Go-Regular.ttf.
class SystemFonts : public ::testing::Environment {
 public:
#ifdef _WIN32
  // The Windows fonts folder ("%SystemRoot%\Fonts", as the look-up finds it); a file
  // that was there before the test is left alone.
  void SetUp() override {
    const char* root = std::getenv("SystemRoot");
    ASSERT_NE(root, nullptr);
    path_ = std::string(root) + "\\Fonts\\Go-Regular.ttf";
    if (std::filesystem::exists(path_)) return;
    vxo::testing::WriteFile(path_, goFont("Go-Regular.ttf"));
    ASSERT_EQ(vxo::testing::ReadFile(path_), goFont("Go-Regular.ttf")) << "cannot write " << path_;
    installed_ = true;
  }
  void TearDown() override {
    if (installed_) std::filesystem::remove(path_);
  }
  static std::string RegularPath() { return path_; }

 private:
  static inline std::string path_;
  bool installed_ = false;
#else
  void SetUp() override {
    vxo::testing::WriteFile(dir_ / "fonts/Go-Regular.ttf", goFont("Go-Regular.ttf"));
    vxo::testing::WriteFile(dir_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + dir_ / "fonts" +
                                                     "</dir>\n  <cachedir>" + dir_ / "cache" +
                                                     "</cachedir>\n</fontconfig>\n");
    setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
    ASSERT_TRUE(FcInitReinitialize());
  }
  void TearDown() override { FcFini(); }

  static std::string RegularPath() { return dir_ / "fonts/Go-Regular.ttf"; }

 private:
  static inline vxo::testing::TempDir dir_;
#endif
};
[[maybe_unused]] ::testing::Environment* const systemFonts = ::testing::AddGlobalTestEnvironment(new SystemFonts);

// A lookup over named files that remembers what it was asked.
struct Shipped {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  FontLookup Lookup() {
    return [this](const std::string& name) -> std::optional<std::string> {
      asked.push_back(name);
      auto it = files.find(name);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

constexpr const char* kEmbedded = "Go Bold (embedded)";

TEST(FontSet, FileListResolution) {
  vxo::testing::TempDir tmp;
  std::string fullPath = tmp / "Go-Regular.ttf";
  vxo::testing::WriteFile(fullPath, goFont("Go-Regular.ttf"));
  const std::string system = SystemFonts::RegularPath();

  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::map<std::string, std::string> shipped;
    std::string wantName;
    std::vector<std::string> wantAsked;
  } cases[] = {
      {"a full path is never tried", {fullPath, "nowhere.ttf"}, {}, kEmbedded, {"nowhere.ttf"}},
      {"only bare names are looked for",
       {"", "fonts/Go-Regular.ttf", "fonts\\Go-Regular.ttf", "C:Go-Regular.ttf"},
       {{"fonts/Go-Regular.ttf", goFont("Go-Regular.ttf")}},
       kEmbedded,
       {}},
      {"a system font by file name", {"nowhere.ttf", "Go-Regular.ttf"}, {}, system, {"nowhere.ttf", "Go-Regular.ttf"}},
      {"system file names match without regard to case", {"go-regular.TTF"}, {}, system, {"go-regular.TTF"}},
      {"the shipped file wins over the system's",
       {"Go-Regular.ttf"},
       {{"Go-Regular.ttf", goFont("Go-Medium.ttf")}},
       "Go-Regular.ttf (shipped with the client)",
       {"Go-Regular.ttf"}},
      {"a shipped file that is no font is passed over",
       {"broken.ttf", "Go-Regular.ttf"},
       {{"broken.ttf", "not a font"}},
       system,
       {"broken.ttf", "Go-Regular.ttf"}},
  };
  for (const Case& c : cases) {
    Shipped shipped{c.shipped, {}};
    auto set = NewFontSetFrom(shipped.Lookup(), c.files);
    EXPECT_EQ(set->Name(), c.wantName) << c.what;
    EXPECT_EQ(shipped.asked, c.wantAsked) << c.what;
  }
  EXPECT_EQ(NewFontSet({})->Name(), kEmbedded);
  EXPECT_EQ(NewFontSet({"Go-Regular.ttf"})->Name(), system);
}

TEST(FontSet, ShippedFontDrawsWithTheFallbackForWhatItLacks) {
  // The box font has "A" only: a 15 px wide advance at an em of 30 px (22.5 points),
  // 3 px less after another "A".
  Shipped shipped{{{"box.ttf", testing::BoxFont()}}, {}};
  auto box = NewFontSetFrom(shipped.Lookup(), {"box.ttf"});
  auto embedded = NewFontSet({});
  ASSERT_EQ(box->Name(), "box.ttf (shipped with the client)");
  const double pt = 22.5;

  EXPECT_EQ(MeasureText(*box, "AAA", pt), 45 - 2 * 3);
  EXPECT_EQ(LineHeight(*box, pt), 30);  // ascender 800 + descender 200 of 1000
  EXPECT_EQ(MeasureText(*box, "AЖ", pt), 15 + MeasureText(*embedded, "Ж", pt));

  // "Ж" comes out exactly as the compiled-in face draws it; "A" is the box.
  auto draw = [&](const FontSet& set, std::string_view text) {
    RGBA img = RGBA::New(Rect::XYWH(0, 0, 40, 40));
    set.Face(pt)->Draw(img, {2 * 64, 30 * 64}, text, {255, 255, 255, 255});
    return img;
  };
  RGBA fromBox = draw(*box, "Ж"), fromEmbedded = draw(*embedded, "Ж");
  EXPECT_NE(fromBox.Pix, RGBA::New(fromBox.Bounds).Pix) << "nothing drawn";
  EXPECT_EQ(fromBox.Pix, fromEmbedded.Pix);

  RGBA a = draw(*box, "A");
  EXPECT_EQ(a.At(9, 20), (Color{255, 255, 255, 255})) << "inside the box";
  EXPECT_EQ(a.At(9, 5), Color{}) << "above the box (it is 21 px high)";
  EXPECT_EQ(a.At(0, 20), Color{}) << "left of the box";
}

TEST(FontSet, FacesAreMadeOncePerSize) {
  auto set = NewFontSet({});
  auto eight = set->Face(8);
  EXPECT_EQ(set->Face(8), eight);
  EXPECT_NE(set->Face(10), eight);
  FaceMetrics m = eight->Metrics();
  EXPECT_GT(m.Ascent, m.Descent);
  EXPECT_GT(m.Descent, 0);
  // Sizes that make no sense still give a face that measures.
  EXPECT_GE(MeasureText(*set, "x", 0), 1);
  EXPECT_GE(MeasureText(*set, "x", std::nan("")), 1);
}

TEST(FontSet, WithoutAnyFontTheStubFaceMeasures) {
  FontSet none;
  EXPECT_EQ(MeasureText(none, "abc", 8), 18);
  EXPECT_EQ(MeasureText(none, "жёлтый", 30), 36) << "per character, not per byte";
  EXPECT_EQ(LineHeight(none, 12), 12);
  EXPECT_EQ(none.Face(8)->Metrics().Ascent, 9 * 64);

  RGBA img = RGBA::New(Rect::XYWH(0, 0, 30, 20));
  DrawTextWithFonts(img, none, "abc", img.Bounds, DefaultLabelStyle());
  EXPECT_EQ(img.Pix, RGBA::New(img.Bounds).Pix);
}

TEST(FontSet, MeasuresFromManyThreads) {
  auto set = NewFontSetFrom([](const std::string&) { return goFont("Go-Regular.ttf"); }, {"Go-Regular.ttf"});
  const std::string text = "Проверка файлов: 1234 of 5678 (Wa AV To)";
  std::vector<int> want;
  for (int pt = 8; pt < 12; ++pt) want.push_back(MeasureText(*NewFontSet({}), text, pt));

  std::vector<std::vector<int>> got(4);
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < got.size(); ++t) {
      threads.emplace_back([&, t] {
        auto embedded = NewFontSet({});
        for (int round = 0; round < 20; ++round) {
          for (int pt = 8; pt < 12; ++pt) {
            (void)WrapLines(*set, text, 60, pt);
            if (round == 0) got[t].push_back(MeasureText(*embedded, text, pt));
          }
        }
      });
    }
  }
  for (const auto& g : got) EXPECT_EQ(g, want);
}

TEST(Text, EmbeddedFaceMeasuresCyrillic) {
  auto set = NewFontSet({});
  EXPECT_GT(MeasureText(*set, "Проверка файлов", 8), 0);
  EXPECT_EQ(MeasureText(*set, "", 8), 0);
  EXPECT_GT(LineHeight(*set, 8), 0);
}

TEST(Text, DefaultLabelStyle) {
  TextStyle s = DefaultLabelStyle();
  EXPECT_EQ(s.Points, 8);
  EXPECT_EQ(s.Color, (Color{255, 255, 255, 255}));
  EXPECT_EQ(s.Shadow, (Color{0, 0, 0, 0x80}));
  EXPECT_EQ(s.Align, AlignCenter);
  EXPECT_FALSE(s.Wrap);
  EXPECT_EQ(s.LineSpacing, 0);
}

// A face with chosen metrics (1/64 pixel) and `perChar` pixels per character.
class FakeFace final : public FontFace {
 public:
  FakeFace(int ascent, int descent, int perChar = 10) : m_{ascent, descent, ascent + descent}, perChar_(perChar) {}
  FaceMetrics Metrics() const override { return m_; }
  int64_t Advance(std::string_view text) const override {
    return static_cast<int64_t>(utf8::RuneCount(text)) * perChar_ * 64;
  }
  void Draw(RGBA&, Point, std::string_view, Color) const override {}

 private:
  FaceMetrics m_;
  int perChar_;
};

TEST(Wrap, WordsAndCuts) {
  FakeFace face(9 * 64, 3 * 64);  // 10 px per character
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> want;
  } cases[] = {
      {"hello world", 60, {"hello", "world"}},
      {"hello world", 110, {"hello world"}},
      {"a  \t b", 100, {"a b"}},
      {"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
      {"abcdefghij k", 35, {"abc", "def", "ghi", "j k"}},  // the last piece goes on
      {"приветмир", 35, {"при", "вет", "мир"}},            // between characters, not bytes
      {"ab", 5, {"ab"}},                                   // not even one character fits
      {"one\n\ntwo", 100, {"one", "", "two"}},
      {" \t ", 100, {""}},
      {"a b\nc", 0, {"a b\nc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapText(face, c.text, c.width), c.want) << c.text << " in " << c.width;

  EXPECT_EQ(longestPrefix(face, "привет", 35), 6u);
  EXPECT_EQ(longestPrefix(face, "abc", 100), 3u);
  EXPECT_EQ(longestPrefix(face, "abc", 9), 0u);

  // With a real face every line fits and no word is lost.
  auto set = NewFontSet({});
  const std::string text = "Загрузка обновления 12.5MB из 117.7MB, осталось 3 минуты";
  std::vector<std::string> lines = WrapLines(*set, text, 70, 9);
  EXPECT_GT(lines.size(), 2u);
  std::string joined, want = text;
  for (const std::string& line : lines) {
    EXPECT_LE(MeasureText(*set, line, 9), 70) << line;
    joined += line;
  }
  std::erase(joined, ' '), std::erase(want, ' ');  // a long word may have been cut
  EXPECT_EQ(joined, want);
}

std::vector<int> baselines(const std::vector<PlacedLine>& lines) {
  std::vector<int> ys;
  for (const auto& l : lines) ys.push_back(l.dot.Y);
  return ys;
}

TEST(Layout, LinesAreCentredVertically) {
  TextStyle wrap;
  wrap.Wrap = true;
  // Three lines of 16 px in 40 px start 4 px above the top, plus the ascent.
  FakeFace sixteen(12 * 64, 4 * 64);
  EXPECT_EQ(baselines(placeLines(sixteen, "aa bb cc", Rect::XYWH(0, 100, 25, 40), wrap)),
            (std::vector<int>{108, 124, 140}));

  // Natural height ceil(11.16 + 3.31) = 15; 1.5 times that is 22 (truncated). The
  // baseline is the ascent rounded up.
  FakeFace fifteen(11 * 64 + 10, 3 * 64 + 20);
  wrap.LineSpacing = 1.5;
  EXPECT_EQ(baselines(placeLines(fifteen, "aa bb", Rect::XYWH(0, 0, 25, 100), wrap)),
            (std::vector<int>{(100 - 44) / 2 + 12, (100 - 44) / 2 + 34}));
  wrap.LineSpacing = 0;
  EXPECT_EQ(baselines(placeLines(fifteen, "aa", Rect::XYWH(0, 0, 25, 10), wrap)), (std::vector<int>{-2 + 12}));

  TextStyle one;  // without Wrap line breaks stay in the one line
  auto lines = placeLines(sixteen, "a\nb", Rect::XYWH(0, 0, 100, 16), one);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "a\nb");
}

TEST(Layout, Alignment) {
  FakeFace face(9 * 64, 3 * 64, 7);  // 7 px per character, in a rectangle from x 10 to 90
  struct Case {
    Align align;
    std::string text;
    int wantX;
  } cases[] = {
      {AlignLeft, "abc", 10},
      {AlignCenter, "abc", 39},  // 10 + (80 − 21) / 2
      {AlignRight, "abc", 69},
      {Align(7), "abc", 10},
      {AlignCenter, "abcdefghijklm", 5},  // 10 + (80 − 91) / 2, truncated toward zero
      {AlignRight, "abcdefghijklm", -1},
  };
  for (const Case& c : cases) {
    TextStyle s;
    s.Align = c.align;
    auto lines = placeLines(face, c.text, Rect::XYWH(10, 0, 80, 20), s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].dot.X, c.wantX) << int(c.align) << " " << c.text;
  }
}

TEST(Draw, ShadowIsTheTextOnePixelDownRight) {
  auto set = NewFontSet({});
  const Rect rect = Rect::XYWH(4, 4, 60, 16);
  const Color grey{60, 60, 60, 128};
  auto draw = [&](const TextStyle& s) {
    RGBA img = RGBA::New(Rect::XYWH(0, 0, 72, 24));
    DrawTextWithFonts(img, *set, "Start", rect, s);
    return img;
  };
  TextStyle plain = DefaultLabelStyle();
  plain.Shadow.reset();
  plain.Color = grey;
  TextStyle shadowOnly = DefaultLabelStyle();
  shadowOnly.Color = {};
  shadowOnly.Shadow = grey;

  RGBA text = draw(plain), shadow = draw(shadowOnly);
  int inked = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 72; ++x) {
      EXPECT_EQ(shadow.At(x + 1, y + 1), text.At(x, y)) << x << "," << y;
      inked += text.At(x, y).A != 0;
    }
  }
  EXPECT_GT(inked, 20);

  // Nothing for empty text or an empty rectangle; glyphs are not clipped to the rectangle.
  RGBA img = RGBA::New(Rect::XYWH(0, 0, 72, 24));
  DrawTextWithFonts(img, *set, "", rect, plain);
  DrawTextWithFonts(img, *set, "Start", Rect::XYWH(4, 4, 0, 16), plain);
  EXPECT_EQ(img.Pix, RGBA::New(img.Bounds).Pix);
  TextStyle left = plain;
  left.Align = AlignLeft;
  DrawTextWithFonts(img, *set, "WWWW", Rect::XYWH(0, 0, 8, 24), left);
  int beyond = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 12; x < 72; ++x) beyond += img.At(x, y).A != 0;
  }
  EXPECT_GT(beyond, 0);
}

TEST(Draw, MaskCompositesSourceOver) {
  const uint8_t cover[] = {0, 128, 255, 255};
  RGBA img = RGBA::New(Rect::XYWH(0, 0, 3, 2));
  for (int x = 0; x < 3; ++x) img.Set(x, 0, {0, 0, 255, 255});
  // A half-transparent red over opaque blue on row 0, opaque white over nothing on row 1,
  // with the mask's first column falling off the image's left edge.
  DrawMask(img, 0, 0, {cover + 1, 3, 1, 3}, {128, 0, 0, 128});
  DrawMask(img, -1, 1, {cover, 4, 1, 4}, {255, 255, 255, 255});
  const Color want[2][3] = {
      {{64, 0, 191, 255}, {128, 0, 127, 255}, {128, 0, 127, 255}},
      {{128, 128, 128, 128}, {255, 255, 255, 255}, {255, 255, 255, 255}},
  };
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(img.At(x, y), want[y][x]) << x << "," << y;
  }
}

// The picture of a status line and a wrapped, right-aligned message with Cyrillic,
// compared with testdata/text.png: a pixel differs when a channel is more than 16
// apart, and at most 1% of the pixels may differ (font library versions move edges).
TEST(Draw, GoldenImage) {
  RGBA img = RGBA::New(Rect::XYWH(0, 0, 220, 72));
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) img.Set(x, y, {24, 28, 36, 255});
  }
  auto embedded = NewFontSet({});
  DrawTextWithFonts(img, *embedded, "Checking files: 1204 of 3410", Rect::XYWH(0, 2, 220, 18), DefaultLabelStyle());
  auto regular = NewFontSetFrom([](const std::string&) { return goFont("Go-Regular.ttf"); }, {"Go-Regular.ttf"});
  TextStyle msg;
  msg.Points = 10;
  msg.Color = {255, 211, 122, 255};
  msg.Align = AlignRight;
  msg.Wrap = true;
  msg.LineSpacing = 1.1;
  DrawTextWithFonts(img, *regular, "Не удалось проверить файлы. AVATAR Wave: try again", Rect::XYWH(6, 22, 208, 48),
                    msg);

  const std::string path = std::string(VXO_GFX_TESTDATA) + "/text.png";
  if (const char* update = std::getenv("VXO_UPDATE_GOLDEN"); update && *update) {
    auto png = EncodePNG(img);
    ASSERT_TRUE(png.has_value()) << png.error().Message();
    vxo::testing::WriteFile(path, *png);
    GTEST_SKIP() << "wrote " << path;
  }
  auto golden = DecodePNG(vxo::testing::ReadFile(path));
  ASSERT_TRUE(golden.has_value()) << path << ": " << golden.error().Message();
  ASSERT_EQ(golden->Bounds, img.Bounds);
  int differ = 0;
  for (int y = 0; y < img.Height(); ++y) {
    for (int x = 0; x < img.Width(); ++x) {
      Color a = img.At(x, y), b = golden->At(x, y);
      differ +=
          std::abs(a.R - b.R) > 16 || std::abs(a.G - b.G) > 16 || std::abs(a.B - b.B) > 16 || std::abs(a.A - b.A) > 16;
    }
  }
  EXPECT_LE(differ, img.Width() * img.Height() / 100) << "pixels that differ from " << path;
}

TEST(FontBook, NamesDefaultAndDescription) {
  auto def = NewFontSet({});
  Shipped shipped{{{"Go-Medium.ttf", goFont("Go-Medium.ttf")}}, {}};
  auto title = NewFontSetFrom(shipped.Lookup(), {"Go-Medium.ttf"});

  FontBook book = NewFontBook(def);
  EXPECT_EQ(book.Describe(), kEmbedded);
  book.Add("title", title);
  book.Add("default", def);
  book.Add("", title);
  book.Add("ignored", nullptr);
  EXPECT_EQ(book.For("title"), title);
  EXPECT_EQ(book.For("unknown"), def);
  EXPECT_EQ(book.Default(), def);
  EXPECT_EQ(book.Describe(), "default=Go Bold (embedded), title=Go-Medium.ttf (shipped with the client)");

  // A book without a default set answers with the process-wide one.
  FontBook none;
  EXPECT_EQ(none.For("title"), DefaultFonts());
  EXPECT_EQ(none.Describe(), kEmbedded);
}

TEST(FontBook, ProcessDefault) {
  auto initial = DefaultFonts();
  EXPECT_EQ(initial->Name(), kEmbedded);  // none of the interface's system fonts is here
  EXPECT_EQ(DefaultFonts(), initial);

  auto other = NewFontSet({"Go-Regular.ttf"});
  SetDefaultFonts(nullptr);
  EXPECT_EQ(DefaultFonts(), initial);
  SetDefaultFonts(other);
  EXPECT_EQ(DefaultFonts(), other);
  EXPECT_EQ(FontBook().Default(), other);
  SetDefaultFonts(initial);
}

}  // namespace
}  // namespace vxo::ui::gfx
