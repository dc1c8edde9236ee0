// The layout document ("layout.json") a theme ships: the scene's size, the fonts, the
// tooltip's look and the views with their elements. It is decoded strictly and validated
// completely before any view is built, so the views may rely on every rule checked here;
// each failure is a message for the person who edits the layout.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "base/error.h"
#include "ui/gfx/image.h"
#include "ui/layout/vocab.h"

namespace vxo::ui::layout {

// A size in scene pixels.
struct Size {
  int Width = 0, Height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle as the document writes it: top-left corner and size, relative to the
// view's top-left corner (or to the element's own, for the rectangles inside one).
struct Rect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool set = false;  // read from the document

  // Whether the rectangle was given.
  bool Set() const { return set; }
  // The rectangle moved by `origin`.
  gfx::Rect Offset(gfx::Point origin) const { return gfx::Rect::XYWH(origin.X + X, origin.Y + Y, W, H); }
  // The rectangle at the view's own origin.
  gfx::Rect Rectangle() const { return Offset({0, 0}); }
};

// Where a panel's top-left corner lies; "center" centres it horizontally.
struct Position {
  bool Centered = false;
  int X = 0, Y = 0;

  // The corner for a panel `panelWidth` wide in an area `areaWidth` wide.
  gfx::Point Resolve(int areaWidth, int panelWidth) const {
    // In 64 bits, so that no pair of ints overflows; half of any difference fits an int.
    return {Centered ? static_cast<int>((int64_t{areaWidth} - panelWidth) / 2) : X, Y};
  }
};

// A colour as written in the document: straight (not premultiplied) red, green, blue
// and alpha. The drawing code works with premultiplied colours; Premultiplied and Or
// convert.
struct Color {
  std::array<uint8_t, 4> RGBA{};
  bool set = false;  // read from the document

  bool Set() const { return set; }
  gfx::Color Premultiplied() const;
  // The colour (premultiplied) when set, else `fallback`.
  gfx::Color Or(gfx::Color fallback) const { return set ? Premultiplied() : fallback; }
};

// The look of a text. Absent values mean the reader's own defaults.
struct Style {
  std::string Font;  // a key of the layout's fonts; empty: "default"
  double Points = 0;
  layout::Color Color;
  layout::Color Shadow;
  std::string Align;  // "left", "center", "right" or empty
  bool Wrap = false;
  double LineSpacing = 0;
  layout::Color HoverColor;
  layout::Color Track;  // progress bar drawn from colours: its outline
  layout::Color Bar;    // and its fill
};

// The art of a progress bar; FillMiddle is the piece the fill is tiled from.
struct ProgressImages {
  std::string Track, FillStart, FillMiddle, FillEnd, Overlay;
};

struct Element {
  std::string Name;
  std::string Type;
  std::string Layer;
  std::vector<std::string> ShowWhen;
  int Frames = 0;
  double FPS = 0;
  Rect Bounds;
  std::string Image, HoverImage, DisabledImage, SelectedImage;
  std::string Icon;
  std::string Action;
  std::string Bind;
  std::string Language;
  std::string Text;
  std::string Tooltip;
  std::string URL;
  std::optional<ProgressImages> Images;
  Rect FillArea;
  bool Password = false;
  std::string Submit;
  layout::Style Style;
  int Slot = 0;
  Rect IconBounds, ButtonBounds;
  std::string Animation;
  int Count = 0;
  std::optional<double> Wind;
  std::string Trigger;
  double Duration = 0;  // seconds

  // How long one triggered play lasts: Duration when positive, else 3 seconds.
  std::chrono::nanoseconds PlayFor() const;
};

struct View {
  layout::Size Size;  // required for panels; "main" has the scene's size
  std::string Background;
  std::optional<layout::Position> Position;
  std::optional<layout::Position> PositionOverOverlay;  // "error" only
  std::vector<std::string> Layers;                      // bottom first
  std::vector<Element> Elements;                        // document order

  // The elements in drawing order: stably sorted by layer when the view declares layers.
  std::vector<Element> DrawOrder() const;
};

struct Font {
  std::vector<std::string> Files;  // plain file names, tried in order
  std::string Fallback;            // empty or "embedded:gobold"
};

struct TooltipStyle {
  Style Text;
  Color Background;
  Color Border;
  int Padding = 0;
  int Delay = 0;  // milliseconds
  int MaxWidth = 0;
};

struct Layout {
  Size Scene;
  std::map<std::string, Font> Fonts;
  std::optional<TooltipStyle> Tooltip;
  // The ring around the control of a panel that the keyboard reaches (Tab); unset: the
  // views' own gold.
  Color Focus;
  std::map<std::string, View> Views;

  // The first broken rule, or nothing when the layout is usable.
  [[nodiscard]] Result<void> Validate() const;
};

// The document's file name inside a theme's folder.
inline constexpr std::string_view kFileName = "layout.json";

// Decodes a document strictly ("layout: " and the reader's message on failure), then
// validates it.
[[nodiscard]] Result<Layout> Parse(std::string_view document);

// The validated layout of the first theme of `theme`'s extends chain that has a
// layout.json; the chain's own error as it is.
[[nodiscard]] Result<Layout> Load(const assets::FS& files, std::string_view theme);

// The validated layout of the first theme of `chain` (nearest first) whose layout.json
// can be read; `theme` is the name the chain was resolved from, for the message when
// none has one.
[[nodiscard]] Result<Layout> LoadChain(const assets::FS& files, const std::vector<std::string>& chain,
                                       std::string_view theme);

// The path of a font file shipped with a theme: theme/<theme>/fonts/<file>.
std::string FontPath(std::string_view theme, std::string_view file);

}  // namespace vxo::ui::layout
