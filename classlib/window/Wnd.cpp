/*
 * Ties CWnd objects to system windows and turns the messages of those windows into handler calls.
 * A creation hook or SubclassWindow stores the object in a window property and installs Z4WndProc,
 * which looks the object up and calls WindowProc; OnWndMsg then searches the message maps, and
 * what stays unhandled goes to the previous window procedure. Commands and notifications are
 * offered to the child control's own object first and then routed through OnCmdMsg, which also
 * drives the CCmdUI updates of menus and controls. On WM_NCDESTROY the link is undone before
 * PostNcDestroy, after which the object may no longer exist.
 */
#include "classlib/window/Wnd.h"

#include <atomic>
#include <exception>
#include <new>
#include <cstdio>
#include <vector>

#include "classlib/core/ClAfx.h"
#include "classlib/core/ClException.h"
#include "classlib/core/ClThread.h"
#include "classlib/window/MessageLoop.h"
#include "classlib/window/TempMaps.h"
#include "classlib/window/WaitCursor.h"

// ---------------------------------------------------------------- temp maps

template <> void TempMap<CWnd, HWND>::Bind(CWnd* t, HWND h) { t->m_hWnd = h; }
template <> void TempMap<CWnd, HWND>::Unbind(CWnd* t) { t->m_hWnd = nullptr; }
template <> void TempMap<CMenu, HMENU>::Bind(CMenu* t, HMENU h) { t->m_hMenu = h; }
template <> void TempMap<CMenu, HMENU>::Unbind(CMenu* t) { t->m_hMenu = nullptr; }

namespace {
// Made by the first FromHandle on each thread that needs one; the pointers stay null on other
// threads, so DeleteTempMaps tests them.
thread_local TempMap<CWnd, HWND>* t_wnds;
thread_local TempMap<CMenu, HMENU>* t_menus;

// The attached object of a window is kept in a window property, so that a
// lookup needs no lock and works from any thread.
const wchar_t kObjectProp[] = L"Z4.WndObject";

CWnd* (*g_mainResolver)() = nullptr;
std::atomic<CWnd*> g_mainWnd{nullptr};
HINSTANCE (*g_resResolver)() = nullptr;

// Every thread's message loop runs the kit's message filter and idle work
// as soon as windows are in the program.
[[maybe_unused]] const bool g_threadHooks = (wndlib::InstallThreadHooks(), true);
}  // namespace

namespace wndlib {
void DeleteGdiTempMaps();
// Deletes this thread's temporary wrappers, so a pointer that FromHandle returned for an
// unattached window or menu must not be kept across this call.
void DeleteTempMaps() {
  if (t_wnds) t_wnds->Clear();
  if (t_menus) t_menus->Clear();
  DeleteGdiTempMaps();
}
// An installed resolver wins even when it returns null; next comes the window set by SetMainWnd,
// and last the one AfxGetMainWnd gives.
CWnd* MainWnd() {
  if (g_mainResolver) return g_mainResolver();
  if (CWnd* w = g_mainWnd.load()) return w;
  return AfxGetMainWnd();
}
void SetMainWnd(CWnd* w) { g_mainWnd = w; }
void SetMainWndResolver(CWnd* (*r)()) { g_mainResolver = r; }
HINSTANCE ResourceHandle() { return g_resResolver ? g_resResolver() : AfxGetResourceHandle(); }
void SetResourceHandleResolver(HINSTANCE (*r)()) { g_resResolver = r; }
}  // namespace wndlib

CMenu* CMenu::FromHandle(HMENU h) {
  if (!h) return nullptr;
  if (!t_menus) t_menus = new TempMap<CMenu, HMENU>;
  return t_menus->Get(h);
}

BOOL CMenu::LoadMenu(UINT id) {
  // A language library without the menu leaves the program's own in force.
  HMENU menu = ::LoadMenuW(wndlib::ResourceHandle(), MAKEINTRESOURCEW(id));
  // The second try is made only when the resources come from another module; otherwise it would
  // repeat the same failed load.
  if (!menu && wndlib::ResourceHandle() != AfxGetInstanceHandle())
    menu = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
  return Attach(menu);
}

