#pragma once
// Status texts from any thread to the one process-wide status target window
// (the status bar, or a wait dialog in front of it).
//
// A text travels as a heap copy (_wcsdup) sent with SendNotifyMessage; the
// receiver frees it with free(). When there is no target, or it is no longer a
// window, nothing is allocated or sent; a send that fails frees its text.
// No sender waits for a text, so a receiver never replies: a text of its own
// thread reaches it inside whatever it is doing, and a reply there would end
// the wait of another thread's message it is still working on.
//
// The formats of the *Str variants must be the program's own texts: outside
// text (names from devices, files, the network) goes in as a "%s" argument.
#include "classlib/core/ClassLib.h"

// Registered messages (the same number in every call).
UINT StatusInfoMessage();   // "WM_SET_STATUS_BAR_INFO": wParam 1 = also list
UINT StatusErrorMessage();  // "WM_STATUS_BAR_ERROR_FLASH": wParam 1 list, 2 steady

constexpr WPARAM kStatusAlsoList = 1;
constexpr WPARAM kStatusSteady = 2;

HWND GetStatusTarget();
void SetStatusTarget(HWND target);
// Hands the target over from `expected` to `target` only when it still is
// `expected` (a wait dialog gives the target back only when it still holds it).
bool ExchangeStatusTarget(HWND expected, HWND target);

void FlashStatusBarError(WPARAM mode, UINT id, ...);
void FlashStatusBarErrorStr(WPARAM mode, LPCWSTR format, ...);
void SetStatusBarText(WPARAM mode, UINT id, ...);  // wParam = mode | 2
void SetStatusBarInfoId(WPARAM mode, UINT id, ...);
void SetStatusBarInfo(WPARAM mode, LPCWSTR format, ...);
void ClearStatusBarError();
void ClearStatusBarInfo();  // empties the info pane

// For receivers. Every text in flight is recorded with the window it was sent
// to, so that texts still queued when that window is destroyed (the system
// drops them undelivered) are freed and none leak.
//  - TakeStatusText: the receiver's text of lParam (it frees it with free());
//    NULL for lParam 0.
//  - FreeStatusTextsFor: frees every text still on its way to the window;
//    called by the receiver when its window is destroyed.
//  - RelayStatusText: sends a received text on to another window as a new
//    recorded copy, the way every sender does (a wait dialog passes each text
//    to the target it displaced); a NULL text goes on as lParam 0.
void RelayStatusText(HWND target, UINT message, WPARAM mode, const wchar_t* text);
wchar_t* TakeStatusText(LPARAM lParam);
void FreeStatusTextsFor(HWND target);
// Texts sent and not yet taken or freed (for tests and diagnostics).
size_t PendingStatusTexts();
