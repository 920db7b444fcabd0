#pragma once
// The process-wide status target (the window that receives the status
// texts) as the wait dialogs use it.
#include <windows.h>

namespace uikit {
HWND GetStatusTarget();
void SetStatusTarget(HWND target);
// Gives the target back to previous only while own still holds it.
bool GiveBackStatusTarget(HWND own, HWND previous);
// "WM_SET_STATUS_BAR_INFO" and "WM_STATUS_BAR_ERROR_FLASH".
UINT StatusInfoMessage();
UINT StatusFlashMessage();
// The received heap text of a status message (the receiver frees it); NULL
// for lParam 0 and for a pointer that no status sender of this process made.
wchar_t* TakeReceivedText(LPARAM l);
// Passes a text on to another window as a recorded copy of its own.
void RelayText(HWND target, UINT msg, WPARAM mode, const wchar_t* text);
// Frees texts still queued to a window that is gone.
void DropTextsFor(HWND target);
}  // namespace uikit
