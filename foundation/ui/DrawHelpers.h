#pragma once
// Drawing helpers shared by the dialog kit, the sheet, the views and the
// exports: colour arithmetic, solid fills, sized fonts, focus and child
// rectangle tests.
#include <windows.h>

class CDC;
class CFont;

// The process-wide UI scale (1.0 at start) by which dialog fonts and glyph
// insets are multiplied.
double GetUiScale();
void SetUiScale(double s);

COLORREF ScaleColorPercent(COLORREF c, int percent);
COLORREF ScaleColorChannels(COLORREF c, double fRed, double fGreen, double fBlue);
COLORREF DimColor(COLORREF c);
COLORREF SwapRedBlue(COLORREF c);
// 0xRRGGBB, for "#%06X" colour attributes.
COLORREF ColorToHtml(COLORREF c);

void FillSolidRect(HDC dc, const RECT* r, COLORREF c);
void FillSolidRect(CDC* dc, const RECT* r, COLORREF c);
void FillSolidXY(HDC dc, int x, int y, int cx, int cy, COLORREF c);
void FillSolidXY(CDC* dc, int x, int y, int cx, int cy, COLORREF c);

// A font of cell height size / 10 (size in tenths), weight 600 when bold.
BOOL CreateSizedFont(CFont& font, int size, LPCWSTR face, BOOL bold);
HFONT CreateSizedFontHandle(int size, LPCWSTR face, BOOL bold);

// True when the focus window is this window, one of its preceding siblings,
// or (going up) a parent or a parent's preceding sibling.
bool IsFocusAtOrBefore(HWND wnd);
// The child's window rectangle in the parent's client coordinates.
void GetChildRect(HWND child, HWND parent, RECT* out);

// Round half away from zero.
int RoundHalfAway(double v);
