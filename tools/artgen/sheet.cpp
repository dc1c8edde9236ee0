/*
 * Lays out the images of an Art as one labelled picture. The Art becomes titled sections whose
 * cells point at its images, and scaled copies go into a nested list of the same shape. layout()
 * then runs twice over both, first without a canvas to find the height, then on a canvas of that
 * height. It pairs cells and copies by index, so the two lists must keep the same order.
 */
#include "sheet.h"

#include "base/fmt.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/text.h"

namespace vxo::artgen {
namespace {

constexpr int kWidth = 1500, kPad = 10, kLabel = 16, kHeader = 30;
// Images wider than this are shown at half size so the sheet stays readable; those no
// larger than kZoomUpTo at twice their size (each pixel a 2 × 2 block) so details show.
constexpr int kShrinkAbove = 400, kZoomUpTo = 64;

struct Cell {
  std::string label;
  // Not owned: it points into the Art given to ContactSheet, which must stay alive and unchanged
  // while the cells are in use.
  const gfx::RGBA* image;
};

struct Section {
  std::string title;
  std::vector<Cell> cells;
};

// Picks the scale by the same tests as label(), so the two must change together. A 64x64 image is
// doubled to 128x128, a 64x65 one is left alone, and a 401 pixel wide one is halved to 200. Height
// alone never causes shrinking.
gfx::RGBA shown(const gfx::RGBA& img) {
  if (img.Width() <= kZoomUpTo && img.Height() <= kZoomUpTo) {
    gfx::RGBA big = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, img.Width() * 2, img.Height() * 2));
    // Integer division sends target pixels 0 and 1 to source pixel 0, 2 and 3 to 1, and so on.
    // Bounds.Min is added because an image's bounds need not start at zero.
    for (int y = 0; y < big.Height(); ++y)
      for (int x = 0; x < big.Width(); ++x) big.Set(x, y, img.At(img.Bounds.Min.X + x / 2, img.Bounds.Min.Y + y / 2));
    return big;
  }
  if (img.Width() <= kShrinkAbove) return img;
  gfx::Canvas src(img);
  gfx::RGBA half = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, img.Width() / 2, img.Height() / 2));
  src.ScaleTo(half);
  return half;
}

void checker(gfx::Canvas& c, gfx::Rect r) {
  constexpr int kSquare = 8;
  for (int y = r.Min.Y; y < r.Max.Y; y += kSquare)
    for (int x = r.Min.X; x < r.Max.X; x += kSquare) {
      // Counted from the tile's own corner, so a tile starts with a light square wherever it lies
      // on the sheet.
      const bool dark = ((x - r.Min.X) / kSquare + (y - r.Min.Y) / kSquare) % 2 == 1;
      const uint8_t v = dark ? 0xc4 : 0xe8;
      c.FillRect(gfx::Rect{{x, y}, {std::min(x + kSquare, r.Max.X), std::min(y + kSquare, r.Max.Y)}}.Intersect(r),
                 {v, v, v, 0xff});
    }
}

// The name, the real size, and the scale it is shown at when not 1.
std::string label(const std::string& name, const gfx::RGBA& img) {
  const bool zoom = img.Width() <= kZoomUpTo && img.Height() <= kZoomUpTo, shrink = img.Width() > kShrinkAbove;
  return Sprintf("%s  %dx%d%s", name, img.Width(), img.Height(), zoom ? " (2x)" : shrink ? " (1/2)" : "");
}

std::vector<Section> sections(const Art& art) {
  std::vector<Section> out;
  for (const Picture& p : art.pictures) {
    // "hud/play.png" gives the folder "hud" and the name "play". Without a slash, npos + 1 wraps
    // to 0 and the whole path serves as both title and name.
    const size_t slash = p.path.rfind('/');
    const std::string folder = p.path.substr(0, slash);
    std::string name = p.path.substr(slash + 1);
    name = name.substr(0, name.size() - 4);  // ".png"
    // Only neighbours are grouped: a folder that comes up again after another one opens a second
    // section with the same title.
    if (out.empty() || out.back().title != folder) out.push_back({folder, {}});
    out.back().cells.push_back({label(name, p.image), &p.image});
  }
  Section icon{art.iconPath, {}};
  for (const gfx::RGBA& img : art.iconImages)
    icon.cells.push_back({label(art.iconPath, img), &img});
  out.push_back(std::move(icon));
  return out;
}

// Lays the cells out in rows; with `draw` false only measures. Returns the height.
int layout(gfx::Canvas* c, const std::vector<Section>& secs, const std::vector<std::vector<gfx::RGBA>>& imgs,
           const gfx::FontSet& fonts) {
  gfx::TextStyle head, label;
  head.Points = 13;
  head.Color = {0x20, 0x24, 0x30, 0xff};
  label.Points = 8;
  label.Color = {0x30, 0x30, 0x38, 0xff};
  int y = kPad;
  for (size_t s = 0; s < secs.size(); ++s) {
    if (c) gfx::DrawTextWithFonts(*c, fonts, secs[s].title, gfx::Rect::XYWH(kPad, y, kWidth - 2 * kPad, kHeader), head);
    y += kHeader;
    int x = kPad, rowHeight = 0;
    for (size_t i = 0; i < secs[s].cells.size(); ++i) {
      const gfx::RGBA& img = imgs[s][i];
      const int textW = gfx::MeasureText(fonts, secs[s].cells[i].label, label.Points);
      // The wider of the tile, with its 4 pixel margins, and the label decides: a 100 pixel image
      // with a 60 pixel label takes 108 + 10 = 118.
      const int cellW = std::max(img.Width() + 8, textW) + kPad;
      const int cellH = img.Height() + 8 + kLabel + kPad;
      // A cell too wide for the sheet still gets placed, on a row of its own.
      if (x + cellW > kWidth - kPad && x > kPad) {
        x = kPad;
        y += rowHeight;
        rowHeight = 0;
      }
      // Only drawing may depend on `c`. If a position did, the measured height would no longer fit
      // the drawn sheet.
      if (c) {
        const gfx::Rect tile = gfx::Rect::XYWH(x, y, img.Width() + 8, img.Height() + 8);
        checker(*c, tile);
        c->DrawImage(img, x + 4, y + 4);
        gfx::DrawTextWithFonts(*c, fonts, secs[s].cells[i].label,
                               gfx::Rect::XYWH(x, y + img.Height() + 8, cellW, kLabel), label);
      }
      x += cellW;
      rowHeight = std::max(rowHeight, cellH);
    }
    // Adds the last row, which no wrap has accounted for. A section without cells still takes 40
    // pixels, header plus padding.
    y += rowHeight + kPad;
  }
  return y;
}

}  // namespace

gfx::RGBA ContactSheet(const Art& art, const gfx::FontSet& fonts) {
  const std::vector<Section> secs = sections(art);
  std::vector<std::vector<gfx::RGBA>> imgs;
  for (const Section& s : secs) {
    imgs.emplace_back();
    // Scaled once here, so both layout passes see the same sizes.
    for (const Cell& c : s.cells) imgs.back().push_back(shown(*c.image));
  }
  const int height = layout(nullptr, secs, imgs, fonts);
  gfx::Canvas canvas = gfx::NewCanvas(kWidth, height);
  canvas.FillRect(canvas.Bounds(), {0xd6, 0xd6, 0xda, 0xff});
  layout(&canvas, secs, imgs, fonts);
  return std::move(canvas.Image());
}

}  // namespace vxo::artgen
