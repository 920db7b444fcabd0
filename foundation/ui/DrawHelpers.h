#pragma once
// Drawing helpers shared by the dialog kit, the sheet, the views and the
// exports: colour arithmetic, solid fills, sized fonts, focus and child
// rectangle tests.
#include <windows.h>

// The forms on plain device contexts and font handles.
#include "foundation/imaging/DrawHelpers.h"

class CDC;
class CFont;

// The process-wide UI scale (1.0 at start) by which dialog fonts and glyph
// insets are multiplied.
double GetUiScale();
void SetUiScale(double s);

// The class library's device context: its output handle is filled.
void FillSolidRect(CDC* dc, const RECT* r, COLORREF c);
void FillSolidXY(CDC* dc, int x, int y, int cx, int cy, COLORREF c);

// A font of cell height size / 10 (size in tenths), weight 600 when bold,
// attached to the font object in place of the font it held.
BOOL CreateSizedFont(CFont& font, int size, LPCWSTR face, BOOL bold);

// True when the focus window is this window, one of its preceding siblings,
// or (going up) a parent or a parent's preceding sibling.
bool IsFocusAtOrBefore(HWND wnd);
// The child's window rectangle in the parent's client coordinates.
void GetChildRect(HWND child, HWND parent, RECT* out);

// Round half away from zero.
int RoundHalfAway(double v);
