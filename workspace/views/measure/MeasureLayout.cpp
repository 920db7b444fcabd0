/*
 * Turns text sizes, a record's extent and a pair of scales into pixel positions, and works back
 * from a wanted size to scales. MakeGeometry is the base: FitScales and OutputScales lay the
 * diagram out once and correct the scales by how far its total size is off. Ticks and curve work
 * from plain numbers.
 */
#include "workspace/views/measure/MeasureLayout.h"

#include <algorithm>

namespace measure {

Rect Geometry::LegendItem(int i) const {
  int h = tmH + 4;
  Rect r;
  r.left = legendX + 2;
  r.right = legendX + legendItemWidth - 2;
  r.top = legendY + 2 + i * (h + 2);
  r.bottom = r.top + h;
  return r;
}

// The left edge is tested first because integer division rounds toward zero. With xOrigin 70 and
// xs 3, x 70 to 72 is sample 0 and 73 is sample 1.
int Geometry::SampleAt(int x, uint32_t count) const {
  if (x < xOrigin || xs <= 0) return -1;
  long long i = (x - xOrigin) / xs;
  return i < (long long)count ? int(i) : -1;
}

Geometry MakeGeometry(const TextMetrics& m, const Extent& e, int xs, int ys) {
  Geometry g;
  g.xs = xs;
  g.ys = ys;
  g.tmH = m.tmH;
  g.phaseRows = e.phaseRows;
  int plotWidth = m.labelColumn + m.timeHeading + int(e.count) * xs + 10;
  // The fixed part must match the steps from yTop to cursorBottom below: these add up to 12 text
  // heights and 54 pixels, six event rows included, which leaves 8 pixels under the cursor.
  int plotHeight = e.phaseRows * (m.tmH + 4) + e.maxValue * ys + 12 * m.tmH + 62;
  g.plot = {kMarginLeft, kMarginTop, kMarginLeft + plotWidth, kMarginTop + plotHeight};
  g.legendItemWidth = m.legendNameColumn + 12 + m.legendUnitColumn + m.tmH + m.legendValueColumn;
  g.legendItemHeight = m.tmH + 6;
  g.totalWidth = plotWidth + 3 * kMarginLeft + g.legendItemWidth;
  g.totalHeight = std::max(plotHeight, g.legendItemHeight) + 2 * kMarginTop;
  g.xOrigin = g.plot.left + m.labelColumn;
  g.dataWidth = int(e.count) * xs;
  g.yTop = g.plot.top + m.tmH + 10;
  g.yBottom = g.yTop + e.maxValue * ys;
  g.rowHeight = m.tmH + 4;
  g.phaseHeadingY = g.yBottom + m.tmH + 8;
  g.phaseTop = g.phaseHeadingY + m.tmH + 2;
  g.phaseBottom = g.phaseTop + e.phaseRows * g.rowHeight;
  g.eventHeadingY = g.phaseBottom + m.tmH + 6;
  g.eventTop = g.phaseBottom + 2 * m.tmH + 8;
  g.eventBottom = g.eventTop + 6 * g.rowHeight;
  g.cursorBottom = g.eventBottom + m.tmH + 2;
  g.data = {g.xOrigin, g.yTop + 1, g.xOrigin + g.dataWidth - 1, g.cursorBottom};
  g.legendX = plotWidth + 2 * kMarginLeft;
  g.legendY = kMarginTop;
  return g;
}

void FitScales(const TextMetrics& m, const Extent& e, int xs, int ys, int width, int height, int* newXs,
               int* newYs) {
  Geometry g = MakeGeometry(m, e, xs, ys);
  long long count = e.count ? e.count : 1;
  // The total less count * xs is fixed; the remaining width is shared among the samples, rounded
  // down. With the default metrics, 256 samples and xs 3 the total is 1126, so width 1400 gives
  // 1042 / 256 = 4.
  long long x = width >= 1 ? ((long long)count * xs - g.totalWidth + width) / count : 1;
  long long y =
      height >= 1 ? ((long long)e.maxValue * ys - g.totalHeight + height) / std::max(e.maxValue, 1) : 2;
  *newXs = int(std::max(1LL, std::min(x, 1LL << 20)));
  *newYs = int(std::max(1LL, std::min(y, 1LL << 20)));
}

void OutputScales(const TextMetrics& m, const Extent& e, int minWidth, int minHeight, int* xs, int* ys) {
  // The sizes grow linearly with the scales, so the final scales follow
  // from one measurement at 3 / 3.
  Geometry g = MakeGeometry(m, e, 3, 3);
  long long x = 3, y = 3;
  long long count = std::max<long long>(e.count, 1);
  // Rounds up so that the minimum is reached: from 1126 to 1400 with 256 samples adds 2, as xs 4
  // would stop at 1382.
  if (g.totalWidth < minWidth) x += (minWidth - g.totalWidth + count - 1) / count;
  if (g.totalHeight < minHeight) y += (minHeight - g.totalHeight + e.maxValue - 1) / std::max(e.maxValue, 1);
  *xs = int(x);
  *ys = int(y);
}

int YTickStep(int ys, int tmH) {
  if (10 * ys >= tmH) return 5 * ys;
  long long step = 10LL * ys;
  while (step * 2 < tmH) step *= 2;
  return int(step);
}

XTicks TimeTicks(bool hasRecord, int interval, int xs, int dataWidth,
                 const std::function<int(long long sample)>& labelWidth) {
  XTicks ticks;
  if (!hasRecord) {
    ticks.step = 10 * xs;
    return ticks;
  }
  int t = interval > 0 ? interval : 1;
  // m becomes the smallest multiple of the interval that 5 divides, so ticks fall on tenths of a
  // second; interval 3 gives 15, which is 5 samples.
  int m = t;
  while (m % 5) m += t;
  long long L = 2LL * (m / t) * xs;
  bool restart = true;
  while (restart && L < dataWidth) {
    restart = false;
    for (long long p = 0; p < dataWidth; p += L) {
      if (labelWidth(p / xs) + 4 > L) {
        while (labelWidth(p / xs) + 4 > L) L *= 2;
        restart = true;
        break;
      }
    }
  }
  ticks.step = int(std::max(1LL, L / 2));
  ticks.labels = ticks.step <= dataWidth / 4;
  return ticks;
}

double CatmullRom(double p0, double p1, double p2, double p3, double t) {
  double v = p1 + ((p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                   (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t) /
                      2;
  double lo = std::min(p1, p2), hi = std::max(p1, p2);
  // The cubic can overshoot: 0, 10, 10, 0 at t 0.5 gives 11.25, cut here to 10.
  return std::clamp(v, lo, hi);
}

std::vector<double> SmoothCurve(const std::vector<double>& y, int xs) {
  std::vector<double> out;
  if (y.empty() || xs < 1) return out;
  long long n = (long long)y.size();
  auto at = [&](long long k) { return y[size_t(std::clamp(k, 0LL, n - 1))]; };
  out.resize(size_t(n * xs));
  // Sample k has its centre at column k * xs + half. With xs 4, column 7 gives k 1 and t 0.25,
  // while columns 0 and 1 lie before the first centre.
  int half = xs / 2;
  for (long long c = 0; c < n * xs; ++c) {
    if (c < half) {
      out[size_t(c)] = y[0];
      continue;
    }
    long long k = (c - half) / xs;
    double t = double((c - half) - k * xs) / xs;
    out[size_t(c)] = CatmullRom(at(k - 1), at(k), at(k + 1), at(k + 2), t);
  }
  return out;
}

}  // namespace measure
