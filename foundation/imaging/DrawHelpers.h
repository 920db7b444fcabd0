#pragma once
// Colour arithmetic, solid fills and sized fonts shared by the views, the
// sheet and the dialog kit. Colours are COLORREF (red in the low byte).
#include <windows.h>

COLORREF ScaleColorPercent(COLORREF colour, int percent);
COLORREF ScaleColorChannels(COLORREF colour, double fRed, double fGreen, double fBlue);
COLORREF DimColor(COLORREF colour);
COLORREF SwapRedBlue(COLORREF colour);
// 0xRRGGBB, for "#%06X" colour attributes.
COLORREF ColorToHtml(COLORREF colour);

// Nothing for a missing context or a missing or empty rectangle.
void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour);
void FillSolidXY(HDC dc, int x, int y, int cx, int cy, COLORREF colour);

// size is in tenths (120 gives a 12-unit font): a positive LOGFONT height of
// size / 10, weight 600 when bold else 400, CLEARTYPE_QUALITY.
HFONT CreateSizedFontHandle(int size, LPCWSTR face, BOOL bold);
void FillSizedLogFont(LOGFONTW& lf, int size, LPCWSTR face, BOOL bold);
