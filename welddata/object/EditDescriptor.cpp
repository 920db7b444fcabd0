#include "welddata/object/EditDescriptor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int32_t EditDescriptor::FromDisplay(double display) const {
  double units = step != 0 ? (display - origin) / step : 0;
  long v = lowest + std::lround(units);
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
