// The art the build compiles in: every picture the views look up exists for both
// languages, decodes, fits the place the shipped layout gives it, and each state of a
// control is a different picture of the same size. Also the icon file, and the
// generator's reading of its sources.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "assets/fs.h"
#include "ico.h"
#include "catalog.h"
#include "sources.h"
#include "ui/gfx/png.h"
#include "ui/theme/theme.h"

namespace vxo::artgen {
namespace {

constexpr const char* kTheme = "VXOstrel";
constexpr const char* kChristmas = "VXOstrel Christmas";
// These serve both as folder names in the theme and as the language handed to theme::New.
const std::vector<std::string> kLanguages = {"en", "ru"};

struct Size {
  int w, h;
};

// One picture the views look up, with the states they look for and the room it has.
struct Art {
  // The bare name: folder and extension are added by folderPath, and a state's picture is this
  // name plus an underscore and the state, as in flag_hover.
  std::string name;
  // True looks for the picture in each folder of kLanguages, false for a single one in "shared".
  bool perLanguage;
  std::vector<std::string> states;
  Size room;        // the element's bounds in the shipped layout
  bool exact;       // the layout fixes the size (scene and panel backgrounds)
};

// The tests that walk this table check just what it lists, so a new picture needs a row here. The
// states listed must each have a file of their own; an empty list means the normal picture alone.
std::vector<Art> artTable() {
  const std::vector<std::string> hd = {"hover", "disabled"}, h = {"hover"}, hs = {"hover", "selected"};
  std::vector<Art> t = {
      {"bg_login", true, {}, {314, 464}, true},
      {"bg_profile", true, {}, {710, 178}, true},
      {"bg_quicklogin", true, {}, {482, 377}, true},
      {"button_start", true, hd, {176, 56}, false},
      {"button_fullcheck", true, hd, {86, 30}, false},
      {"button_cancel", true, hd, {86, 30}, false},
      {"button_login", true, hd, {150, 40}, false},
      {"button_quicklogin_save", true, hd, {140, 40}, false},
      {"button_profile_confirm", true, hd, {140, 40}, false},
      {"flag", true, hd, {32, 22}, false},
      {"button_quicklogin_cancel", true, h, {140, 40}, false},
      {"button_profile_cancel", true, h, {140, 40}, false},
      {"bg", false, {}, {800, 600}, true},
      {"bg_error", false, {}, {761, 248}, true},
      {"bg_warning", false, {}, {761, 248}, true},
      {"button_cancel_login", false, hd, {24, 24}, false},
      {"button_error_ok", false, h, {140, 40}, false},
      {"button_ok", false, h, {140, 40}, false},  // not placed by the layout: as its other dialog buttons
      {"button_yes", false, h, {140, 40}, false},
      {"button_no", false, h, {140, 40}, false},
      {"icon_web", false, hd, {32, 32}, false},
      {"icon_account", false, hd, {32, 32}, false},
      {"icon_discord", false, hd, {32, 32}, false},
      {"icon_repair", false, hd, {26, 26}, false},
      {"icon_minimize", false, hd, {26, 26}, false},
      {"icon_exit", false, hd, {26, 26}, false},
      {"icon_edit", false, hd, {17, 16}, false},
      {"icon_delete", false, hd, {17, 16}, false},
      // The bar is 20 high; its pieces are laid along it, so only the height is bounded.
      {"progress_bar_start", false, {}, {552, 20}, false},
      {"progress_bar_fill", false, {}, {552, 20}, false},
      {"progress_bar_end", false, {}, {552, 20}, false},
  };
  // Each class brings two pictures: a button with hover and selected states, and a small icon
  // without states.
  for (const char* c : {"tank", "dmg", "heal", "buff", "trader"}) {
    t.push_back({std::string("button_quicklogin_class_") + c, false, hs, {56, 56}, false});
    t.push_back({std::string("icon_class_") + c, false, {}, {30, 20}, false});
  }
  return t;
}

// Reads a compiled-in picture by path. A missing file and a file that does not decode both come
// back as nullopt, which is why the callers' messages name the two causes together.
std::optional<gfx::RGBA> decoded(const std::string& path) {
  auto data = assets::Embedded().ReadFile(path);
  if (!data) return std::nullopt;
  auto img = gfx::DecodePNG(*data);
  if (!img) return std::nullopt;
  return std::move(*img);
}

// For example, the theme VXOstrel, folder en and name flag give theme/VXOstrel/en/flag.png.
std::string folderPath(const std::string& theme, const std::string& folder, const std::string& name) {
  return "theme/" + theme + "/" + folder + "/" + name + ".png";
}

// Looks at the alpha bytes alone, every fourth byte from index 3, and stops at the first that is
// not 0. An empty or fully transparent picture counts as not visible.
bool visible(const gfx::RGBA& img) {
  for (size_t i = 3; i < img.Pix.size(); i += 4)
    if (img.Pix[i] != 0) return true;
  return false;
}

// Walks the whole table, every folder and every state. An ASSERT ends the test at the first
// picture that cannot be decoded, since the later checks read it; the EXPECTs let the walk go on
// and report the rest.
TEST(CompiledArt, EveryPictureOfTheThemeIsThereDecodesAndFits) {
  for (const Art& art : artTable()) {
    const std::vector<std::string> folders = art.perLanguage ? kLanguages : std::vector<std::string>{"shared"};
    for (const std::string& folder : folders) {
      const std::string base = folderPath(kTheme, folder, art.name);
      // Adds the path to any failure below, as the checks themselves do not say which picture they
      // were reading.
      SCOPED_TRACE(base);
      std::optional<gfx::RGBA> img = decoded(base);
      ASSERT_TRUE(img) << "missing or not a PNG";
      EXPECT_TRUE(visible(*img));
      if (art.exact) {
        EXPECT_EQ(img->Width(), art.room.w);
        EXPECT_EQ(img->Height(), art.room.h);
        // Backgrounds are solid inside (the window's corners may be rounded off).
        EXPECT_EQ(img->At(img->Width() / 2, img->Height() / 2).A, 255);
      } else {
        // Other pictures may be smaller than their room but not larger: a button_start of 170 by
        // 50 passes in 176 by 56, one of 177 by 50 fails.
        EXPECT_LE(img->Width(), art.room.w);
        EXPECT_LE(img->Height(), art.room.h);
      }
      // States are compared with the normal picture only, not with each other. Equal bounds keep a
      // control from changing size when its state changes.
      for (const std::string& state : art.states) {
        std::optional<gfx::RGBA> other = decoded(folderPath(kTheme, folder, art.name + "_" + state));
        ASSERT_TRUE(other) << state << " missing or not a PNG";
        EXPECT_EQ(other->Bounds, img->Bounds) << state;
        EXPECT_NE(other->Pix, img->Pix) << state << " looks the same as the normal state";
      }
    }
  }
}

TEST(CompiledArt, StatesAndLanguagesLookDifferent) {
  // Selected and hovered class buttons must be told apart.
  auto hover = decoded(folderPath(kTheme, "shared", "button_quicklogin_class_heal_hover"));
  auto selected = decoded(folderPath(kTheme, "shared", "button_quicklogin_class_heal_selected"));
  ASSERT_TRUE(hover && selected);
  EXPECT_NE(hover->Pix, selected->Pix);

  // Language art carries its language: texts and flags differ between en and ru.
  for (const char* name : {"button_start", "button_login", "bg_login", "flag"}) {
    auto en = decoded(folderPath(kTheme, "en", name)), ru = decoded(folderPath(kTheme, "ru", name));
    ASSERT_TRUE(en && ru) << name;
    EXPECT_NE(en->Pix, ru->Pix) << name;
  }

  // The Russian flag: white, blue and red bands from the top.
  auto flag = decoded(folderPath(kTheme, "ru", "flag"));
  ASSERT_TRUE(flag);
  // Two pixels are skipped at the top and bottom edges, and each band is sampled at its middle. A
  // flag 22 high has bands of 6, read at rows 5, 11 and 17.
  const int x = flag->Width() / 2, third = (flag->Height() - 4) / 3;
  const gfx::Color white = flag->At(x, 2 + third / 2), blue = flag->At(x, 2 + third + third / 2),
                   red = flag->At(x, 2 + 2 * third + third / 2);
  // The smallest channel must be bright, so a strong tint fails as well as a dark band. Blue and
  // red need only lead each other by more than 60, which leaves room for shading.
  EXPECT_GT(std::min({white.R, white.G, white.B}), 180);
  EXPECT_GT(blue.B, blue.R + 60);
  EXPECT_GT(red.R, red.B + 60);

  // A disabled button is greyer than the normal one.
  auto normal = decoded(folderPath(kTheme, "en", "button_start"));
  auto off = decoded(folderPath(kTheme, "en", "button_start_disabled"));
  ASSERT_TRUE(normal && off);
  // Sums the gap between the largest and smallest colour channel of each pixel; alpha is ignored.
  // A grey pixel adds 0, while one of 200, 150, 40 adds 160.
  const auto colourfulness = [](const gfx::RGBA& img) {
    long sum = 0;
    for (size_t i = 0; i + 3 < img.Pix.size(); i += 4)
      sum += std::max({img.Pix[i], img.Pix[i + 1], img.Pix[i + 2]}) - std::min({img.Pix[i], img.Pix[i + 1], img.Pix[i + 2]});
    return sum;
  };
  // The disabled picture must keep less than a third of the colour. Totals can be compared without
  // dividing by area because the test above holds both pictures to the same bounds.
  EXPECT_LT(colourfulness(*off) * 3, colourfulness(*normal));
}

TEST(CompiledArt, ChristmasWearsItsOwnBackgroundsAndInheritsTheRest) {
  // The pictures the Christmas theme must hold itself, with their folders. Each is read by its
  // direct path, without the theme lookup, so an inherited picture cannot stand in for a missing
  // one.
  const std::map<std::string, std::vector<std::string>> own = {{"bg", {"shared"}}, {"bg_login", kLanguages}};
  for (const auto& [name, folders] : own)
    for (const std::string& folder : folders) {
      SCOPED_TRACE(folder + "/" + name);
      auto mine = decoded(folderPath(kChristmas, folder, name)), parent = decoded(folderPath(kTheme, folder, name));
      ASSERT_TRUE(mine && parent);
      EXPECT_EQ(mine->Bounds, parent->Bounds);
      EXPECT_NE(mine->Pix, parent->Pix);
    }
  // Through the extends chain the Christmas theme finds every picture in both languages.
  for (const std::string& lang : kLanguages) {
    // This time the lookup goes through the theme object. Only the normal pictures are asked for
    // by name, not their states.
    auto theme = ui::theme::New(assets::Embedded(), kChristmas, lang);
    ASSERT_TRUE(theme) << theme.error().Message();
    for (const Art& art : artTable()) {
      auto img = theme->Image(art.name);
      EXPECT_TRUE(img) << lang << ": " << (img ? "" : img.error().Message());
    }
  }
}

TEST(CompiledArt, AppIconHoldsItsSizesAsPNG) {
  auto data = assets::Embedded().ReadFile("app.ico");
  ASSERT_TRUE(data) << data.error().Message();
  auto dir = ReadICODirectory(*data);
  ASSERT_TRUE(dir) << dir.error().Message();
  std::set<int> sizes;
  // What the directory claims about an entry is checked against the image it points to: the bytes
  // at its offset must decode as a PNG of the stated width and height.
  for (const IconEntry& e : *dir) {
    EXPECT_TRUE(e.png);
    EXPECT_EQ(e.width, e.height);
    auto img = gfx::DecodePNG(data->substr(e.offset, e.size));
    ASSERT_TRUE(img) << img.error().Message();
    EXPECT_EQ(img->Width(), e.width);
    EXPECT_EQ(img->Height(), e.height);
    sizes.insert(e.width);
  }
  // Sizes are gathered in a set, so their order in the directory does not matter, but one more or
  // one fewer fails.
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}

TEST(ICO, DirectoryReaderRefusesDamagedFiles) {
  // Each payload is the 8-byte PNG signature and three letters. That is enough here, since the
  // images are never decoded.
  const std::string good = WriteICO({{16, 16, "\x89PNG\r\n\x1a\nabc"}, {256, 256, "\x89PNG\r\n\x1a\nxyz"}});
  auto dir = ReadICODirectory(good);
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->size(), 2u);
  EXPECT_EQ((*dir)[1].width, 256);  // written as 0
  // The header takes 6 bytes, two directory entries 16 each and the first payload 11, so the
  // second image starts at byte 49.
  EXPECT_EQ((*dir)[1].offset, 6u + 32u + 11u);

