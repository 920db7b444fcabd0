/*
 * Supplies macros that each write one message-map entry. An entry unpacks wParam and lParam from
 * the message context c_ into typed arguments and calls a handler on the object p_. The ON_WM_
 * macros fix the handler's name, while the notify and command reflection macros take it as an
 * argument. Where the sender needs an answer, the entry puts it in c_.result; the other entries
 * leave that field alone.
 */
#pragma once
// The window-message entries of message maps (the map itself and the
// command entries: classlib/core/ClMsgMap.h).
#include "classlib/core/ClMsgMap.h"

// Forward declarations suffice because the macros expand only where they are used; a source file
// using them needs the full class definitions.
class CWnd;
class CDC;
class CMenu;
class CPoint;

// The handler answers through the result pointer carried in c_.extra, so c_.result is not set
// here.
#define ON_NOTIFY_REFLECT(code, fn) {kMsgReflectNotify, 0, nullptr, (UINT)(code), 0, 0, Z4_MSG_THUNK(AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(c_.extra); p_->fn(n_->pNMHDR, n_->pResult))},
#define ON_CONTROL_REFLECT(code, fn) {kMsgReflectCommand, 0, nullptr, (UINT)(code), 0, 0, Z4_MSG_THUNK(p_->fn())},
// In both colour entries, c_.code carries the kind of control and the returned brush becomes the
// message result.
#define ON_WM_CTLCOLOR_REFLECT() {kMsgReflectCtlColor, 0, nullptr, 0, 0, 0, Z4_MSG_THUNK(c_.result = (LRESULT)p_->CtlColor(CDC::FromHandle((HDC)c_.wParam), c_.code))},
#define ON_WM_CTLCOLOR() {kMsgCtlColor, 0, nullptr, 0, 0, 0, Z4_MSG_THUNK(c_.result = (LRESULT)p_->OnCtlColor(CDC::FromHandle((HDC)c_.wParam), CWnd::FromHandle((HWND)c_.lParam), c_.code))},

