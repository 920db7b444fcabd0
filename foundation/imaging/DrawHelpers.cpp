/*
 * Computes derived colours and wraps the GDI calls for solid fills and sized fonts. The colour
 * functions rebuild their result with RGB, so its top byte is 0. A brush lives for one fill, while
 * a font handle belongs to the caller.
 */
#include "foundation/imaging/DrawHelpers.h"

#include <cstring>

namespace {
BYTE Clamp255(double v) { return static_cast<BYTE>(v > 255 ? 255 : v < 0 ? 0 : v); }
}  // namespace

COLORREF ScaleColorPercent(COLORREF c, int percent) {
  auto ch = [&](int v) {
    // 200 at 150 percent gives 300, stored as 255; a negative percent gives 0.
    int r = v * percent / 100;
    return static_cast<BYTE>(r > 255 ? 255 : r < 0 ? 0 : r);
  };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

COLORREF ScaleColorChannels(COLORREF c, double fRed, double fGreen, double fBlue) {
  // Truncation toward zero, then at most 255.
  return RGB(Clamp255(static_cast<int>(GetRValue(c) * fRed)), Clamp255(static_cast<int>(GetGValue(c) * fGreen)),
             Clamp255(static_cast<int>(GetBValue(c) * fBlue)));
}

// Squeezes each channel into 64 to 191: 0 gives 64, 255 gives 127 + 64 = 191.
COLORREF DimColor(COLORREF c) {
  return RGB(GetRValue(c) / 2 + 64, GetGValue(c) / 2 + 64, GetBValue(c) / 2 + 64);
}

COLORREF SwapRedBlue(COLORREF c) { return RGB(GetBValue(c), GetGValue(c), GetRValue(c)); }

COLORREF ColorToHtml(COLORREF c) { return SwapRedBlue(c); }

void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (!dc || !rect || IsRectEmpty(rect)) return;
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, rect, brush);
  DeleteObject(brush);
}

void FillSolidXY(HDC dc, int x, int y, int cx, int cy, COLORREF colour) {
  RECT r = {x, y, x + cx, y + cy};
  FillSolidRect(dc, &r, colour);
}

void FillSizedLogFont(LOGFONTW& lf, int size, LPCWSTR face, BOOL bold) {
  std::memset(&lf, 0, sizeof(lf));
  // Integer division, so 125 gives 12 just like 120; GDI reads a positive height as the cell
  // height.
  lf.lfHeight = size / 10;
  lf.lfWeight = bold ? 600 : 400;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);  // up to 31 characters
}

HFONT CreateSizedFontHandle(int size, LPCWSTR face, BOOL bold) {
  LOGFONTW lf;
  FillSizedLogFont(lf, size, face, bold);
  return CreateFontIndirectW(&lf);
}
