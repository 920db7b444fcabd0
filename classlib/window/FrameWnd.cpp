/*
 * Builds a main window from one resource id and keeps its bars and pane fitted to the client area.
 * The children are looked up by their fixed ids on each call, not held in members, so they can be
 * created after the frame and take their places at the next RecalcLayout. Keys are tried as
 * accelerators before the base class sees them. Commands and enable queries take the same OnCmdMsg
 * route, so a tool bar press can be checked by asking that route first.
 */
#include "classlib/window/FrameWnd.h"

#include "classlib/core/ClApp.h"
#include "classlib/window/MenuAccelerators.h"
#include "classlib/window/MessageLoop.h"
#include "classlib/window/ToolBar.h"

IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_SIZE()
ON_WM_CLOSE()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
Z4_WM(WM_QUERYENDSESSION, c_.result = p_->OnQueryEndSession())
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() {
  // The accelerator table is not tied to the window, unlike the menu, so it is freed here.
  if (m_hAccel) ::DestroyAcceleratorTable(m_hAccel);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  // A class already set in cs is kept. The + 1 is the Win32 convention that tells a system colour
  // index from a null brush.
  if (!cs.lpszClass)
    cs.lpszClass =
        AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), (HBRUSH)(COLOR_BTNFACE + 1));
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent) {
  HINSTANCE res = wndlib::ResourceHandle();
  if (!m_menu.LoadMenu(id)) m_menu.m_hMenu = nullptr;
  if (m_hAccel) ::DestroyAcceleratorTable(m_hAccel);
  // A table of the resources goes first; the menu's hints serve otherwise.
  // What a language library lacks, the program's own resources give.
  HINSTANCE own = AfxGetInstanceHandle();
  HACCEL table = ::LoadAcceleratorsW(res, MAKEINTRESOURCEW(id));
  if (!table && res != own) table = ::LoadAcceleratorsW(own, MAKEINTRESOURCEW(id));
  m_hAccel = table ? table : wndlib::CreateMenuAccelerators(m_menu);
  wchar_t title[256] = {};
  if (::LoadStringW(res, id, title, 256) <= 0 && res != own) ::LoadStringW(own, id, title, 256);
  // Until CreateEx succeeds the menu stays with m_menu; detaching it earlier would lose it when
  // creation fails.
  HMENU menu = m_menu.m_hMenu;
  if (!CreateEx(0, nullptr, title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                parent ? parent->m_hWnd : nullptr, menu))
    return FALSE;
  // The window owns the menu now: it is destroyed with the window.
  m_menu.Detach();
  RecalcLayout();
  return TRUE;
}

CWnd* CFrameWnd::GetPane() const {
  return m_hWnd ? CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, kPaneId)) : nullptr;
}

void CFrameWnd::RecalcLayout() {
  if (!m_hWnd) return;
  RECT area;
  ::GetClientRect(m_hWnd, &area);
  // IsWindowVisible also asks for visible parents, so bars get room only in a layout made while
  // the frame itself is shown.
  if (HWND tool = ::GetDlgItem(m_hWnd, kToolBarId); tool && ::IsWindowVisible(tool)) {
    auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(tool));
    int h;
    // A CToolBar states its own height; another window under this id keeps the height it has.
    if (bar) {
      h = bar->GetBarHeight();
    } else {
      RECT r;
      ::GetWindowRect(tool, &r);
      h = r.bottom - r.top;
    }
    ::SetWindowPos(tool, nullptr, area.left, area.top, area.right - area.left, h,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    area.top += h;
  }
  if (HWND status = ::GetDlgItem(m_hWnd, kStatusBarId); status && ::IsWindowVisible(status)) {
    RECT r;
    ::GetWindowRect(status, &r);
    int h = r.bottom - r.top;
    ::SetWindowPos(status, nullptr, area.left, area.bottom - h, area.right - area.left, h,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    area.bottom -= h;
  }
  if (HWND pane = ::GetDlgItem(m_hWnd, kPaneId)) {
    // In a frame too low for both bars the pane gets height 0, not a negative one. Normally, with
    // 600 pixels, a tool bar of 28 and a status bar of 22, it runs from 28 to 578.
    if (area.bottom < area.top) area.bottom = area.top;
    ::SetWindowPos(pane, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CFrameWnd::ShowControlBar(CWnd* bar, BOOL show) {
  if (!bar || !bar->m_hWnd) return;
  // Visibility comes first, because RecalcLayout gives room only to visible bars.
  bar->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
  RecalcLayout();
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  // The first handler returning TRUE ends the route, so the pane can take over a command that the
  // frame or the application handles too.
  if (CWnd* pane = GetPane(); pane && pane->OnCmdMsg(id, code, extra, info)) return TRUE;
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(id, code, extra, info)) return TRUE;
  return FALSE;
}

BOOL CFrameWnd::IsCommandEnabled(UINT id) {
  // The update handlers act on this local state object; when none answers, m_bEnabled keeps its
  // starting value.
  CTestCmdUI state;
  state.m_nID = id;
  OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &state, nullptr);
  return state.m_bEnabled;
}

BOOL CFrameWnd::OnCommand(WPARAM w, LPARAM l) {
  // A tool bar button stands for its command like a menu item: it may have
  // been pressed before the idle update greyed it.
  HWND ctl = (HWND)l;
  if (ctl && dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(ctl))) {
    UINT id = LOWORD(w);
    // TRUE marks the message as handled, so a disabled command stops here.
    if (!IsCommandEnabled(id)) return TRUE;
    return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
  }
  return CWnd::OnCommand(w, l);
}

namespace {
// A key that a focused edit control uses itself: deleting, undoing, the
// clipboard and cancelling stay in the editor, whatever command the frame
// gives the same key.
bool IsEditorKey(const MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return false;
  wchar_t cls[16] = {};
  // lstrcmpiW gives nonzero for different names, so only a focused window of class Edit passes, in
  // any letter case.
  if (!msg->hwnd || msg->hwnd != ::GetFocus() || !::GetClassNameW(msg->hwnd, cls, 16) ||
      ::lstrcmpiW(cls, L"Edit"))
    return false;
  const bool alt = ::GetKeyState(VK_MENU) < 0, ctrl = ::GetKeyState(VK_CONTROL) < 0;
  // Alt combinations such as Alt+Backspace go on to the accelerators.
  if (alt) return false;
  switch (msg->wParam) {
    case VK_DELETE:
    case VK_BACK:
    case VK_ESCAPE:
    case VK_INSERT:
      return true;
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Z':
      return ctrl;
    default:
      return false;
  }
}
}  // namespace

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (m_hAccel && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && !IsEditorKey(msg) &&
      ::TranslateAcceleratorW(m_hWnd, m_hAccel, msg))
    return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

void CFrameWnd::OnSize(UINT type, int, int) {
  // A minimized frame has no client area to divide; the children keep their places until it is
  // restored.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() {
  DestroyWindow();
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  return 0;
}
