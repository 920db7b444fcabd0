/*
 * Adapts the plain device context and font helpers to the class library's objects, and adds the UI
 * scale, rounding and window tests.
 */
#include "foundation/ui/DrawHelpers.h"

#include <atomic>
#include <cmath>

#include "classlib/window/Gdi.h"

namespace {
std::atomic<double> g_uiScale{1.0};
}  // namespace

double GetUiScale() { return g_uiScale.load(); }
void SetUiScale(double s) { g_uiScale = s; }

// 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3; a bare cast would cut both towards
// zero.
int RoundHalfAway(double v) { return (int)(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

void FillSolidRect(CDC* dc, const RECT* r, COLORREF c) { FillSolidRect(dc ? dc->m_hDC : nullptr, r, c); }
void FillSolidXY(CDC* dc, int x, int y, int cx, int cy, COLORREF c) { FillSolidXY(dc ? dc->m_hDC : nullptr, x, y, cx, cy, c); }

BOOL CreateSizedFont(CFont& font, int size, LPCWSTR face, BOOL bold) {
  return font.Attach(CreateSizedFontHandle(size, face, bold));
}

bool IsFocusAtOrBefore(HWND wnd) {
  HWND focus = ::GetFocus();
  if (!focus || !wnd) return false;
  HWND last = nullptr;
  // Each round walks back through the siblings of one level, then climbs to the parent. The
  // comparison with last ends the loop if a window were its own parent.
  for (HWND level = wnd; level && level != last;) {
    for (HWND w = level; w; w = ::GetWindow(w, GW_HWNDPREV))
      if (w == focus) return true;
    last = level;
    level = ::GetParent(level);
  }
  return false;
}

void GetChildRect(HWND child, HWND parent, RECT* out) {
  ::GetWindowRect(child, out);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(out), 2);
}
