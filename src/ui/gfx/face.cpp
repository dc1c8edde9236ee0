// Sized faces over FreeType (outlines, hinting, rasterising) and HarfBuzz (glyph
// choice, advances and kerning), with the compiled-in face filling in the characters
// the chosen font lacks.
#include "ui/gfx/face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/fmt.h"
#include "base/utf8.h"
#include "ui/gfx/mask.h"

namespace vxo::ui::gfx {
namespace {

// Full hinting: the font's own instructions (or the auto-hinter) on both axes.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// A FreeType library with one face over `bytes`. Every FontFile and sized font has
// its own library, so that faces can be made and used on any thread without sharing
// FreeType state.
class OpenFace {
 public:
  OpenFace() = default;
  OpenFace(const OpenFace&) = delete;
  OpenFace& operator=(const OpenFace&) = delete;
  ~OpenFace() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }

  // 0 or the font library's error code.
  FT_Error Open(const std::string& bytes) {
    if (FT_Error err = FT_Init_FreeType(&lib)) return err;
    return FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                              0, &face);
  }

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

// A rendered glyph: its coverage and where it sits from the pen position.
struct Glyph {
  int left = 0, top = 0;  // pixels right of and above the origin to the mask's corner
  int width = 0, height = 0;
  std::vector<uint8_t> pix;
};

// One font file at one size. Not safe for concurrent use: RasterFace locks around it.
class SizedFont {
 public:
  // Null when the font library refuses the file or the size.
  static std::unique_ptr<SizedFont> Open(std::shared_ptr<const FontFile> file, int em) {
    std::unique_ptr<SizedFont> f(new SizedFont(std::move(file)));
    if (f->ft_.Open(f->file_->Bytes()) != 0) return nullptr;
    if (FT_Set_Char_Size(f->ft_.face, 0, em, 72, 72) != 0) return nullptr;  // 72 DPI: 1 point = 1 pixel
    f->hb_ = hb_ft_font_create(f->ft_.face, nullptr);
    hb_ft_font_set_load_flags(f->hb_, kLoadFlags);
    return f;
  }
  ~SizedFont() {
    if (hb_) hb_font_destroy(hb_);
  }

  bool Has(char32_t r) const { return FT_Get_Char_Index(ft_.face, r) != 0; }

  FaceMetrics Metrics() const {
    const FT_Size_Metrics& m = ft_.face->size->metrics;
    return {static_cast<int>(m.ascender), static_cast<int>(-m.descender), static_cast<int>(m.height)};
  }

  // Shapes the bytes [start, start + len) of `text` into `buf`; the rest of the text
  // is context for the shaper.
  void Shape(hb_buffer_t* buf, std::string_view text, size_t start, size_t len) const {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(len));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(hb_, buf, nullptr, 0);
  }

  const Glyph& Render(uint32_t id) {
    auto [it, fresh] = glyphs_.try_emplace(id);
    if (!fresh) return it->second;
    Glyph& g = it->second;
    FT_GlyphSlot slot = ft_.face->glyph;
    if (FT_Load_Glyph(ft_.face, id, kLoadFlags) != 0 || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return g;  // colour glyphs
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.pix.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_GRAY ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255;
        g.pix[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] = v;
      }
    }
    return g;
  }

 private:
  explicit SizedFont(std::shared_ptr<const FontFile> file) : file_(std::move(file)) {}

  std::shared_ptr<const FontFile> file_;  // FreeType reads the bytes in place
  OpenFace ft_;
  hb_font_t* hb_ = nullptr;
  std::unordered_map<uint32_t, Glyph> glyphs_;
};

// A face of a font file, with the compiled-in face for the characters it lacks.
class RasterFace final : public FontFace {
 public:
  RasterFace(std::unique_ptr<SizedFont> main, std::unique_ptr<SizedFont> fallback)
      : fonts_{std::move(main), std::move(fallback)}, buf_(hb_buffer_create()) {}
  ~RasterFace() override { hb_buffer_destroy(buf_); }

  FaceMetrics Metrics() const override {
    std::lock_guard lock(mu_);
    return fonts_[0]->Metrics();
  }

  int64_t Advance(std::string_view text) const override {
    std::lock_guard lock(mu_);
    int64_t width = 0;
    forEachGlyph(text,
                 [&](SizedFont&, const hb_glyph_info_t&, const hb_glyph_position_t& pos) { width += pos.x_advance; });
    return width;
  }

