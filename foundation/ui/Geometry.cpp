/*
 * Moves and resizes a window's controls by rules written in the captions of hidden group boxes.
 * Init reads those boxes, binds each control that lies inside one to its parsed rule and records
 * the designed rectangles. Later sizes go through OnSize to Apply, which computes each new
 * rectangle from the designed one. Until Init has run, size and activation events are ignored.
 * Property sheets have no such boxes of their own, so PrepareSheet creates them first.
 */
#include "foundation/ui/Geometry.h"

#include <algorithm>
#include <cwchar>

namespace Geometry {
namespace {

const wchar_t kPrefix[] = L"$Geometry:";

// A decimal number with '.' as the point, independent of the C locale.
const wchar_t* ReadNumber(const wchar_t* p, float& out) {
  // Without a digit, out keeps the value it had, so an empty bracket leaves the factor alone. For
  // "0.5" the fraction loop sets scale to 0.1 and adds 5 * 0.1.
  double v = 0, scale = 1;
  bool neg = false, any = false;
  if (*p == L'-' || *p == L'+') neg = *p++ == L'-';
  while (*p >= L'0' && *p <= L'9') { v = v * 10 + (*p++ - L'0'); any = true; }
  if (*p == L'.') {
    ++p;
    while (*p >= L'0' && *p <= L'9') { scale /= 10; v += (*p++ - L'0') * scale; any = true; }
  }
  if (any) out = (float)(neg ? -v : v);
  return p;
}

}  // namespace

Constraint ParseConstraint(const wchar_t* text) {
  Constraint c;
  WORD& f = c.flags;
  const wchar_t* p = text;
  bool stopped = false;
  while (*p && !stopped) {
    bool proportional = false;
    // M counts only at the start of a piece; elsewhere it is skipped as an unknown character.
    if (*p == L'M') { proportional = true; ++p; }
    // One piece, up to '+'.
    while (*p && *p != L'+') {
      float* factor = nullptr;
      if (*p == L'C') {
        // Upper and lower case differ: X and Y move, CX and CY grow, x and y centre.
        if (p[1] == L'X') { f |= CX; factor = &c.cx; p += 2; }
        else if (p[1] == L'Y') { f |= CY; factor = &c.cy; p += 2; }
        else { stopped = true; break; }
      } else if (*p == L'X') { f |= X; factor = &c.x; ++p; }
      else if (*p == L'Y') { f |= Y; factor = &c.y; ++p; }
      else if (*p == L'x') { f |= CenterX; ++p; }
      else if (*p == L'y') { f |= CenterY; ++p; }
      else { ++p; continue; }
      // ReadNumber stops at the closing bracket, which the next round skips as unknown.
      // "CX[0.5]+Y" thus gives CX with factor 0.5, then Y with its initial factor.
      if (factor && *p == L'[') p = ReadNumber(p + 1, *factor);
    }
    if (stopped) break;
    if (proportional) {
      if (f & CX) f |= MCX;
      if (f & CY) f |= MCY;
      if (f & X) f |= MX;
      if (f & Y) f |= MY;
    }
    if (*p == L'+') ++p;
  }
  // A C without X or Y after it ends the parsing; what was gathered so far is returned without the
  // precedence step below.
  if (stopped) return c;
  // On each axis proportional rules beat centring, and centring beats plain moving and growing.
  if (f & (MCX | MX)) f &= ~CenterX;
  if (f & CenterX) f &= ~(CX | X);
  if (!(f & (MCY | MY))) {
    if (f & CenterY) f &= ~(CY | Y);
  } else {
    f &= ~CenterY;
  }
  return c;
}

RECT ApplyConstraint(const RECT& init, const Constraint& c, int cx, int cy, int ox, int oy) {
  int left = init.left, top = init.top, w = init.right - init.left, h = init.bottom - init.top;
  const int dx = cx - ox, dy = cy - oy;
  const WORD f = c.flags;
  // The proportional terms assign and the later ones add, so they must come first. The tests of ox
  // and oy prevent a division by zero.
  if ((f & MX) && ox) left = init.left * cx / ox;
  if ((f & MCX) && ox) w = (init.right - init.left) * cx / ox;
  if ((f & MY) && oy) top = init.top * cy / oy;
  if ((f & MCY) && oy) h = (init.bottom - init.top) * cy / oy;
  if (f & CenterX) left += dx / 2;
  if (f & CenterY) top += dy / 2;
  // A control from 10 to 110 with CX and factor 0.5, in a window grown from 300 to 350, gets width
  // 100 + 25 and ends at 135.
  if (f & CX) w += (int)(dx * c.cx);
  if (f & CY) h += (int)(dy * c.cy);
  if (f & X) left += (int)(dx * c.x);
  if (f & Y) top += (int)(dy * c.y);
  // Position and size never fall below the designed ones, so a window smaller than designed cuts
  // controls off rather than squeezing them.
  left = std::max<int>(left, init.left);
  top = std::max<int>(top, init.top);
  w = std::max<int>(w, init.right - init.left);
  h = std::max<int>(h, init.bottom - init.top);
  return RECT{left, top, left + w, top + h};
}

static RECT ChildRect(HWND dlg, HWND child) {
  RECT r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool CGeometryCore::Bind(HWND dlg, UINT id, const Constraint& c) {
  // An id has one entry: binding it again replaces the rule but keeps the recorded rectangle.
  for (auto& b : m_list) {
    if (b->id == id) {
      b->constraint = c;
      return true;
    }
  }
  auto b = std::make_unique<CBindCtlToConstraint>();
  b->id = id;
  b->constraint = c;
  // Without a window there is nothing to measure yet; Init measures all entries again.
  if (dlg && ::IsWindow(dlg)) {
    if (HWND ctl = ::GetDlgItem(dlg, (int)id)) b->initial = ChildRect(dlg, ctl);
  }
  m_list.push_back(std::move(b));
  return true;
}

void CGeometryCore::Unbind(UINT id) {
  for (auto it = m_list.begin(); it != m_list.end(); ++it) {
    if ((*it)->id == id) {
      m_list.erase(it);
      return;
    }
  }
}

static bool IsConstraintBox(HWND h, std::wstring* rule) {
  wchar_t cls[16] = {};
  ::GetClassNameW(h, cls, 16);
  if (wcscmp(cls, L"Button") != 0) return false;
  LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
  // The low three bits hold the button kind: a group box (7) passes, a plain push button (0) does
  // not. A visible box is an ordinary control, whatever its caption.
  if ((style & 0x07) == 0 || (style & WS_VISIBLE)) return false;
  std::wstring text = CWnd::WindowText(h);
  if (text.compare(0, wcslen(kPrefix), kPrefix) != 0) return false;
  if (rule) *rule = text.substr(wcslen(kPrefix));
  return true;
}

void CGeometryCore::OnCreate(HWND wnd) {
  // Only a top-level sheet gets the sizing frame. The styles change after the window exists, so
  // SWP_FRAMECHANGED is needed to make Windows recompute the frame.
  if (m_kind != WindowKind::PropertySheet || (::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CHILD)) return;
  LONG_PTR style = ::GetWindowLongPtrW(wnd, GWL_STYLE);
  ::SetWindowLongPtrW(wnd, GWL_STYLE, (style & ~(LONG_PTR)DS_MODALFRAME) | WS_THICKFRAME);
  LONG_PTR ex = ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
  ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, ex & ~(LONG_PTR)WS_EX_DLGMODALFRAME);
  ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CGeometryCore::PrepareSheet(HWND sheet) {
  RECT rc;
  ::GetClientRect(sheet, &rc);
  HINSTANCE inst = (HINSTANCE)::GetWindowLongPtrW(sheet, GWLP_HINSTANCE);
  // Everything grows; the buttons along the bottom move (the later box wins).
  ::CreateWindowExW(0, L"BUTTON", L"$Geometry:CX+CY", WS_CHILD | BS_GROUPBOX, 0, 0, rc.right, rc.bottom, sheet,
                    (HMENU)(UINT_PTR)0xFFFF, inst, nullptr);
  ::CreateWindowExW(0, L"BUTTON", L"$Geometry:X+Y", WS_CHILD | BS_GROUPBOX, 0, rc.bottom - 60, rc.right, 60, sheet,
                    (HMENU)(UINT_PTR)0xFFFF, inst, nullptr);
  // The system makes a page's window when the page is first shown: show
  // each once so that every page is bound, then the one shown before.
  HWND tab = (HWND)::SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0);
  if (!tab) return;
  const int count = (int)::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0);
  const int active = (int)::SendMessageW(tab, TCM_GETCURSEL, 0, 0);
  for (int i = 0; i < count; ++i) ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)i, 0);
  if (active >= 0) ::SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)active, 0);
}

