// Signed distances to the shapes the art is made of, in pixels, negative inside. Each
// returns a callable for Mask::Add/Cut/Keep.
#pragma once

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "raster.h"

namespace vxo::artgen::shape {

inline float length(float x, float y) { return std::sqrt(x * x + y * y); }

inline auto Circle(Vec c, float r) {
  return [=](Vec p) { return length(p.x - c.x, p.y - c.y) - r; };
}

// A ring of width `w` centred on the circle of radius r.
inline auto Ring(Vec c, float r, float w) {
  return [=](Vec p) { return std::abs(length(p.x - c.x, p.y - c.y) - r) - w / 2; };
}

// The box [x0, x1) × [y0, y1) with corners rounded by `radius`.
inline auto Box(float x0, float y0, float x1, float y1, float radius = 0) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  return [=](Vec p) {
    const float qx = std::abs(p.x - cx) - hx + radius, qy = std::abs(p.y - cy) - hy + radius;
    return length(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - radius;
  };
}

// The outline of a shape: a band `w` wide centred on its edge.
template <class F>
auto Outline(F sdf, float w) {
  return [=](Vec p) { return std::abs(sdf(p)) - w / 2; };
}

// A shape grown (positive) or shrunk (negative) by `d` pixels.
template <class F>
auto Grown(F sdf, float d) {
  return [=](Vec p) { return sdf(p) - d; };
}

// A segment from a to b with round ends, `w` wide.
inline auto Line(Vec a, Vec b, float w) {
  return [=](Vec p) {
    const float px = p.x - a.x, py = p.y - a.y, bx = b.x - a.x, by = b.y - a.y;
    const float len2 = bx * bx + by * by;
    const float t = len2 > 0 ? std::clamp((px * bx + py * by) / len2, 0.f, 1.f) : 0.f;
    return length(px - bx * t, py - by * t) - w / 2;
  };
}

// An ellipse (approximate distance, exact on the axes; good for outlines of a few pixels).
inline auto Ellipse(Vec c, float rx, float ry) {
  return [=](Vec p) {
    const float nx = (p.x - c.x) / rx, ny = (p.y - c.y) / ry;
    const float k = length(nx, ny);
    if (k == 0) return -std::min(rx, ry);
    const float gx = nx / rx, gy = ny / ry;  // gradient of k, up to the factor 1/k
    return (k - 1) * k / length(gx, gy);
  };
}

// A closed polygon (any winding, may be concave).
inline auto Polygon(std::vector<Vec> pts) {
  return [pts = std::move(pts)](Vec p) {
    const size_t n = pts.size();
    float d = (p.x - pts[0].x) * (p.x - pts[0].x) + (p.y - pts[0].y) * (p.y - pts[0].y);
    float s = 1;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
      const float ex = pts[j].x - pts[i].x, ey = pts[j].y - pts[i].y;
      const float wx = p.x - pts[i].x, wy = p.y - pts[i].y;
      const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.f, 1.f);
      const float bx = wx - ex * t, by = wy - ey * t;
      d = std::min(d, bx * bx + by * by);
      const bool c1 = p.y >= pts[i].y, c2 = p.y < pts[j].y, c3 = ex * wy > ey * wx;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

// A point turned by `angle` radians around `c`; shapes drawn in turned space.
inline Vec Turn(Vec p, Vec c, float angle) {
  const float s = std::sin(angle), k = std::cos(angle), x = p.x - c.x, y = p.y - c.y;
  return {c.x + x * k - y * s, c.y + x * s + y * k};
}

// `sdf` turned by `angle` radians around `c`.
template <class F>
auto Turned(F sdf, Vec c, float angle) {
  return [=](Vec p) { return sdf(Turn(p, c, -angle)); };
}

// A star with `n` points between radii `inner` and `outer`, its first point straight up.
inline auto Star(Vec c, int n, float outer, float inner) {
  std::vector<Vec> pts;
  for (int i = 0; i < 2 * n; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / static_cast<float>(n) -
                    std::numbers::pi_v<float> / 2;
    const float r = i % 2 == 0 ? outer : inner;
    pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return Polygon(std::move(pts));
}

}  // namespace vxo::artgen::shape
