#include "foundation/ui/DrawHelpers.h"

#include <atomic>
#include <cmath>

#include "classlib/window/Gdi.h"

namespace {
std::atomic<double> g_uiScale{1.0};
BYTE Clamp255(double v) { return v >= 255.0 ? 255 : (BYTE)(int)v; }
}  // namespace

double GetUiScale() { return g_uiScale.load(); }
void SetUiScale(double s) { g_uiScale = s; }

int RoundHalfAway(double v) { return (int)(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

COLORREF ScaleColorPercent(COLORREF c, int percent) {
  auto ch = [&](BYTE v) -> BYTE {
    int r = v * percent / 100;
    return (BYTE)(r > 255 ? 255 : r);
  };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

COLORREF ScaleColorChannels(COLORREF c, double fr, double fg, double fb) {
  return RGB(Clamp255(GetRValue(c) * fr), Clamp255(GetGValue(c) * fg), Clamp255(GetBValue(c) * fb));
}

COLORREF DimColor(COLORREF c) { return RGB(GetRValue(c) / 2 + 64, GetGValue(c) / 2 + 64, GetBValue(c) / 2 + 64); }

COLORREF SwapRedBlue(COLORREF c) { return RGB(GetBValue(c), GetGValue(c), GetRValue(c)); }
COLORREF ColorToHtml(COLORREF c) { return SwapRedBlue(c); }

void FillSolidRect(HDC dc, const RECT* r, COLORREF c) {
  if (!dc || !r || ::IsRectEmpty(r)) return;
  HBRUSH b = ::CreateSolidBrush(c);
  ::FillRect(dc, r, b);
  ::DeleteObject(b);
}
void FillSolidRect(CDC* dc, const RECT* r, COLORREF c) { FillSolidRect(dc ? dc->m_hDC : nullptr, r, c); }
void FillSolidXY(HDC dc, int x, int y, int cx, int cy, COLORREF c) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(dc, &r, c);
}
void FillSolidXY(CDC* dc, int x, int y, int cx, int cy, COLORREF c) { FillSolidXY(dc ? dc->m_hDC : nullptr, x, y, cx, cy, c); }

HFONT CreateSizedFontHandle(int size, LPCWSTR face, BOOL bold) {
  LOGFONTW lf{};
  lf.lfHeight = size / 10;
  lf.lfWeight = bold ? 600 : 400;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  if (face) lstrcpynW(lf.lfFaceName, face, 32);
  return ::CreateFontIndirectW(&lf);
}

BOOL CreateSizedFont(CFont& font, int size, LPCWSTR face, BOOL bold) {
  return font.Attach(CreateSizedFontHandle(size, face, bold));
}

bool IsFocusAtOrBefore(HWND wnd) {
  HWND focus = ::GetFocus();
  if (!focus || !wnd) return false;
  HWND last = nullptr;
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
