#pragma once
// Affine transforms and flattened outlines in device pixels.
#include <cmath>
#include <vector>

namespace z4svg {

struct Point {
  double x = 0, y = 0;
};

// (x, y) -> (a x + c y + e, b x + d y + f), as in SVG's matrix(a b c d e f).
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Point Apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // this x other: other applied first.
  Transform operator*(const Transform& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  static Transform Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Transform Scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
  static Transform Rotate(double degrees) {
    double r = degrees * 3.14159265358979323846 / 180.0;
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
  }
  static Transform SkewX(double degrees) { return {1, 0, std::tan(degrees * 3.14159265358979323846 / 180.0), 1, 0, 0}; }
  static Transform SkewY(double degrees) { return {1, std::tan(degrees * 3.14159265358979323846 / 180.0), 0, 1, 0, 0}; }
};

// A shape's outline: closed polygons in device pixels.
using Polygon = std::vector<Point>;
using Outline = std::vector<Polygon>;

// Builds an outline from path segments given in user units, transforming
// each control point and flattening curves in device space.
class OutlineBuilder {
 public:
  explicit OutlineBuilder(const Transform& t) : m_t(t) {}
  void MoveTo(Point p);
  void LineTo(Point p);
  void CubicTo(Point c1, Point c2, Point p);
  void Close();
  Outline Take();

 private:
  void Flatten(Point p0, Point p1, Point p2, Point p3, int depth);
  Transform m_t;
  Outline m_out;
  Polygon m_cur;
};

}  // namespace z4svg
