/*
 * Puts an edit control into a container whose vertical scroll bar serves only as a pair of arrows.
 * Create makes the container and CreateInner then fills it with the edit, which the window
 * procedure finds again by its control id. Arrow presses, focus and size go inward to the edit,
 * while its colour requests go outward to the container's parent.
 */
#include "welddata/view/DynSpin.h"

namespace {

constexpr wchar_t kClass[] = L"Z4DynSpin";
// The arrows stay usable whatever the value: the bar's position sits in the
// middle of a range it never reaches the ends of.
constexpr int kBarMiddle = 50;

ATOM RegisterOnce(WNDPROC proc) {
  // The static registers the class on the first call only; a failure is kept as 0 and makes each
  // later Create fail too.
  static ATOM atom = [proc] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    return RegisterClassW(&wc);
  }();
  return atom;
}

}  // namespace

HWND CDynSpin::Create(DWORD style, const RECT& r, HWND parent, UINT id) {
  if (!RegisterOnce(Proc)) return nullptr;
  // The low 16 bits hold styles particular to a window class, here those meant for the edit, so
  // they are dropped.
  HWND container = CreateWindowExW(0, kClass, L"CONTAINER", (style & ~0xFFFFu) | WS_CHILD | WS_VSCROLL,
                                   r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                   HMENU(UINT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
  if (!container) return nullptr;
  // Range 0 to 100 at position 50 leaves room both ways, so neither arrow is disabled.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS | SIF_PAGE, 0, 2 * kBarMiddle, 0, kBarMiddle, 0};
  SetScrollInfo(container, SB_VERT, &si, FALSE);
  return container;
}

HWND CDynSpin::CreateInner(HWND container, DWORD editStyle, UINT id) {
  RECT client{};
  GetClientRect(container, &client);
  return CreateWindowExW(0, L"EDIT", L"", editStyle | WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                         client.bottom, container, HMENU(UINT_PTR(id + 1)), GetModuleHandleW(nullptr),
                         nullptr);
}

HWND CDynSpin::Inner(HWND container) {
  // The edit's id is one above its container's: 999 leads to 1000.
  return GetDlgItem(container, GetDlgCtrlID(container) + 1);
}

LRESULT CALLBACK CDynSpin::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_VSCROLL: {
      const WORD code = LOWORD(wp);
      if (code == SB_LINEUP || code == SB_LINEDOWN) {
        if (HWND edit = Inner(h)) SendMessageW(edit, WM_VSCROLL, MAKEWPARAM(code, 1), 0);
      }
      // Put back to the middle after every scroll code, thumb drags included.
      SetScrollPos(h, SB_VERT, kBarMiddle, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      if (HWND edit = Inner(h)) SetFocus(edit);
      return 0;
    case WM_SIZE:
      if (HWND edit = Inner(h)) MoveWindow(edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_PARENTNOTIFY:
      // The edit gone (its editing ended): the container goes too.
      if (LOWORD(wp) == WM_DESTROY && HWND(lp) == Inner(h)) PostMessageW(h, WM_CLOSE, 0, 0);
      break;
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      // The edit's colours are the view's.
      return SendMessageW(GetParent(h), msg, wp, lp);
    default:
      break;
  }
  return DefWindowProcW(h, msg, wp, lp);
}
