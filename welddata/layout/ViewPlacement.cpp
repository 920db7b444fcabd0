/*
 * Computes scroll ranges, the sheet's origin and the zoom scale purely from the arguments, without
 * a window or stored state.
 */
#include "welddata/layout/ViewPlacement.h"

#include <algorithm>

namespace viewplace {

Axis ScrollAxis(int client, int sheet) {
  Axis a;
  if (client >= sheet) return a;
  a.scrolls = true;
  // Client 400 and sheet 1000 give maximum 800 and page 200.
  a.maximum = sheet - client / 2;
  a.page = client / 2;
  return a;
}

int Origin(int client, int sheet, int position) { return client > sheet ? (client - sheet) / 2 : -position; }

double ZoomedScale(double scale, int notches) {
  if (notches == 0 || scale <= 0) return scale;
  double factor = (notches + 10) / 10.0;
  // Scale 2.0 with 10 notches would reach 4.0; the factor becomes 1.5.
  factor = std::clamp(factor * scale, kMinScale, kMaxScale) / scale;
  return std::clamp(scale * factor, kMinScale, kMaxScale);
}

}  // namespace viewplace
