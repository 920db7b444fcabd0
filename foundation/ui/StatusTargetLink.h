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
// The received heap text of a status message (the receiver frees it).
wchar_t* TakeReceivedText(LPARAM l);
// Frees texts still queued to a window that is gone.
void DropTextsFor(HWND target);
}  // namespace uikit
