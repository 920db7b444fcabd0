#pragma once
// The measurement diagram's geometry: plot, legend and bitmap sizes from the
// text metrics and scales, fitting the scales to a size, the rows and axes
// inside the chart, the tick steps and the smooth curve. Plain code; the
// window measures texts and hands the widths in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace measure {

constexpr int kMarginLeft = 10;
constexpr int kMarginTop = 10;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// What the texts measure in the diagram font.
struct TextMetrics {
  int tmH = 16;
  int labelColumn = 60;        // widest of "-10,0", the event and phase names, + 6
  int timeHeading = 40;        // width of "Time[s]"
  int legendNameColumn = 80;   // widest of "Time" and the channel names
  int legendUnitColumn = 30;   // widest of "s" and the units
  int legendValueColumn = 80;  // ext(" (ø)") + 2 x the wider of " -10.0" and the longest time text
};

// What the record gives the layout (without a record: 256, 251, 8).
struct Extent {
  uint32_t count = 256;
  int maxValue = 251;
  int phaseRows = 8;
};

// Every position the drawing and the mouse use, for one pair of scales.
struct Geometry {
  int xs = 1, ys = 1;
  int tmH = 16;
  Rect plot;  // at the margins
  int legendItemWidth = 0, legendItemHeight = 0;
  int totalWidth = 0, totalHeight = 0;
  int xOrigin = 0, dataWidth = 0;
  int yTop = 0, yBottom = 0;  // curve area
  int phaseHeadingY = 0, phaseTop = 0, phaseBottom = 0;
  int eventHeadingY = 0, eventTop = 0, eventBottom = 0;
  int rowHeight = 0;
  int cursorBottom = 0;
  int legendX = 0, legendY = 0;
  // Data rectangle: x origin .. x origin + data width - 1, y top + 1 .. cursor bottom.
  Rect data;
  int phaseRows = 8;

  // The top of the bar row of phase p (phase 0 lowest) and of event e.
  int PhaseRowTop(int p) const { return phaseBottom - p * rowHeight - rowHeight + 2; }
  int EventRowTop(int e) const { return eventBottom - e * rowHeight - rowHeight + 2; }
  // The y of a raw value on the curve area.
  int ValueY(int v) const { return yBottom - v * ys; }
  // The legend item i (0..6 channels, 7 time).
  Rect LegendItem(int i) const;
  // The sample under a bitmap x, -1 outside.
  int SampleAt(int x, uint32_t count) const;
};

Geometry MakeGeometry(const TextMetrics& m, const Extent& e, int xs, int ys);

// New scales for a size W x H (W or H below 1: x scale 1, y scale 2).
void FitScales(const TextMetrics& m, const Extent& e, int xs, int ys, int width, int height, int* newXs,
               int* newYs);
// The smallest scales from 3 on whose bitmap is at least minWidth x minHeight.
void OutputScales(const TextMetrics& m, const Extent& e, int minWidth, int minHeight, int* xs, int* ys);

// Y tick step in pixels.
int YTickStep(int ys, int tmH);
// X tick step and whether labels are drawn. width(text) measures a time text;
// timeText(sample) gives it.
struct XTicks {
  int step = 10;
  bool labels = false;
};
XTicks TimeTicks(bool hasRecord, int interval, int xs, int dataWidth,
                 const std::function<int(long long sample)>& labelWidth);

// The smooth curve: one y per pixel column of count x xs columns, through the
// sample centres by Catmull-Rom, clamped between the two samples around.
std::vector<double> SmoothCurve(const std::vector<double>& ys, int xs);
double CatmullRom(double p0, double p1, double p2, double p3, double t);

}  // namespace measure
