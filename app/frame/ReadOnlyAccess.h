#pragma once
// Who may switch the read-only mode: the one check the frame's toggle asks.
#include <windows.h>

namespace z4 {

// TRUE when the acting user may switch the read-only mode: the right "write
// protection" of the access rights (which may ask for an authorised logon).
// Windows 9x has no access rights; there the user types the unlock
// password (a setting, "QZJ" until changed) into the password prompt.
BOOL MaySwitchReadOnly(HWND owner);

}  // namespace z4
