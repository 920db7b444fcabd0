/*
 * Stores a window's WINDOWPLACEMENT as raw bytes through the profile given to SetPlacementProfile,
 * and puts it back later with checks on its size and on whether the window can be seen. Saving and
 * restoring return FALSE while no profile is set. The rectangle functions work on plain numbers;
 * the window versions fetch the window's rectangle and an area, then call them. Monitor areas come
 * through g_areas, so a replaced provider affects clamping and snapping alike.
 */
#include "foundation/ui/Placement.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "classlib/window/Wnd.h"

namespace {
IPlacementProfile* g_profile = nullptr;

bool MonitorArea(const RECT& nearRect, bool workArea, RECT* out) {
  HMONITOR mon = ::MonitorFromRect(&nearRect, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{sizeof(mi)};
  if (!mon || !::GetMonitorInfoW(mon, &mi)) return false;
  *out = workArea ? mi.rcWork : mi.rcMonitor;
  return true;
}
MonitorAreaProvider g_areas = MonitorArea;

RECT AreaNear(const RECT& r, bool work) {
  RECT a{};
  // When the provider fails, the primary monitor's work area stands in, even if the full monitor
  // was asked for.
  if (!g_areas(r, work, &a)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &a, 0);
  return a;
}
}  // namespace

CIniPlacementProfile::CIniPlacementProfile(LPCWSTR path) { lstrcpynW(m_path, path, MAX_PATH); }

bool CIniPlacementProfile::GetProfileBinary(LPCWSTR section, LPCWSTR entry, std::vector<BYTE>& out) {
  wchar_t buf[4096];
  DWORD n = ::GetPrivateProfileStringW(section, entry, L"", buf, 4096, m_path);
  // Two digits make a byte. A value too long for the buffer comes back cut to 4095 characters, an
  // odd count, so it is refused rather than read in part.
  if (n == 0 || n % 2) return false;
  out.clear();
  for (DWORD i = 0; i < n; i += 2) {
    wchar_t hex[3] = {buf[i], buf[i + 1], 0};
    wchar_t* end = nullptr;
    unsigned long v = wcstoul(hex, &end, 16);
    if (end != hex + 2) return false;
    out.push_back((BYTE)v);
  }
  return true;
}

bool CIniPlacementProfile::WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT size) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  for (UINT i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return ::WritePrivateProfileStringW(section, entry, text.c_str(), m_path) != FALSE;
}

// The pointer is only borrowed: the profile must outlive its use here or be replaced by null
// first.
void SetPlacementProfile(IPlacementProfile* p) { g_profile = p; }
IPlacementProfile* GetPlacementProfile() { return g_profile; }
void SetMonitorAreaProvider(MonitorAreaProvider p) { g_areas = p ? p : MonitorArea; }

BOOL SaveWindowPlacement(CWnd* window, LPCWSTR section, LPCWSTR entry) {
  if (!window || !g_profile) return FALSE;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (!::GetWindowPlacement(window->m_hWnd, &wp)) return FALSE;
  return g_profile->WriteProfileBinary(section, entry, reinterpret_cast<const BYTE*>(&wp), sizeof(wp));
}

BOOL RestoreWindowPlacement(CWnd* window, LPCWSTR section, LPCWSTR entry) {
  static_assert(sizeof(WINDOWPLACEMENT) == 44, "a stored placement is 44 bytes");
  if (!window || !g_profile) return FALSE;
  std::vector<BYTE> data;
  if (!g_profile->GetProfileBinary(section, entry, data) || data.size() != sizeof(WINDOWPLACEMENT)) return FALSE;
  WINDOWPLACEMENT wp;
  memcpy(&wp, data.data(), sizeof(wp));
  wp.length = sizeof(wp);
  HWND h = window->m_hWnd;
  // A window without a sizing frame keeps its present size and takes only the stored position:
  // stored edges 100 and 500 with a present width of 300 become 100 and 400.
  if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_THICKFRAME)) {
    RECT cur;
    ::GetWindowRect(h, &cur);
    wp.rcNormalPosition.right = wp.rcNormalPosition.left + (cur.right - cur.left);
    wp.rcNormalPosition.bottom = wp.rcNormalPosition.top + (cur.bottom - cur.top);
  }
  BOOL ok = ::SetWindowPlacement(h, &wp);
  RECT r, screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0}, both;
  screen.right = screen.left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screen.bottom = screen.top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  ::GetWindowRect(h, &r);
  // The monitor the window was saved on may be gone. Any overlap with the virtual screen leaves it
  // alone; with none it is moved into the nearest work area.
  if (!::IntersectRect(&both, &r, &screen)) ClipOrCenterWindowToMonitor(h, kMonitorWorkArea);
  return ok;
}

