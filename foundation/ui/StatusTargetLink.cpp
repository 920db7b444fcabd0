/*
 * Forwards each call to the global status functions. The leading :: matters where both names
 * match: an unqualified GetStatusTarget would find this namespace's own function and call itself
 * without end.
 */
#include "foundation/ui/StatusTargetLink.h"

#include "foundation/status/StatusTexts.h"

namespace uikit {
HWND GetStatusTarget() { return ::GetStatusTarget(); }
void SetStatusTarget(HWND t) { ::SetStatusTarget(t); }
bool GiveBackStatusTarget(HWND own, HWND previous) { return ::ExchangeStatusTarget(own, previous); }
UINT StatusInfoMessage() { return ::StatusInfoMessage(); }
UINT StatusFlashMessage() { return ::StatusErrorMessage(); }
wchar_t* TakeReceivedText(LPARAM l) { return ::TakeStatusText(l); }
void RelayText(HWND target, UINT msg, WPARAM mode, const wchar_t* text) {
  ::RelayStatusText(target, msg, mode, text);
}
void DropTextsFor(HWND target) { ::FreeStatusTextsFor(target); }
}  // namespace uikit