// ---------------------------------------------------------------- CCmdUI

void CCmdUI::Enable(BOOL on) {
  // Tells DoUpdate that a handler has decided the state, so that its automatic enabling does not
  // override the decision.
  m_bEnableChanged = TRUE;
  if (m_pMenu) {
    if (m_pSubMenu) {
      m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else {
      m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    }
  } else if (m_pOther) {
    // A control losing the enabled state must not keep the focus.
    if (!on && ::GetFocus() == m_pOther->m_hWnd) {
      // The parent is asked to move the focus to the next control while this one is still enabled;
      // the disabling follows below.
      HWND parent = ::GetParent(m_pOther->m_hWnd);
      ::SendMessageW(parent, WM_NEXTDLGCTL, 0, FALSE);
    }
    m_pOther->EnableWindow(on);
  }
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    ::SendMessageW(m_pOther->m_hWnd, BM_SETCHECK, check, 0);
  }
}

void CCmdUI::SetText(LPCWSTR text) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    // ModifyMenu replaces the item's flags along with its text, so the grayed, disabled and
    // checked bits are read first and passed back in.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text);
  }
}

// Routes an update request first. If nobody handled it and nobody called Enable, the item is
// enabled according to what the routing answers for the command itself, with info passed along.
// The result tells only whether an update handler was found.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  m_bEnableChanged = FALSE;
  m_bContinueRouting = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, (int)CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{};
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

// ---------------------------------------------------------------- CWnd map

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {
// The object waiting for its window on this thread, set by CreationGuard and taken by the hook.
thread_local CWnd* t_creating = nullptr;
thread_local HHOOK t_hook = nullptr;
thread_local int t_hookDepth = 0;
}  // namespace

// The system calls this before the new window gets its first message, so even the earliest
// creation messages reach the object. The pending pointer is cleared before attaching, so that
// child windows created from a handler during creation are not attached to the same object.
LRESULT CALLBACK Z4CbtHook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_CREATEWND && t_creating) {
    CWnd* wnd = t_creating;
    t_creating = nullptr;
    wnd->AttachAndHook((HWND)w);
  }
  return ::CallNextHookEx(t_hook, code, w, l);
}

// Nested creations on a thread share one hook: only the step from depth 0 to 1 installs it, and
// only the step back to 0 removes it.
CWnd::CreationGuard::CreationGuard(CWnd* w) {
  t_creating = w;
  if (t_hookDepth++ == 0) t_hook = ::SetWindowsHookExW(WH_CBT, Z4CbtHook, nullptr, ::GetCurrentThreadId());
}

CWnd::CreationGuard::~CreationGuard() {
  // Creation can fail before the hook has run; a pointer left here would be attached to some later
  // window.
  t_creating = nullptr;
  if (--t_hookDepth == 0) {
    ::UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
}

void CWnd::AttachAndHook(HWND h) {
  m_hWnd = h;
  ::SetPropW(h, kObjectProp, (HANDLE)this);
  WNDPROC old = (WNDPROC)::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)Z4WndProc);
  // Keeping Z4WndProc itself as the previous procedure would make DefWindowProc call back into it
  // without end.
  if (old != Z4WndProc) m_pfnSuper = old;
}

CWnd::~CWnd() {
  // Only an object that the window property names as its own destroys the window; temporary
  // wrappers leave it alone. Because the link is cut first, handlers of this object do not see
  // WM_DESTROY or WM_NCDESTROY on this path.
  if (m_hWnd && !m_temporary && FromHandlePermanent(m_hWnd) == this) {
    // The object goes first: the window must not call into it any more.
    HWND h = m_hWnd;
    if (m_pfnSuper) ::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    ::RemovePropW(h, kObjectProp);
    m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND h) {
  if (!h) return nullptr;
  return (CWnd*)::GetPropW(h, kObjectProp);
}

// Prefers the attached object. Otherwise it returns this thread's temporary wrapper, which
// receives no messages and lives until DeleteTempMaps.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  if (!t_wnds) t_wnds = new TempMap<CWnd, HWND>;
  CWnd* w = t_wnds->Get(h);
  w->m_temporary = true;
  return w;
}

