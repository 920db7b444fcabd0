#pragma once
// Drawing helpers of the dialog kit on top of the shared ones
// (foundation/imaging/DrawHelpers.h: colour arithmetic, solid fills, sized
// font handles): the UI scale, the class library's device-context and font
// objects, focus and child rectangle tests.
#include <windows.h>

#include "foundation/imaging/DrawHelpers.h"

class CDC;
class CFont;

// The process-wide UI scale (1.0 at start) by which dialog fonts and glyph
// insets are multiplied.
double GetUiScale();
void SetUiScale(double s);

// The same fills for the class library's device-context object (its output
// handle).
void FillSolidRect(CDC* dc, const RECT* r, COLORREF c);
void FillSolidXY(CDC* dc, int x, int y, int cx, int cy, COLORREF c);

// A font of cell height size / 10 (size in tenths), weight 600 when bold,
// attached to the font object.
BOOL CreateSizedFont(CFont& font, int size, LPCWSTR face, BOOL bold);

// True when the focus window is this window, one of its preceding siblings,
// or (going up) a parent or a parent's preceding sibling.
bool IsFocusAtOrBefore(HWND wnd);
// The child's window rectangle in the parent's client coordinates.
void GetChildRect(HWND child, HWND parent, RECT* out);

// Round half away from zero.
int RoundHalfAway(double v);
