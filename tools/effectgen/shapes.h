// The shapes the effect pictures are made of, as signed distances (see paint.h). The
// distances of ellipses and of moved or stretched shapes are close approximations,
// exact enough for edges a pixel or two wide.
#pragma once

#include <vector>

#include "paint.h"

namespace vxo::tools::effectgen {

struct Pt {
  double X = 0, Y = 0;
};

Shape Circle(double cx, double cy, double r);
// An ellipse with radii rx, ry, turned by `angle` radians.
Shape Ellipse(double cx, double cy, double rx, double ry, double angle = 0);
// A line from a to b with round ends, `width` pixels thick.
Shape Segment(Pt a, Pt b, double width);
// A closed polygon, any winding, convex or not.
Shape Polygon(std::vector<Pt> points);
// A heart filling the box [x, x + w) × [y, y + h), its point at the bottom.
Shape Heart(double x, double y, double w, double h);

Shape Union(std::vector<Shape> parts);
Shape Intersect(Shape a, Shape b);
Shape Minus(Shape a, Shape b);
// The shape grown by d pixels (shrunk when d < 0).
Shape Grown(Shape s, double d);

// A shape's own frame of reference: a point given in it is stretched by sx, sy, turned
// by `angle` radians and moved to (cx, cy). A strip's frames are mostly one drawing in
// frames of reference that turn and flatten; polygons stay exact that way.
struct Frame {
  double CX = 0, CY = 0, Angle = 0, SX = 1, SY = 1;

  Pt operator()(Pt p) const;
  std::vector<Pt> operator()(const std::vector<Pt>& pts) const;
};

}  // namespace vxo::tools::effectgen
