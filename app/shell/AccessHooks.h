#pragma once
// Routes the pipe client's rights check and the rights update to the
// application's rights object.
#include <windows.h>

class CSecureObject;

namespace z4 {
void InstallAccessHooks();
// Writes an applied rights edit; one that cannot be written is told to the
// user (it holds in this process only) and not announced to the others.
bool SaveEditedRights(HWND owner, CSecureObject& security);
}
