#pragma once
// The message loop of a user-interface thread: each message is offered to
// PreTranslateMessage of its window and the window's parents (and of the
// thread's main window) before it is translated and dispatched; idle work
// runs when the queue is empty.
#include <windows.h>

#include <functional>

class CWnd;

namespace wndlib {

// Offers a message to the PreTranslateMessage chain; TRUE when it was taken.
BOOL PreTranslateForThread(MSG* msg, CWnd* mainWnd = nullptr);
// Waits for one message and handles it; FALSE on WM_QUIT.
BOOL PumpMessage(CWnd* mainWnd = nullptr);
// Handles up to max waiting messages without waiting; returns how many.
// FALSE-like 0 also when WM_QUIT was seen (it is posted again).
int PumpWaitingMessages(int max, CWnd* mainWnd = nullptr);
// The pump of long operations: dispatches up to `limit` waiting messages,
// each offered to preTranslate first (the window chain above when none is
// given). A message for a window that no longer exists is dropped, and so is
// keyboard input (WM_KEYFIRST to WM_KEYLAST) when dropKeyboard is set. 0 when
// the quit message came (it is posted again, so that the thread's loop still
// ends), else the number of messages dispatched plus one.
int DispatchWaitingMessages(int limit, bool dropKeyboard = false,
                            const std::function<BOOL(MSG*)>& preTranslate = nullptr);
// What long operations of every layer call while they work: the
// application's pump when it installed one (its dispatch and idle pass), else
// DispatchWaitingMessages(10). busy: the wait cursor is set and keyboard
// input is dropped. Results as DispatchWaitingMessages.
using LongOperationPump = int (*)(bool busy);
void SetLongOperationPump(LongOperationPump pump);
int PumpLongOperation(bool busy = false);
// Runs until WM_QUIT and returns its exit code. onIdle(count) is called
// while the queue is empty, with 0, 1, 2... until it returns FALSE; the
// thread's temporary wrappers are dropped at each idle time.
int RunMessageLoop(const std::function<BOOL(LONG)>& onIdle = nullptr, CWnd* mainWnd = nullptr);

// The idle update of a thread's main window: when it is a visible window of
// the calling thread, it and all its descendants get WM_IDLEUPDATECMDUI, so
// that frames and bars bring their command states up to date.
void UpdateIdleCommandUI(CWnd* mainWnd);

// Plugs the window kit into the message loop of CWinThread and CWinApp:
// PreTranslateMessage offers each message to the window chain above, and
// OnIdle updates the command states (count 0) and then drops the thread's
// temporary wrappers (count 1). Installed when the kit is linked.
void InstallThreadHooks();

}  // namespace wndlib

// Sent at idle time to the main window and its descendants (wParam TRUE).
#ifndef WM_IDLEUPDATECMDUI
#define WM_IDLEUPDATECMDUI 0x0363
#endif

namespace wndlib {

}  // namespace wndlib