// Links object and window one to one, and refuses if either already has a partner. The window
// procedure is not replaced, so messages do not reach the object; SubclassWindow adds that.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd || FromHandlePermanent(h)) return FALSE;
  m_hWnd = h;
  ::SetPropW(h, kObjectProp, (HANDLE)this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h && FromHandlePermanent(h) == this) ::RemovePropW(h, kObjectProp);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND h) {
  if (!Attach(h)) return FALSE;
  // Runs with the handle attached but the old procedure still in place, so messages sent from here
  // do not yet go through the object's map.
  PreSubclassWindow();
  WNDPROC old = (WNDPROC)::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)Z4WndProc);
  if (old != Z4WndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND h = ::GetDlgItem(parent->m_hWnd, id);
  return h ? SubclassWindow(h) : FALSE;
}

// The procedure must be restored before Detach, which clears m_hWnd.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
  m_pfnSuper = nullptr;
  return Detach();
}

// ---------------------------------------------------------------- creation

LPCWSTR AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH bg, HICON icon) {
  // The returned name points into this buffer, so it holds only until the next call on the same
  // thread; a caller that needs it longer must copy it.
  static thread_local wchar_t name[96];
  // The name is built from all four arguments, so equal requests share one class and only the
  // first registers it. Style CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, for example, is 8 + 2 + 1 and
  // gives a name starting with Z4Wnd:b.
  swprintf(name, 96, L"Z4Wnd:%x:%p:%p:%p", style, (void*)cursor, (void*)bg, (void*)icon);
  HINSTANCE inst = ::GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!::GetClassInfoW(inst, name, &wc)) {
    wc = WNDCLASSW{};
    wc.style = style;
    // The class itself knows nothing of CWnd. AttachAndHook swaps in Z4WndProc per window and
    // keeps this procedure as the one for unhandled messages.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = inst;
    wc.hCursor = cursor;
    wc.hbrBackground = bg;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
  }
  return name;
}

// Overrides may change any field of cs before the window is made, or return FALSE to refuse
// creation. A null class name gets a default class here.
BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW),
                                       (HBRUSH)(COLOR_WINDOW + 1));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex, LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent, HMENU menu, LPVOID param) {
  if (m_hWnd) return FALSE;
  CREATESTRUCTW cs{};
  cs.dwExStyle = ex;
  cs.lpszClass = cls;
  cs.lpszName = name;
  cs.style = style;
  cs.x = x;
  cs.y = y;
  cs.cx = cx;
  cs.cy = cy;
  cs.hwndParent = parent;
  cs.hMenu = menu;
  cs.hInstance = ::GetModuleHandleW(nullptr);
  cs.lpCreateParams = param;
  if (!PreCreateWindow(cs)) {
    // No window will ever send WM_NCDESTROY, so the object's end-of-life call is made here; it may
    // delete the object, which must not be touched afterwards.
    PostNcDestroy();
    return FALSE;
  }
  HWND h;
  {
    // The guard covers just the creation call, and the hook attaches this object while that call
    // is still running.
    CreationGuard guard(this);
    h = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent,
                          cs.hMenu, cs.hInstance, cs.lpCreateParams);
  }
  if (!h) {
    if (m_hWnd) Detach();  // creation was refused after the first message
    return FALSE;
  }
  return TRUE;
}

// The last number doubles as menu handle and control id, as in CreateWindowEx: for a child window
// the system takes it as the id.
BOOL CWnd::CreateEx(DWORD ex, LPCWSTR cls, LPCWSTR name, DWORD style, const RECT& r, CWnd* parent, UINT idOrMenu, LPVOID param) {
  return CreateEx(ex, cls, name, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent ? parent->m_hWnd : nullptr,
                  (HMENU)(UINT_PTR)idOrMenu, param);
}