void CGeometryCore::Init(HWND dlg) {
  // The sheet's boxes and pages must exist before the loops below walk the children.
  if (m_kind == WindowKind::PropertySheet) PrepareSheet(dlg);
  ::GetClientRect(dlg, &m_initial);
  m_current = m_initial;
  for (HWND box = ::GetWindow(dlg, GW_CHILD); box; box = ::GetWindow(box, GW_HWNDNEXT)) {
    std::wstring rule;
    if (!IsConstraintBox(box, &rule)) continue;
    Constraint c = ParseConstraint(rule.c_str());
    RECT area = ChildRect(dlg, box);
    for (HWND ctl = ::GetWindow(dlg, GW_CHILD); ctl; ctl = ::GetWindow(ctl, GW_HWNDNEXT)) {
      if (IsConstraintBox(ctl, nullptr)) continue;
      RECT r = ChildRect(dlg, ctl);
      // The control must lie wholly inside the box; one that sticks out on any side is not bound
      // by it. For a control inside several boxes, the last one visited sets the rule.
      if (r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom)
        Bind(dlg, (UINT)::GetDlgCtrlID(ctl), c);
    }
  }
  // This also measures controls that were bound before the window existed.
  for (auto& b : m_list) {
    if (HWND ctl = ::GetDlgItem(dlg, (int)b->id)) b->initial = ChildRect(dlg, ctl);
  }
  m_ready = true;
}

