/*
 * Converts a device text to wide characters and measures these with GDI; a failed measurement also
 * counts as width 0.
 */
#include "welddata/draw/DeviceTextWidth.h"

#include "welddata/record/RecordOps.h"

int DeviceStringWidth(HDC dc, const void* text, size_t length) {
  if (!dc || !text) return 0;
  std::wstring wide = DeviceStringToText(text, length);
  if (wide.empty()) return 0;
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size)) return 0;
  return size.cx;
}