BOOL CWnd::Create(LPCWSTR cls, LPCWSTR name, DWORD style, const RECT& r, CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(0, cls, name, style | WS_CHILD, r, parent, id, param);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---------------------------------------------------------------- dispatch

LRESULT CALLBACK Z4WndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  CWnd* wnd = CWnd::FromHandlePermanent(h);
  if (!wnd) return ::DefWindowProcW(h, msg, w, l);
  // Sending a message from a handler can re-enter this procedure for the same object. Saving the
  // outer message and putting it back lets Default() in the outer handler still pass on the right
  // one.
  CWnd::Current saved = wnd->m_current;
  wnd->m_current = {msg, w, l};
  LRESULT r = 0;
  // An exception must not unwind through the system's window code: it is
  // shown here and the thread lives on.
  try {
    r = wnd->WindowProc(msg, w, l);
  } catch (CException* e) {
    e->ReportError();
    // These exceptions are thrown as pointers, so the catcher must release them. After any caught
    // exception the message result stays 0.
    e->Delete();
  } catch (const std::bad_alloc&) {
    CMemoryException().ReportError();
  } catch (const std::exception& e) {
    ::MessageBoxA(::GetActiveWindow(), e.what(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
  if (msg == WM_NCDESTROY) {
    // The main window of a thread is gone: the thread's loop ends.
    if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == wnd) {
      thread->m_pMainWnd = nullptr;
      ::PostQuitMessage(0);
    }
    // The window is gone: unhook it from the object, then let the object
    // end its life (PostNcDestroy may delete it).
    if (wnd->m_hWnd == h) {
      if (wnd->m_pfnSuper) ::SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)wnd->m_pfnSuper);
      wnd->m_pfnSuper = nullptr;
      wnd->Detach();
    }
    // Nothing may use wnd after this call, which is why the saved message is not put back on this
    // path.
    wnd->PostNcDestroy();
    return r;
  }
  wnd->m_current = saved;
  return r;
}

// Overriding this sees every message ahead of the maps; what OnWndMsg does not claim goes on to
// the previous procedure.
LRESULT CWnd::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  LRESULT r = 0;
  if (!OnWndMsg(msg, w, l, &r)) r = DefWindowProc(msg, w, l);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM w, LPARAM l) {
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, msg, w, l);
  return ::DefWindowProcW(m_hWnd, msg, w, l);
}

// Passes on the message as it arrived, with its original parameters, whatever the handler did to
// its own arguments.
LRESULT CWnd::Default() { return DefWindowProc(m_current.msg, m_current.w, m_current.l); }

