/*
 * Builds each shape as a closure that holds its own copy of its parameters and, when the painter
 * samples a point, returns the signed distance there. Primitives measure that distance themselves;
 * the combining functions hold other shapes and only take the minimum, maximum, negation or offset
 * of their results, so they nest freely. A Frame moves corner points before a Polygon is made from
 * them, not the sampled point afterwards.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>

namespace vxo::tools::effectgen {

Shape Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape Ellipse(double cx, double cy, double rx, double ry, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return [=](double x, double y) {
    const double u = ((x - cx) * c + (y - cy) * s) / rx, v = (-(x - cx) * s + (y - cy) * c) / ry;
    const double k = std::hypot(u, v);
    // At the centre the expression below would be 0 / 0, so the distance to the nearest edge is
    // given directly.
    if (k == 0) return -std::min(rx, ry);
    // The implicit function's value over its gradient's length.
    return (k - 1) * k / std::hypot(u / rx, v / ry);
  };
}

Shape Segment(Pt a, Pt b, double width) {
  return [=](double x, double y) {
    const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
    // A segment of no length keeps t at 0 instead of dividing by zero and becomes a dot of
    // diameter `width`.
    const double t = len2 == 0 ? 0 : std::clamp(((x - a.X) * dx + (y - a.Y) * dy) / len2, 0.0, 1.0);
    return std::hypot(x - (a.X + t * dx), y - (a.Y + t * dy)) - width / 2;
  };
}

Shape Polygon(std::vector<Pt> pts) {
  return [pts = std::move(pts)](double x, double y) {
    double d2 = 1e18;
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const Pt a = pts[j], b = pts[i];
      const double ex = b.X - a.X, ey = b.Y - a.Y, wx = x - a.X, wy = y - a.Y;
      const double t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0);
      d2 = std::min(d2, (wx - ex * t) * (wx - ex * t) + (wy - ey * t) * (wy - ey * t));
      // Even-odd rule: each edge crossed by a ray towards larger x flips `inside`. A corner
      // exactly at y counts as above for both its edges, so it is not counted twice, and a level
      // edge never gets as far as the division by ey.
      if ((a.Y > y) != (b.Y > y) && x < a.X + (y - a.Y) * ex / ey) inside = !inside;
    }
    return inside ? -std::sqrt(d2) : std::sqrt(d2);
  };
}

Shape Heart(double x0, double y0, double w, double h) {
  // Two lobes and the point below them, joined along the lobes' outer tangents.
  const double r = w * 0.27, ly = y0 + r * 1.02;
  const Pt left{x0 + w / 2 - r * 0.92, ly}, right{x0 + w / 2 + r * 0.92, ly}, tip{x0 + w / 2, y0 + h * 0.98};
  const double a = 0.72;  // where the sides leave the lobes, radians below the horizontal
  // The middle corner, 0.3 r above the lobes' centres, lies inside both lobes, which reach about
  // 0.39 r there, so it closes the gap without filling the notch.
  Shape body = Polygon({{left.X - r * std::cos(a), left.Y + r * std::sin(a)},
                        {x0 + w / 2, ly - r * 0.3},
                        {right.X + r * std::cos(a), right.Y + r * std::sin(a)},
                        tip});
  return Union({Circle(left.X, left.Y, r), Circle(right.X, right.Y, r), body});
}

// With no parts the result stays 1e18, which is outside everywhere.
Shape Union(std::vector<Shape> parts) {
  return [parts = std::move(parts)](double x, double y) {
    double d = 1e18;
    for (const Shape& s : parts) d = std::min(d, s(x, y));
    return d;
  };
}

Shape Intersect(Shape a, Shape b) {
  return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

Shape Minus(Shape a, Shape b) {
  return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}

Shape Grown(Shape s, double d) {
  return [=](double x, double y) { return s(x, y) - d; };
}

// Stretching comes before turning, so SX and SY act along the drawing's own axes. A negative SX
// mirrors: with SX = -2 and no turn, (3, 1) lands at (CX - 6, CY + 1).
Pt Frame::operator()(Pt p) const {
  const double c = std::cos(Angle), s = std::sin(Angle), x = p.X * SX, y = p.Y * SY;
  return {CX + x * c - y * s, CY + x * s + y * c};
}

std::vector<Pt> Frame::operator()(const std::vector<Pt>& pts) const {
  std::vector<Pt> out;
  out.reserve(pts.size());
  for (Pt p : pts) out.push_back((*this)(p));
  return out;
}

}  // namespace vxo::tools::effectgen