  void Draw(RGBA& dst, Point dot, std::string_view text, Color c) const override {
    std::lock_guard lock(mu_);
    int64_t pen = dot.X;
    forEachGlyph(text, [&](SizedFont& font, const hb_glyph_info_t& info, const hb_glyph_position_t& pos) {
      const Glyph& g = font.Render(info.codepoint);
      if (!g.pix.empty()) {
        // Hinted glyphs sit on whole pixels: round the origin, then place the mask.
        int x = static_cast<int>((pen + pos.x_offset + 32) >> 6) + g.left;
        int y = static_cast<int>((static_cast<int64_t>(dot.Y) - pos.y_offset + 32) >> 6) - g.top;
        DrawMask(dst, x, y, {g.pix.data(), g.width, g.height, g.width}, c);
      }
      pen += pos.x_advance;
    });
  }

 private:
  // Shapes the text in runs of characters that one font draws: the main font where
  // it has the character (or neither has it), else the fallback.
  template <class Fn>
  void forEachGlyph(std::string_view text, Fn&& fn) const {
    size_t start = 0;
    int runFont = -1;
    auto flush = [&](size_t end) {
      if (runFont < 0 || end == start) return;
      SizedFont& font = *fonts_[runFont];
      font.Shape(buf_, text, start, end - start);
      unsigned n = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buf_, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf_, nullptr);
      for (unsigned i = 0; i < n; ++i) fn(font, infos[i], pos[i]);
    };
    for (size_t at = 0; at < text.size();) {
      utf8::Decoded d = utf8::Decode(text.substr(at));
      int which = (fonts_[1] && d.rune != utf8::kInvalid && !fonts_[0]->Has(d.rune) && fonts_[1]->Has(d.rune)) ? 1 : 0;
      if (which != runFont) {
        flush(at);
        start = at;
        runFont = which;
      }
      at += d.size;
    }
    flush(text.size());
  }

  mutable std::mutex mu_;  // FreeType faces, the glyph caches and the buffer
  std::unique_ptr<SizedFont> fonts_[2];
  hb_buffer_t* buf_;
};

// The face of a set with no font at all.
class StubFace final : public FontFace {
 public:
  FaceMetrics Metrics() const override { return {9 * 64, 3 * 64, 12 * 64}; }
  int64_t Advance(std::string_view text) const override { return static_cast<int64_t>(utf8::RuneCount(text)) * 6 * 64; }
  void Draw(RGBA&, Point, std::string_view, Color) const override {}
};

// "Family Style", without a "Regular" style.
std::string faceNameOf(FT_Face face) {
  std::string name = face->family_name ? face->family_name : "";
  std::string style = face->style_name ? face->style_name : "";
  if (!style.empty() && style != "Regular") name += name.empty() ? style : " " + style;
  return name;
}

}  // namespace

Result<std::shared_ptr<const FontFile>> FontFile::Parse(std::string bytes) {
  OpenFace ft;
  if (FT_Error err = ft.Open(bytes))
    return Fail(Errorf("fonts: not a font file the font library reads (error %d)", err));
  if (!FT_IS_SCALABLE(ft.face)) return Fail(Error("fonts: the font has no outlines"));
  if (ft.face->charmap == nullptr) return Fail(Error("fonts: the font has no Unicode character map"));
  std::string name = faceNameOf(ft.face);
  return std::shared_ptr<const FontFile>(
      new FontFile(std::make_shared<const std::string>(std::move(bytes)), std::move(name)));
}

int emFor(double points) {
  constexpr double kMin = 64, kMax = 2048 * 64;
  double em = points * 4 / 3 * 64 + 0.5;
  if (!(em >= kMin)) return static_cast<int>(kMin);  // also NaN
  if (em > kMax) return static_cast<int>(kMax);
  return static_cast<int>(em);
}

std::shared_ptr<const FontFace> newFace(std::shared_ptr<const FontFile> source,
                                        std::shared_ptr<const FontFile> fallback, int em) {
  if (!source) std::swap(source, fallback);
  if (!source) return newStubFace();
  std::unique_ptr<SizedFont> main = SizedFont::Open(source, em);
  std::unique_ptr<SizedFont> extra;
  if (fallback && fallback != source) extra = SizedFont::Open(fallback, em);
  if (!main) std::swap(main, extra);
  if (!main) return newStubFace();
  return std::make_shared<RasterFace>(std::move(main), std::move(extra));
}

std::shared_ptr<const FontFace> newStubFace() { return std::make_shared<StubFace>(); }

}  // namespace vxo::ui::gfx
