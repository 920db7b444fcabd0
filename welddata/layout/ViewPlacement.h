#pragma once
// The welding data view's arithmetic without a window: where the sheet
// stands in the client area, the scroll ranges, and the zoom steps of the
// process-wide UI scale.

namespace viewplace {

struct Axis {
  int maximum = 0;   // scroll range 0..maximum
  int page = 0;
  bool scrolls = false;
};

// For a client extent c and a sheet extent s: maximum s - c / 2, page c / 2;
// no scrolling when the client is larger than the sheet.
Axis ScrollAxis(int client, int sheet);
// The sheet's origin in the client: -position, or centred ((c - s) / 2) when
// the client is larger.
int Origin(int client, int sheet, int position);

constexpr double kMinScale = 0.85, kMaxScale = 3.0;
// The UI scale after a Ctrl+wheel message of n notches (wheel delta / 120):
// factor (n + 10) / 10, limited so that the scale stays within 0.85-3.0.
double ZoomedScale(double scale, int notches);

}  // namespace viewplace
