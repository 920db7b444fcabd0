/*
 * Grants or refuses the switch by one of two checks, chosen by the Windows family, and leaves the
 * switching itself to the caller.
 */
#include "app/frame/ReadOnlyAccess.h"

#include <string>

#include "app/shell/Z4ToolApp.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/profile/UnlockPassword.h"
#include "server/access/PasswordDlg.h"

namespace z4 {
namespace {
constexpr DWORD kWriteProtectionRight = 0x02;
}

BOOL MaySwitchReadOnly(HWND owner) {
  if (IsWindows9x()) {
    std::wstring entered;
    const bool granted =
        AskShortPassword(owner, entered) && CheckUnlockPassword(App().Profile(), entered.c_str());
    // Runs for a wrong or cancelled entry as well as for a right one.
    SecureZeroMemory(entered.data(), entered.size() * sizeof(wchar_t));
    return granted ? TRUE : FALSE;
  }
  return App().Security().CheckAccess(kWriteProtectionRight);
}

}  // namespace z4