  std::string wrongType = good, pastEnd = good;
  wrongType[2] = 2;  // a cursor file
  // Byte 30 is the low byte of the second entry's size. With 100 there the image would run from 49
  // to 149 in a file of 60 bytes.
  pastEnd[6 + 16 + 8] = 100;  // the second entry's size runs past the file
  // The cut at 20 bytes leaves the header whole but ends inside the first entry, while two entries
  // need 38 bytes.
  struct Case {
    std::string data;
    const char* message;
  } cases[] = {
      {"", "ico: the file is shorter than its header"},
      {wrongType, "ico: not an icon file"},
      {std::string("\0\0\1\0\0\0", 6), "ico: the directory is empty"},
      {good.substr(0, 20), "ico: the file ends inside its directory of 2 entries"},
      {pastEnd, "ico: entry 1 lies outside the file"},
  };
  for (const Case& c : cases) {
    auto r = ReadICODirectory(c.data);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

// Small but complete sources, changed one way per case.
struct Docs {
  // COLOURS here and IMAGE below are placeholders that Parse fills in. A case that replaces either
  // text must keep its placeholder, or the replace throws because find gave npos.
  std::string palette = R"({"colours": {COLOURS}})";
  std::string texts = R"({"en": {"go": "Go"}, "ru": {"go": "Вперёд"}, "shared": {}})";
  std::string images = R"({"languages": ["en", "ru"], "appIcon": {"path": "app.ico", "sizes": [16]},
    "themes": [{"theme": "T", "perLanguage": [IMAGE], "shared": []}]})";
  std::string image = R"({"name": "button_go", "kind": "button", "style": "primary", "size": [80, 30], "text": "go"})";