// TRUE means handled, with the answer in *pResult; FALSE sends the message on to DefWindowProc.
// Commands and notifications leave through OnCommand and OnNotify and do not reach the plain map
// lookup at the end.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) {
  LRESULT r = 0;
  switch (msg) {
    case WM_COMMAND:
      if (OnCommand(w, l)) {
        *pResult = 0;
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      NMHDR* hdr = reinterpret_cast<NMHDR*>(l);
      if (hdr && hdr->hwndFrom && OnNotify(w, l, &r)) {
        *pResult = r;
        return TRUE;
      }
      return FALSE;
    }
    case WM_SETCURSOR:
      if (CWaitCursor::IsActive()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        *pResult = TRUE;
        return TRUE;
      }
      break;
    case WM_INITMENUPOPUP:
      // A nonzero high word marks the window menu, whose items are left to the system.
      if (!HIWORD(l)) UpdateMenuPopup(CMenu::FromHandle((HMENU)w));
      break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // The control's own object may supply the brush first; only then is this window's handler
      // tried.
      if (ReflectChildNotify((HWND)l, msg, w, l, pResult)) return TRUE;
      if (const MsgMapEntry* e = FindEntry(kMsgCtlColor, msg, 0, 0)) {
        // The message's offset becomes the control type: WM_CTLCOLORSTATIC is 0x0138 and
        // WM_CTLCOLORMSGBOX is 0x0132, which gives 6, the value of CTLCOLOR_STATIC.
        MsgCall c{msg, w, l, 0, 0, msg - WM_CTLCOLORMSGBOX, nullptr};
        if (e->thunk(this, c)) {
          *pResult = c.result;
          return TRUE;
        }
      }
      return FALSE;
    default:
      break;
  }
  const MsgMapEntry* e = nullptr;
  // Numbers from 0xC000 up come from RegisterWindowMessage and are known only at run time, so they
  // have map entries of their own kind; the ordinary entries are tried if none matches.
  if (msg >= 0xC000 && msg <= 0xFFFF) e = FindEntry(kMsgRegistered, msg, 0, 0);
  if (!e) e = FindEntry(kMsgWindow, msg, 0, 0);
  if (!e) return FALSE;
  MsgCall c{msg, w, l, 0, 0, 0, nullptr};
  // A handler can decline by having its thunk return FALSE, and the message then gets its default
  // treatment.
  if (!e->thunk(this, c)) return FALSE;
  *pResult = c.result;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM w, LPARAM l) {
  UINT id = LOWORD(w);
  UINT code = HIWORD(w);
  HWND ctl = (HWND)l;
  if (!ctl) {
    // A menu item or an accelerator: a disabled command is not routed.
    CTestCmdUI state;
    state.m_nID = id;
    OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &state, nullptr);
    // Returning TRUE swallows the disabled command, so it does not go on to the default procedure
    // either.
    if (!state.m_bEnabled) return TRUE;
    // The high word is 0 for a menu item and 1 for an accelerator; both are routed as the same
    // code.
    code = CN_COMMAND;
  } else {
    LRESULT r = 0;
    if (ReflectChildNotify(ctl, WM_COMMAND, w, l, &r)) return TRUE;
    // A control with id 0 cannot be told from others by its id, so only its own object gets to
    // handle it.
    if (id == 0) return FALSE;
  }
  return OnCmdMsg(id, (int)code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM l, LRESULT* pResult) {
  NMHDR* hdr = reinterpret_cast<NMHDR*>(l);
  if (ReflectChildNotify(hdr->hwndFrom, WM_NOTIFY, 0, l, pResult)) return TRUE;
  AFX_NOTIFY n{pResult, hdr};
  // The notification code and WM_NOTIFY are packed into one number, which keeps these codes apart
  // from WM_COMMAND codes. NM_CLICK is -2, so its low word 0xFFFE with WM_NOTIFY (0x004E) above it
  // gives 0x004EFFFE.
  return OnCmdMsg((UINT)hdr->idFrom, (int)MAKELONG(hdr->code, WM_NOTIFY), &n, nullptr);
}

// Only an attached object can take its own notification; for a bare control the answer is FALSE
// and the parent goes on.
BOOL CWnd::ReflectChildNotify(HWND child, UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) {
  CWnd* c = FromHandlePermanent(child);
  return c && c->OnChildNotify(msg, w, l, pResult);
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) {
  const MsgMapEntry* e = nullptr;
  MsgCall c{msg, w, l, 0, 0, 0, nullptr};
  AFX_NOTIFY n{pResult, nullptr};
  if (msg == WM_COMMAND) {
    c.code = HIWORD(w);
    e = FindEntry(kMsgReflectCommand, 0, c.code, 0);
  } else if (msg == WM_NOTIFY) {
    n.pNMHDR = reinterpret_cast<NMHDR*>(l);
    c.code = n.pNMHDR->code;
    c.extra = &n;
    e = FindEntry(kMsgReflectNotify, 0, c.code, 0);
  } else if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) {
    c.code = msg - WM_CTLCOLORMSGBOX;
    e = FindEntry(kMsgReflectCtlColor, 0, 0, 0);
    // A null brush counts as not handled, so the parent still gets its chance to choose the
    // colors.
    if (e && e->thunk(this, c) && c.result) {
      *pResult = c.result;
      return TRUE;
    }
    return FALSE;
  }
  if (!e) return FALSE;
  if (!e->thunk(this, c)) return FALSE;
  // A WM_NOTIFY handler gets pResult through n and writes its answer there, so only the command
  // case is set here.
  if (msg == WM_COMMAND) *pResult = 0;
  return TRUE;
}

