/*
 * Collects path segments into closed polygons in device space. Points go through the builder's
 * transform before anything else, so the flattening error is measured in pixels whatever the
 * drawing's scale. They gather in m_cur until Close moves them to m_out, and Take closes the last
 * polygon before handing the result over.
 */
#include "foundation/svg/Geometry.h"

namespace z4svg {
namespace {
// Largest distance of a flattened curve from the true curve, in pixels.
constexpr double kTolerance = 0.05;
}

void OutlineBuilder::MoveTo(Point p) {
  Close();
  m_cur.push_back(m_t.Apply(p));
}

void OutlineBuilder::LineTo(Point p) {
  if (m_cur.empty()) m_cur.push_back(m_t.Apply(p));
  else m_cur.push_back(m_t.Apply(p));
}

void OutlineBuilder::CubicTo(Point c1, Point c2, Point p) {
  if (m_cur.empty()) m_cur.push_back(m_t.Apply(c1));
  Point p0 = m_cur.back();
  Flatten(p0, m_t.Apply(c1), m_t.Apply(c2), m_t.Apply(p), 0);
}

void OutlineBuilder::Flatten(Point p0, Point p1, Point p2, Point p3, int depth) {
  // Flat enough when both control points lie within the tolerance of the chord.
  double dx = p3.x - p0.x, dy = p3.y - p0.y;
  double d1 = std::fabs((p1.x - p3.x) * dy - (p1.y - p3.y) * dx);
  double d2 = std::fabs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
  double len2 = dx * dx + dy * dy;
  bool flat;
  // With the ends nearly together the chord has no usable direction, so the control points are
  // measured from p0 instead.
  if (len2 < 1e-12) {
    double e1 = std::hypot(p1.x - p0.x, p1.y - p0.y), e2 = std::hypot(p2.x - p0.x, p2.y - p0.y);
    flat = e1 <= kTolerance && e2 <= kTolerance;
  } else {
    // d1 and d2 are distances times the chord length; comparing squares avoids a root, and the two
    // distances may total 0.1 pixel.
    flat = (d1 + d2) * (d1 + d2) <= kTolerance * kTolerance * len2 * 4;
  }
  if (flat || depth >= 16) {
    m_cur.push_back(p3);
    return;
  }
  Point p01{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, p12{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2},
      p23{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  Point a{(p01.x + p12.x) / 2, (p01.y + p12.y) / 2}, b{(p12.x + p23.x) / 2, (p12.y + p23.y) / 2};
  Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  Flatten(p0, p01, a, m, depth + 1);
  Flatten(m, b, p23, p3, depth + 1);
}

void OutlineBuilder::Close() {
  // A lone point encloses nothing and is dropped.
  if (m_cur.size() >= 2) m_out.push_back(std::move(m_cur));
  m_cur.clear();
}

Outline OutlineBuilder::Take() {
  Close();
  return std::move(m_out);
}

}  // namespace z4svg