  // Fills copies of the texts and leaves the members untouched, so the same Docs can be parsed
  // again.
  Result<Sources> Parse() const {
    std::string colours;
    // Gives every name the art uses the same valid colour, so a palette is complete without
    // listing the names here. The comma goes before each entry but the first.
    for (std::string_view n : Palette::Names()) colours += (colours.empty() ? "\"" : ", \"") + std::string(n) + "\": \"#102030\"";
    std::string p = palette, i = images;
    p.replace(p.find("COLOURS"), 7, colours);
    i.replace(i.find("IMAGE"), 5, image);
    return ParseSources(p, texts, i);
  }
};

TEST(Sources, MistakesInTheArtSourcesAreNamed) {
  // The unchanged sources must parse first; otherwise a case below could fail for a reason other
  // than its own change.
  ASSERT_TRUE(Docs{}.Parse()) << Docs{}.Parse().error().Message();
  // A case sets one member and the others keep their defaults. Messages are compared whole, so the
  // file, the place such as themes[0].perLanguage[0] and the picture's name are all part of what
  // is tested.
  struct Case {
    Docs docs;
    const char* message;
  } cases[] = {
      {{.palette = R"({"colours": {COLOURS, "gold": "#12345"}})"},
       R"(palette.json: colours: "gold": colour "12345" is not #RRGGBB or #RRGGBBAA)"},
      {{.palette = R"({"colours": {COLOURS}, "christmas": {"mauve": "#FFFFFF"}})"},
       R"(palette.json: christmas: "mauve" is not a colour the art uses)"},
      {{.texts = R"({"en": {"go": "Go"}, "ru": {}})"}, R"(texts.json: "ru" has no text "go" (used by "button_go"))"},
      {{.image = R"({"name": "button_go", "kind": "knob", "size": [80, 30]})"},
       R"(images.json: themes[0].perLanguage[0] ("button_go"): unknown kind "knob")"},
      {{.image = R"({"name": "button_go", "kind": "button", "size": [80, 30], "states": ["pressed"]})"},
       R"(images.json: themes[0].perLanguage[0] ("button_go"): a state is one of hover, disabled, selected)"},
      {{.image = R"({"name": "button_go", "kind": "button", "size": [0, 30]})"},
       R"(images.json: themes[0].perLanguage[0] ("button_go"): "size" must be [width, height], both positive)"},
      {{.image = R"({"name": "flag", "kind": "flag", "size": [32, 22], "patterns": {"en": "crosses"}})"},
       R"(images.json: "flag" has no pattern for "ru")"},
      {{.image = R"({"name": "button_go", "kind": "button", "size": [80, 30], "colour": "red"})"},
       R"(images.json: themes[0].perLanguage[0] ("button_go"): unknown member "colour")"},
  };
  for (const Case& c : cases) {
    auto r = c.docs.Parse();
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

// These sources parse without error, and the unknown pictogram or style comes to light only in
// Render. The T/en at the start of each message is the theme and the folder being drawn.
TEST(Sources, DrawingRefusesWhatItDoesNotKnow) {
  // No fonts are supplied: the pictures below have no text, and each case is meant to fail while
  // drawing.
  const auto fonts = gfx::NewFontSet({});
  struct Case {
    const char* image;
    const char* message;
  } cases[] = {
      {R"({"name": "icon_x", "kind": "icon", "style": "badge", "size": [32, 32], "glyph": "teapot"})",
       R"(T/en: "icon_x": there is no pictogram "teapot")"},
      {R"({"name": "button_go", "kind": "button", "style": "shiny", "size": [80, 30]})",
       R"(T/en: "button_go": a button's style is primary or secondary, not "shiny")"},
  };
  for (const Case& c : cases) {
    Docs docs;
    docs.image = c.image;
    auto src = docs.Parse();
    ASSERT_TRUE(src) << src.error().Message();
    auto art = Render(*src, *fonts);
    ASSERT_FALSE(art) << c.message;
    EXPECT_EQ(art.error().Message(), c.message);
  }
}

}  // namespace
}  // namespace vxo::artgen