void CGeometryCore::Apply(HWND dlg, int cx, int cy) {
  const int ox = m_initial.right - m_initial.left, oy = m_initial.bottom - m_initial.top;
  for (auto& b : m_list) {
    HWND ctl = ::GetDlgItem(dlg, (int)b->id);
    if (!ctl) continue;
    // Starting from the designed rectangle each time keeps rounding errors from adding up over
    // many resizes.
    RECT r = ApplyConstraint(b->initial, b->constraint, cx, cy, ox, oy);
    UINT flags = SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;
    // Hidden controls are moved too but stay hidden. Redrawing is off for the single moves; one
    // invalidation at the end repaints the whole window.
    if (::IsWindowVisible(ctl)) flags |= SWP_SHOWWINDOW;
    ::SetWindowPos(ctl, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
  }
  ::InvalidateRect(dlg, nullptr, TRUE);
}

void CGeometryCore::OnMinMax(HWND dlg, MINMAXINFO* mmi) const {
  int w = m_initial.right - m_initial.left, h = m_initial.bottom - m_initial.top;
  LONG_PTR style = ::GetWindowLongPtrW(dlg, GWL_STYLE);
  int fx = 0, fy = 0;
  if (m_kind == WindowKind::PropertyPage) {
    // a page has no frame of its own
  } else if (style & WS_THICKFRAME) {
    fx = 2 * ::GetSystemMetrics(SM_CXSIZEFRAME);
    fy = 2 * ::GetSystemMetrics(SM_CYSIZEFRAME);
  }
  // WS_CAPTION consists of two bits, one of which is also WS_BORDER, so both must be compared.
  if (m_kind != WindowKind::PropertyPage && (style & WS_CAPTION) == WS_CAPTION) fy += ::GetSystemMetrics(SM_CYCAPTION);
  // The designed client size plus the frame is the smallest size the user can drag to. A designed
  // extent of 0 leaves the system's limit.
  if (w) mmi->ptMinTrackSize.x = w + fx;
  if (h) mmi->ptMinTrackSize.y = h + fy;
}

void CGeometryCore::OnSize(HWND dlg, UINT type, int cx, int cy) {
  if (type == SIZE_MINIMIZED || !dlg || !m_ready) return;
  if (m_kind == WindowKind::Dialog) {
    Apply(dlg, cx, cy);
    m_current = RECT{0, 0, cx, cy};
    return;
  }
  if (m_kind == WindowKind::PropertyPage) {
    HWND sheet = ::GetParent(dlg);
    if (sheet && (HWND)::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) != dlg) ::ShowWindow(dlg, SW_HIDE);
  }
  // Sheets, pages and form views lay out only above the designed size, and
  // once more on the way back to it.
  const int ow = m_initial.right - m_initial.left, oh = m_initial.bottom - m_initial.top;
  const int pw = m_current.right - m_current.left, ph = m_current.bottom - m_current.top;
  // The previous size is tested too, so that shrinking restores the design. With a designed width
  // of 400, going from 500 to 400 still applies because the previous 500 exceeds 400; a further
  // step to 390 does not, if the height stays within the design.
  if (ow != 0 && cx != 0 && cy != 0 && (cx > ow || pw > ow || cy > oh || ph > oh)) Apply(dlg, cx, cy);
  // The remembered size is never below the design, so OnSetActive does not lay out a page for
  // less.
  m_current = RECT{0, 0, std::max(cx, (int)m_initial.right), std::max(cy, (int)m_initial.bottom)};
}

void CGeometryCore::OnSetActive(HWND page) {
  if (!m_ready) return;
  // A page is laid out for the last remembered size when it becomes active.
  Apply(page, m_current.right - m_current.left, m_current.bottom - m_current.top);
}

}  // namespace Geometry