void ClipOrCenterRectToArea(RECT* r, const RECT& a, bool center) {
  int w = r->right - r->left, h = r->bottom - r->top;
  if (center) {
    r->left = a.left + ((a.right - a.left) - w) / 2;
    r->top = a.top + ((a.bottom - a.top) - h) / 2;
  } else {
    // The left and top edges win when the rectangle is larger than the area: width 1200 at 50 in
    // an area from 0 to 1000 gives min(-200, 50) = -200, then max(0, -200) = 0.
    r->left = std::max<LONG>(a.left, std::min<LONG>(a.right - w, r->left));
    r->top = std::max<LONG>(a.top, std::min<LONG>(a.bottom - h, r->top));
  }
  r->right = r->left + w;
  r->bottom = r->top + h;
}

void GetMonitorRect(RECT* r, UINT flags) { *r = AreaNear(*r, (flags & kMonitorWorkArea) != 0); }

void GetWindowWorkArea(HWND wnd, RECT* out) {
  RECT r;
  ::GetWindowRect(wnd, &r);
  *out = AreaNear(r, true);
}

void ClipOrCenterRectToMonitor(RECT* r, UINT flags) {
  RECT a = AreaNear(*r, (flags & kMonitorWorkArea) != 0);
  ClipOrCenterRectToArea(r, a, (flags & kMonitorCenter) != 0);
}

void ClipOrCenterWindowToMonitor(HWND wnd, UINT flags) {
  RECT r;
  ::GetWindowRect(wnd, &r);
  ClipOrCenterRectToMonitor(&r, flags);
  ::SetWindowPos(wnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SnapMovingInArea(const RECT& W, const RECT& C, RECT* N, int t) {
  if (t <= 0) return;
  bool left = N->left < C.left, right = C.right < N->right, up = N->top < C.top, down = C.bottom < N->bottom;
  bool nearL = std::abs(N->left - W.left) < t, nearR = std::abs(N->right - W.right) < t;
  bool nearT = std::abs(N->top - W.top) < t, nearB = std::abs(N->bottom - W.bottom) < t;
  int dx = 0, dy = 0;
  if (nearL && (left || (down && nearB) || (up && nearT))) dx = W.left - N->left;
  if (nearR && (right || (down && nearB) || (up && nearT))) dx = W.right - N->right;
  if (nearT && (up || (left && nearL) || (right && nearR))) dy = W.top - N->top;
  if (nearB && (down || (left && nearL) || (right && nearR))) dy = W.bottom - N->bottom;
  if (dx || dy) ::OffsetRect(N, dx, dy);
}

// Only the dragged edges change and the opposite ones stay put; a dragged corner snaps each axis
// on its own.
void SnapSizingInArea(const RECT& W, int edge, RECT* N, int t) {
  if (t <= 0) return;
  bool l = false, r = false, top = false, b = false;
  switch (edge) {
    case WMSZ_LEFT: l = true; break;
    case WMSZ_RIGHT: r = true; break;
    case WMSZ_TOP: top = true; break;
    case WMSZ_TOPLEFT: top = l = true; break;
    case WMSZ_TOPRIGHT: top = r = true; break;
    case WMSZ_BOTTOM: b = true; break;
    case WMSZ_BOTTOMLEFT: b = l = true; break;
    case WMSZ_BOTTOMRIGHT: b = r = true; break;
    default: return;
  }
  if (l && std::abs(N->left - W.left) < t) N->left = W.left;
  if (r && std::abs(N->right - W.right) < t) N->right = W.right;
  if (top && std::abs(N->top - W.top) < t) N->top = W.top;
  if (b && std::abs(N->bottom - W.bottom) < t) N->bottom = W.bottom;
}

void SnapWindowMoving(HWND wnd, RECT* proposed, int t) {
  if (t <= 0) return;
  RECT W, C;
  GetWindowWorkArea(wnd, &W);
  ::GetWindowRect(wnd, &C);
  SnapMovingInArea(W, C, proposed, t);
}

void SnapWindowSizing(HWND wnd, int edge, RECT* proposed, int t) {
  if (t <= 0) return;
  RECT W;
  GetWindowWorkArea(wnd, &W);
  SnapSizingInArea(W, edge, proposed, t);
}