void CWnd::UpdateMenuPopup(CMenu* popup) {
  if (!popup) return;
  CCmdUI state;
  state.m_pMenu = popup;
  state.m_nIndexMax = popup->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
    state.m_nID = popup->GetMenuItemID(state.m_nIndex);
    if (state.m_nID == 0) continue;  // separator
    if (state.m_nID == (UINT)-1) {
      // A popup item follows the state of its first item.
      state.m_pSubMenu = popup->GetSubMenu(state.m_nIndex);
      if (!state.m_pSubMenu) continue;
      state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
      if (state.m_nID == 0 || state.m_nID == (UINT)-1) continue;
      state.DoUpdate(this, FALSE);
    } else {
      state.m_pSubMenu = nullptr;
      // System commands start at 0xF000 and have no handlers in the maps; automatic disabling
      // would gray them.
      state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
    }
    // An update handler may have removed items.
    UINT count = popup->GetMenuItemCount();
    if (count < state.m_nIndexMax) {
      // Steps back by the number of removed items. If the handler for index 2 of 5 removes its own
      // item, the count is 4 and the index becomes 1; the loop's increment then lands on the item
      // that moved into place 2. The inner loop passes over items that still carry the id just
      // updated.
      state.m_nIndex -= (state.m_nIndexMax - count);
      while (state.m_nIndex < count && popup->GetMenuItemID(state.m_nIndex) == state.m_nID) state.m_nIndex++;
    }
    state.m_nIndexMax = count;
  }
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// ---------------------------------------------------------------- helpers

std::wstring CWnd::WindowText(HWND h) {
  // The reported length may be larger than the real text, so the string is cut to what
  // GetWindowTextW actually copied. The extra place is for the terminating null.
  int n = ::GetWindowTextLengthW(h);
  std::wstring s(n + 1, L'\0');
  n = ::GetWindowTextW(h, s.data(), n + 1);
  s.resize(n > 0 ? n : 0);
  return s;
}

// Returns FALSE when the style already is as asked, and then nothing is redrawn. Pass
// SWP_FRAMECHANGED in swp when a frame style changes, since the system keeps the old frame
// measurements until then.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp) {
  DWORD style = GetStyle();
  DWORD ns = (style & ~remove) | add;
  if (ns == style) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (LONG_PTR)ns);
  if (swp) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp) {
  DWORD style = GetExStyle();
  DWORD ns = (style & ~remove) | add;
  if (ns == style) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (LONG_PTR)ns);
  if (swp) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp);
  return TRUE;
}

void CWnd::SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep) {
  for (HWND c = ::GetTopWindow(m_hWnd); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    ::SendMessageW(c, m, w, l);
    if (deep && ::GetTopWindow(c)) {
      // A wrapper on the stack serves for the recursion, so windows without an object are reached
      // too. Its handle is cleared before it goes out of scope, as it does not own the window.
      CWnd tmp(c);
      tmp.SendMessageToDescendants(m, w, l, deep);
      tmp.m_hWnd = nullptr;
    }
  }
}

void CWnd::CenterWindow(CWnd* alternate) {
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  // Without an alternate the owner is used; a hidden or minimized one gives no useful position, so
  // the work area of the primary monitor takes its place.
  HWND around = alternate ? alternate->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  if (around && ::IsWindowVisible(around) && !::IsIconic(around)) {
    ::GetWindowRect(around, &area);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  int w = me.right - me.left, h = me.bottom - me.top;
  // Half of what the width leaves over goes on each side: an area from 0 to 1000 and a window 300
  // wide give x = 350. A window larger than the area gets a position before its left or top edge.
  int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
