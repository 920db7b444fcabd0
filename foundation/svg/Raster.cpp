/*
 * Fills polygons by scanline and keeps the result as premultiplied floats. Fill turns the outline
 * into edges, cuts each pixel row into sub-rows, and adds the inside spans to a coverage buffer
 * that is cleared for each row. That coverage then scales the colour's alpha for blending, so the
 * order of Fill calls decides what lies on top. ToRgba converts to straight bytes without changing
 * the canvas.
 */
#include "foundation/svg/Raster.h"

#include <algorithm>
#include <cmath>

namespace z4svg {
namespace {

// Sub-scanlines per pixel row; across a row the coverage is exact.
constexpr int kSubRows = 16;

struct Edge {
  double x0, y0, x1, y1;  // y0 < y1
  int dir;                // +1 downward in the outline, -1 upward
};

struct Crossing {
  double x;
  int dir;
};

// Adds a span clipped to 0..w. From 1.25 to 3.5, pixel 1 gets 0.75 of the weight, pixel 2 all of
// it and pixel 3 half.
void AddSpan(std::vector<float>& cov, int w, double xa, double xb, float weight) {
  xa = std::max(xa, 0.0);
  xb = std::min(xb, double(w));
  if (xb <= xa) return;
  int ia = static_cast<int>(std::floor(xa));
  int ib = static_cast<int>(std::floor(xb));
  if (ia == ib) {
    cov[ia] += static_cast<float>((xb - xa) * weight);
    return;
  }
  cov[ia] += static_cast<float>((ia + 1 - xa) * weight);
  for (int i = ia + 1; i < ib; ++i) cov[i] += weight;
  // A span clipped at the right border has ib equal to w, which is no pixel.
  if (ib < w) cov[ib] += static_cast<float>((xb - ib) * weight);
}

}  // namespace

Canvas::Canvas(int width, int height) : m_w(width), m_h(height), m_px(size_t(width) * height * 4, 0.0f) {}

void Canvas::Fill(const Outline& outline, FillRule rule, Colour colour) {
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const Polygon& poly : outline) {
    for (size_t i = 0; i < poly.size(); ++i) {
      Point a = poly[i], b = poly[(i + 1) % poly.size()];  // every polygon is closed
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      // Horizontal edges bound no sub-row, and would divide by zero when the crossing is computed.
      if (a.y == b.y) continue;
      Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1};
      top = std::min(top, e.y0);
      bottom = std::max(bottom, e.y1);
      edges.push_back(e);
    }
  }
  if (edges.empty() || colour.a <= 0) return;
  // Sorting by upper end lets the sub-row loop stop at the first edge that starts below it.
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.y0 < r.y0; });
  int rowFrom = std::max(0, static_cast<int>(std::floor(top)));
  int rowTo = std::min(m_h - 1, static_cast<int>(std::ceil(bottom)));
  std::vector<float> cov(size_t(m_w) + 1);
  std::vector<Crossing> xs;
  const float weight = 1.0f / kSubRows;
  for (int row = rowFrom; row <= rowTo; ++row) {
    std::fill(cov.begin(), cov.end(), 0.0f);
    bool any = false;
    for (int k = 0; k < kSubRows; ++k) {
      // Samples the middle of the sub-row: row 3, k 0 gives 3.03125.
      double sy = row + (k + 0.5) / kSubRows;
      xs.clear();
      for (const Edge& e : edges) {
        if (e.y0 > sy) break;
        // The lower end is excluded, so a vertex joining two edges that run on downward counts
        // once.
        if (sy >= e.y1) continue;
        double t = (sy - e.y0) / (e.y1 - e.y0);
        xs.push_back({e.x0 + t * (e.x1 - e.x0), e.dir});
      }
      if (xs.size() < 2) continue;
      std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
      int winding = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        winding += xs[i].dir;
        // Where two nested squares run the same way, winding goes 1, 2, 1: non-zero fills the
        // middle, even-odd leaves it empty.
        bool inside = rule == FillRule::kNonZero ? winding != 0 : (winding & 1) != 0;
        if (inside) {
          AddSpan(cov, m_w, xs[i].x, xs[i + 1].x, weight);
          any = true;
        }
      }
    }
    if (!any) continue;
    float* p = m_px.data() + size_t(row) * m_w * 4;
    for (int x = 0; x < m_w; ++x, p += 4) {
      float c = std::min(cov[x], 1.0f);
      if (c <= 0) continue;
      float a = colour.a * c;
      float keep = 1.0f - a;
      p[0] = colour.r * a + p[0] * keep;
      p[1] = colour.g * a + p[1] * keep;
      p[2] = colour.b * a + p[2] * keep;
      p[3] = a + p[3] * keep;
    }
  }
}

std::vector<uint8_t> Canvas::ToRgba() const {
  std::vector<uint8_t> out(m_px.size(), 0);
  for (size_t i = 0; i < m_px.size(); i += 4) {
    float a = m_px[i + 3];
    int a8 = static_cast<int>(std::lround(std::min(a, 1.0f) * 255.0f));
    // Skipping here also avoids dividing by a zero alpha.
    if (a8 <= 0) continue;
    for (int c = 0; c < 3; ++c) {
      // Undoes the premultiplication: 0.25 at alpha 0.5 gives 128.
      long v = std::lround(m_px[i + c] / a * 255.0f);
      out[i + c] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
    }
    out[i + 3] = static_cast<uint8_t>(a8);
  }
  return out;
}

}  // namespace z4svg
