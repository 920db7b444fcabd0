#include "welddata/object/EditDescriptor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A value in whole units of its last decimal, when it is one within a hair.
bool InLastDigits(double value, double scale, long long* out) {
  const double scaled = value * scale;
  const double whole = std::nearbyint(scaled);
  if (std::fabs(scaled - whole) > 1e-6 || std::fabs(whole) > 1e15) return false;
  *out = static_cast<long long>(whole);
  return true;
}

}  // namespace

double StepQuotient(double display, double origin, double step, int32_t decimals) {
  // Counted in the last shown digit, display, origin and step are whole
  // numbers, and their quotient is exact where it matters: in floating point
  // 0.51 / 0.02 is 25.5 or just below it, depending on the precision the
  // processor computes with (the 32-bit program's x87 keeps more).
  long long d, o, s;
  const double scale = std::pow(10.0, decimals);
  if (decimals >= 0 && decimals <= 9 && InLastDigits(display, scale, &d) && InLastDigits(origin, scale, &o) &&
      InLastDigits(step, scale, &s) && s != 0)
    return double(d - o) / double(s);
  return (display - origin) / step;
}

int32_t EditDescriptor::FromDisplay(double display) const {
  long v = lowest + (step != 0 ? std::lround(StepQuotient(display, origin, step, decimals)) : 0);
  if (v < lowest) v = lowest;
  if (v > lowest + range) v = lowest + range;
  return int32_t(v);
}

std::wstring EditDescriptor::DisplayText(int32_t stored) const {
  char buffer[48];
  if (valueFlags == EditFlags::Hex)
    snprintf(buffer, sizeof buffer, "%02X", unsigned(stored) & 0xFF);
  else
    snprintf(buffer, sizeof buffer, "%.*f", int(decimals), Display(stored));
  return std::wstring(buffer, buffer + strlen(buffer));
}
