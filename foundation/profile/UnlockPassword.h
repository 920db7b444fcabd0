#pragma once
// The password that lifts the read-only mode on systems without access
// rights. It is a setting: a user who changes it has it stored protected for
// his account (CryptProtectData); until then the default applies.
#include <string>

#include "foundation/profile/Profile.h"

namespace z4 {

// TRUE when the entry equals the password in force (case-sensitive).
bool CheckUnlockPassword(const CProfile& profile, const wchar_t* entry);
// Stores a new password protected; an empty one returns to the default.
bool SetUnlockPassword(CProfile& profile, const wchar_t* password);

}  // namespace z4
