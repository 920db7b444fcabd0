#pragma once
// The process-wide status target (the window that receives the status
// texts) as the wait dialogs see it. The status-text layer plugs in its own
// accessors; until then a process-wide handle of this file is used.
#include <windows.h>

namespace uikit {
HWND GetStatusTarget();
void SetStatusTarget(HWND target);
void SetStatusTargetAccess(HWND (*get)(), void (*set)(HWND));
// "WM_SET_STATUS_BAR_INFO" and "WM_STATUS_BAR_ERROR_FLASH".
UINT StatusInfoMessage();
UINT StatusFlashMessage();
}  // namespace uikit