// A result of -1 from OnCreate makes the window creation fail.
#define ON_WM_CREATE() Z4_WM(WM_CREATE, c_.result = p_->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(c_.lParam)))
#define ON_WM_DESTROY() Z4_WM(WM_DESTROY, p_->OnDestroy())
#define ON_WM_NCDESTROY() Z4_WM(WM_NCDESTROY, p_->OnNcDestroy())
#define ON_WM_CLOSE() Z4_WM(WM_CLOSE, p_->OnClose())
#define ON_WM_PAINT() Z4_WM(WM_PAINT, p_->OnPaint())
// A nonzero result tells the system that the background is already erased.
#define ON_WM_ERASEBKGND() Z4_WM(WM_ERASEBKGND, c_.result = p_->OnEraseBkgnd(CDC::FromHandle((HDC)c_.wParam)))
#define ON_WM_SIZE() Z4_WM(WM_SIZE, p_->OnSize((UINT)c_.wParam, (short)LOWORD(c_.lParam), (short)HIWORD(c_.lParam)))
// The casts to short keep the sign: a window 10 pixels left of the origin sends 0xFFF6, which must
// arrive as -10 and not 65526.
#define ON_WM_MOVE() Z4_WM(WM_MOVE, p_->OnMove((short)LOWORD(c_.lParam), (short)HIWORD(c_.lParam)))
// The handler may edit the rectangle in place; TRUE tells the system the message was processed.
// The same holds for WM_SIZING.
#define ON_WM_MOVING() Z4_WM(WM_MOVING, p_->OnMoving((UINT)c_.wParam, reinterpret_cast<LPRECT>(c_.lParam)); c_.result = TRUE)
#define ON_WM_SIZING() Z4_WM(WM_SIZING, p_->OnSizing((UINT)c_.wParam, reinterpret_cast<LPRECT>(c_.lParam)); c_.result = TRUE)
#define ON_WM_GETMINMAXINFO() Z4_WM(WM_GETMINMAXINFO, p_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c_.lParam)))
#define ON_WM_WINDOWPOSCHANGED() Z4_WM(WM_WINDOWPOSCHANGED, p_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(c_.lParam)))
#define ON_WM_SHOWWINDOW() Z4_WM(WM_SHOWWINDOW, p_->OnShowWindow((BOOL)c_.wParam, (UINT)c_.lParam))
#define ON_WM_TIMER() Z4_WM(WM_TIMER, p_->OnTimer((UINT_PTR)c_.wParam))
// The low word is the repeat count, the high word the scan code and key-state flags.
#define ON_WM_KEYDOWN() Z4_WM(WM_KEYDOWN, p_->OnKeyDown((UINT)c_.wParam, LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_KEYUP() Z4_WM(WM_KEYUP, p_->OnKeyUp((UINT)c_.wParam, LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_CHAR() Z4_WM(WM_CHAR, p_->OnChar((UINT)c_.wParam, LOWORD(c_.lParam), HIWORD(c_.lParam)))
#define ON_WM_GETDLGCODE() Z4_WM(WM_GETDLGCODE, c_.result = p_->OnGetDlgCode())
#define ON_WM_DRAWITEM() Z4_WM(WM_DRAWITEM, p_->OnDrawItem((int)c_.wParam, reinterpret_cast<LPDRAWITEMSTRUCT>(c_.lParam)); c_.result = TRUE)
// The argument is the window losing the focus, for OnKillFocus the one gaining it; either can be
// null in the message.
#define ON_WM_SETFOCUS() Z4_WM(WM_SETFOCUS, p_->OnSetFocus(CWnd::FromHandle((HWND)c_.wParam)))
#define ON_WM_KILLFOCUS() Z4_WM(WM_KILLFOCUS, p_->OnKillFocus(CWnd::FromHandle((HWND)c_.wParam)))
#define ON_WM_LBUTTONDOWN() Z4_WM(WM_LBUTTONDOWN, p_->OnLButtonDown((UINT)c_.wParam, CPoint(c_.lParam)))
#define ON_WM_LBUTTONUP() Z4_WM(WM_LBUTTONUP, p_->OnLButtonUp((UINT)c_.wParam, CPoint(c_.lParam)))
// Arrives only for window classes with the CS_DBLCLKS style.
#define ON_WM_LBUTTONDBLCLK() Z4_WM(WM_LBUTTONDBLCLK, p_->OnLButtonDblClk((UINT)c_.wParam, CPoint(c_.lParam)))
#define ON_WM_RBUTTONDOWN() Z4_WM(WM_RBUTTONDOWN, p_->OnRButtonDown((UINT)c_.wParam, CPoint(c_.lParam)))
#define ON_WM_RBUTTONUP() Z4_WM(WM_RBUTTONUP, p_->OnRButtonUp((UINT)c_.wParam, CPoint(c_.lParam)))
#define ON_WM_MOUSEMOVE() Z4_WM(WM_MOUSEMOVE, p_->OnMouseMove((UINT)c_.wParam, CPoint(c_.lParam)))
// The delta is signed: 0xFF88 becomes -120, one notch towards the user. The point is in screen
// coordinates, unlike that of the button messages.
#define ON_WM_MOUSEWHEEL() Z4_WM(WM_MOUSEWHEEL, c_.result = p_->OnMouseWheel(LOWORD(c_.wParam), (short)HIWORD(c_.wParam), CPoint(c_.lParam)))
#define ON_WM_SETCURSOR() Z4_WM(WM_SETCURSOR, c_.result = p_->OnSetCursor(CWnd::FromHandle((HWND)c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)))
// The point is in screen coordinates; a menu asked for by keyboard sends -1 for both.
#define ON_WM_CONTEXTMENU() Z4_WM(WM_CONTEXTMENU, p_->OnContextMenu(CWnd::FromHandle((HWND)c_.wParam), CPoint(c_.lParam)))
#define ON_WM_INITMENUPOPUP() Z4_WM(WM_INITMENUPOPUP, p_->OnInitMenuPopup(CMenu::FromHandle((HMENU)c_.wParam), LOWORD(c_.lParam), HIWORD(c_.lParam)))
// The position is only 16 bits wide, so longer ranges need GetScrollInfo. The window's own scroll
// bar sends a null control handle.
#define ON_WM_HSCROLL() Z4_WM(WM_HSCROLL, p_->OnHScroll(LOWORD(c_.wParam), HIWORD(c_.wParam), CWnd::FromHandle((HWND)c_.lParam)))
#define ON_WM_VSCROLL() Z4_WM(WM_VSCROLL, p_->OnVScroll(LOWORD(c_.wParam), HIWORD(c_.wParam), CWnd::FromHandle((HWND)c_.lParam)))
// The system uses the low four bits of wParam itself, so a handler masks with 0xFFF0 before
// comparing with SC_ values.
#define ON_WM_SYSCOMMAND() Z4_WM(WM_SYSCOMMAND, p_->OnSysCommand((UINT)c_.wParam, c_.lParam))
#define ON_WM_ACTIVATE() Z4_WM(WM_ACTIVATE, p_->OnActivate(LOWORD(c_.wParam), CWnd::FromHandle((HWND)c_.lParam), HIWORD(c_.wParam)))
#define ON_WM_DROPFILES() Z4_WM(WM_DROPFILES, p_->OnDropFiles((HDROP)c_.wParam))
