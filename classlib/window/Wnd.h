#pragma once
// Windows with message maps, the handle map and command routing.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <type_traits>

#include "classlib/core/ClCmdTarget.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Menu.h"
#include "classlib/window/MessageMap.h"
#include "classlib/window/Types.h"

// The enable/check/text state of one command for a menu item or control.
class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  UINT m_nIndexMax = 0;
  CMenu* m_pMenu = nullptr;     // the menu holding the item (menu updates)
  CMenu* m_pSubMenu = nullptr;  // the popup, when the item opens one
  CWnd* m_pOther = nullptr;     // the control (control updates)
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;

  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(LPCWSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks the target's update handler; with no handler and disableIfNoHandler,
  // the item is enabled exactly when the target has a command handler.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// Records the state instead of changing an item: used to learn whether a
// command is enabled before it is routed.
class CTestCmdUI : public CCmdUI {
 public:
  BOOL m_bEnabled = TRUE;
  int m_nCheck = -1;
  void Enable(BOOL on = TRUE) override { m_bEnabled = on; m_bEnableChanged = TRUE; }
  void SetCheck(int c = 1) override { m_nCheck = c; }
  void SetText(LPCWSTR) override {}
};

// The offset of reflected messages in a control's map.
#define WM_REFLECT_BASE 0xBC00

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CWnd() = default;
  explicit CWnd(HWND h) { m_hWnd = h; }
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool operator==(const CWnd& o) const { return m_hWnd == o.m_hWnd; }

  // --- the handle map
  // The object attached to a window, or a temporary one that lives until the
  // thread's next idle time. Null for a null handle.
  static CWnd* FromHandle(HWND h);
  // The object attached to a window (created or subclassed by the library).
  static CWnd* FromHandlePermanent(HWND h);
  // Attaches without routing the window's messages through this object.
  BOOL Attach(HWND h);
  HWND Detach();
  // Attaches and routes the window's messages through this object.
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // --- creation
  virtual BOOL Create(LPCWSTR cls, LPCWSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR cls, LPCWSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT idOrMenu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent, HMENU menu, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // --- overridables
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual void PreSubclassWindow() {}
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual void PostNcDestroy() {}
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A control's chance to handle its own notification before the parent.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // The default handling of the message being handled now.
  LRESULT Default();
  // Updates the items of a popup menu through the command routing.
  void UpdateMenuPopup(CMenu* popup);
  BOOL m_bAutoMenuEnable = TRUE;

  // --- attributes and operations
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int id) { return (int)::SetWindowLongPtrW(m_hWnd, GWLP_ID, id); }
  CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
  CWnd* GetNextWnd(UINT cmd = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
  CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
  CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const { return FromHandle(::GetNextDlgTabItem(m_hWnd, ctl ? ctl->m_hWnd : nullptr, previous)); }
  CWnd* GetNextDlgGroupItem(CWnd* ctl, BOOL previous = FALSE) const { return FromHandle(::GetNextDlgGroupItem(m_hWnd, ctl ? ctl->m_hWnd : nullptr, previous)); }
  BOOL IsChild(const CWnd* w) const { return ::IsChild(m_hWnd, w->m_hWnd); }
  DWORD GetStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_STYLE); }
  DWORD GetExStyle() const { return (DWORD)::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, (LPPOINT)r, 2); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const { ::MapWindowPoints(m_hWnd, nullptr, (LPPOINT)r, 2); }
  void MapWindowPoints(CWnd* to, LPPOINT p, UINT n) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, p, n); }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) { return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL on = TRUE) { return ::EnableWindow(m_hWnd, on); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT r = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) { return ::RedrawWindow(m_hWnd, r, rgn, flags); }
  void SetRedraw(BOOL on = TRUE) { ::SendMessageW(m_hWnd, WM_SETREDRAW, on, 0); }
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  int GetWindowText(LPWSTR buf, int max) const { return ::GetWindowTextW(m_hWnd, buf, max); }
  // Into any string type that takes a wide text (CString, std::wstring).
  template <class S, class = std::enable_if_t<!std::is_pointer_v<S>>>
  void GetWindowText(S& out) const { out = WindowText(m_hWnd).c_str(); }
  static std::wstring WindowText(HWND h);
  void SetFont(CFont* f, BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETFONT, (WPARAM)(f ? f->m_hObject : nullptr), redraw); }
  CFont* GetFont() const { return CFont::FromHandle((HFONT)::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
  LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, m, w, l); }
  BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, m, w, l); }
  void SendMessageToDescendants(UINT m, WPARAM w = 0, LPARAM l = 0, BOOL deep = TRUE);
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, ms, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void SetDlgItemText(int id, LPCWSTR t) { ::SetDlgItemTextW(m_hWnd, id, t); }
  template <class S, class = std::enable_if_t<!std::is_pointer_v<S>>>
  void GetDlgItemText(int id, S& out) const { out = WindowText(::GetDlgItem(m_hWnd, id)).c_str(); }
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL sign = TRUE) const { return ::GetDlgItemInt(m_hWnd, id, ok, sign); }
  void SetDlgItemInt(int id, UINT v, BOOL sign = TRUE) { ::SetDlgItemInt(m_hWnd, id, v, sign); }
  void CheckDlgButton(int id, UINT c) { ::CheckDlgButton(m_hWnd, id, c); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* dc) { return ::ReleaseDC(m_hWnd, dc->m_hDC); }
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  BOOL SetMenu(CMenu* m) { return ::SetMenu(m_hWnd, m ? m->m_hMenu : nullptr); }
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
  HICON SetIcon(HICON icon, BOOL big) { return (HICON)::SendMessageW(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, (LPARAM)icon); }
  BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const { wp->length = sizeof(*wp); return ::GetWindowPlacement(m_hWnd, wp); }
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp) { return ::SetWindowPlacement(m_hWnd, wp); }
  void CenterWindow(CWnd* alternate = nullptr);
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

  // --- default handlers, for derived handlers that pass the message on
  int OnCreate(LPCREATESTRUCTW) { return (int)Default(); }
  void OnDestroy() { Default(); }
  void OnNcDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return (BOOL)Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnMove(int, int) { Default(); }
  void OnMoving(UINT, LPRECT) { Default(); }
  void OnSizing(UINT, LPRECT) { Default(); }
  void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
  void OnWindowPosChanged(WINDOWPOS*) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  UINT OnGetDlgCode() { return (UINT)Default(); }
  void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  BOOL OnMouseWheel(UINT, short, CPoint) { return (BOOL)Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
  void OnContextMenu(CWnd*, CPoint) { Default(); }
  void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
  void OnHScroll(UINT, UINT, CWnd*) { Default(); }
  void OnVScroll(UINT, UINT, CWnd*) { Default(); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  void OnDropFiles(HDROP) { Default(); }
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return (HBRUSH)Default(); }

  WNDPROC m_pfnSuper = nullptr;  // the window's own procedure, after subclassing

 protected:
  // Sends a child's notification back to the child object first.
  static BOOL ReflectChildNotify(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // Runs the creation of a window (CreateWindowEx, CreateDialog...) so that
  // its first message already reaches this object.
  struct CreationGuard {
    explicit CreationGuard(CWnd* w);
    ~CreationGuard();
  };

 private:
  friend LRESULT CALLBACK Z4WndProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK Z4CbtHook(int, WPARAM, LPARAM);
  void AttachAndHook(HWND h);
  struct Current { UINT msg; WPARAM w; LPARAM l; };
  Current m_current{};
  bool m_temporary = false;
  friend struct WndTempMap;
};

// The procedure every library window runs.
LRESULT CALLBACK Z4WndProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// A window class with these properties, registered on first use.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr, HICON icon = nullptr);

namespace wndlib {
// The application's main window; by default the one set with SetMainWnd.
CWnd* MainWnd();
void SetMainWnd(CWnd* w);
void SetMainWndResolver(CWnd* (*resolver)());
// The module that holds the resources (dialog templates, strings).
HINSTANCE ResourceHandle();
void SetResourceHandleResolver(HINSTANCE (*resolver)());
// Drops the thread's temporary window, menu and GDI wrappers.
void DeleteTempMaps();
}  // namespace wndlib
