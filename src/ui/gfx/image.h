// Points, rectangles, colours and 8-bit RGBA images with premultiplied alpha: the
// vocabulary of everything the interface draws.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/gfx/pixel_memory.h"

namespace vxo::ui::gfx {

struct Point {
  int X = 0, Y = 0;
  Point operator+(Point o) const { return {X + o.X, Y + o.Y}; }
  Point operator-(Point o) const { return {X - o.X, Y - o.Y}; }
  bool operator==(const Point&) const = default;
};

// The half-open rectangle [Min, Max). Empty when either side has no length.
struct Rect {
  Point Min, Max;

  static Rect XYWH(int x, int y, int w, int h) { return {{x, y}, {x + w, y + h}}; }
  int Dx() const { return Max.X - Min.X; }
  int Dy() const { return Max.Y - Min.Y; }
  bool Empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
  // The common part; an empty rectangle (all zero) when there is none.
  Rect Intersect(const Rect& o) const {
    Rect r{{std::max(Min.X, o.Min.X), std::max(Min.Y, o.Min.Y)}, {std::min(Max.X, o.Max.X), std::min(Max.Y, o.Max.Y)}};
    return r.Empty() ? Rect{} : r;
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  Rect Union(const Rect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {{std::min(Min.X, o.Min.X), std::min(Min.Y, o.Min.Y)}, {std::max(Max.X, o.Max.X), std::max(Max.Y, o.Max.Y)}};
  }
  bool Overlaps(const Rect& o) const { return !Intersect(o).Empty(); }
  Rect Add(Point p) const { return {Min + p, Max + p}; }
  bool Contains(Point p) const { return p.X >= Min.X && p.X < Max.X && p.Y >= Min.Y && p.Y < Max.Y; }
  bool operator==(const Rect&) const = default;
};

// A colour with premultiplied channels (no channel above A).
struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const Color&) const = default;
};

// A colour with premultiplied 16-bit channels; an 8-bit channel v reads as v × 0x101.
struct Color64 {
  uint16_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const Color64&) const = default;
};

// An RGBA image, 4 bytes per pixel (R, G, B, A, premultiplied), rows top to bottom,
// `Stride` bytes apart; pixel (x, y) starts at (y − Min.Y) × Stride + (x − Min.X) × 4.
struct RGBA {
  Rect Bounds;
  int Stride = 0;
  PixelBuffer Pix;

  // A transparent image of `bounds` (nothing for an empty rectangle).
  static RGBA New(Rect bounds) {
    RGBA img;
    if (bounds.Empty()) return img;
    img.Bounds = bounds;
    img.Stride = bounds.Dx() * 4;
    img.Pix.assign(static_cast<size_t>(img.Stride) * static_cast<size_t>(bounds.Dy()), 0);
    return img;
  }
  int Width() const { return Bounds.Dx(); }
  int Height() const { return Bounds.Dy(); }
  size_t PixOffset(int x, int y) const {
    return static_cast<size_t>(y - Bounds.Min.Y) * static_cast<size_t>(Stride) + static_cast<size_t>(x - Bounds.Min.X) * 4;
  }
  Color At(int x, int y) const {
    if (!Bounds.Contains({x, y})) return {};
    const uint8_t* p = &Pix[PixOffset(x, y)];
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int x, int y, Color c) {
    if (!Bounds.Contains({x, y})) return;
    uint8_t* p = &Pix[PixOffset(x, y)];
    p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = c.A;
  }
  Color64 RGBA64At(int x, int y) const {
    Color c = At(x, y);
    return {static_cast<uint16_t>(c.R * 0x101), static_cast<uint16_t>(c.G * 0x101), static_cast<uint16_t>(c.B * 0x101),
            static_cast<uint16_t>(c.A * 0x101)};
  }
  // Keeps the high byte of each channel.
  void SetRGBA64(int x, int y, Color64 c) {
    Set(x, y, {static_cast<uint8_t>(c.R >> 8), static_cast<uint8_t>(c.G >> 8), static_cast<uint8_t>(c.B >> 8),
               static_cast<uint8_t>(c.A >> 8)});
  }
  // Every pixel fully opaque (an empty image counts as opaque).
  bool Opaque() const;
};

}  // namespace vxo::ui::gfx
