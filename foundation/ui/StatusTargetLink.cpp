#include "foundation/ui/StatusTargetLink.h"

#include "foundation/status/StatusTexts.h"

namespace uikit {
HWND GetStatusTarget() { return ::GetStatusTarget(); }
void SetStatusTarget(HWND t) { ::SetStatusTarget(t); }
bool GiveBackStatusTarget(HWND own, HWND previous) { return ::ExchangeStatusTarget(own, previous); }
UINT StatusInfoMessage() { return ::StatusInfoMessage(); }
UINT StatusFlashMessage() { return ::StatusErrorMessage(); }
wchar_t* TakeReceivedText(LPARAM l) {
  // A text of the status senders is recorded until taken; a text forwarded
  // by another wait dialog is not, and belongs to the receiver as it is.
  wchar_t* text = ::TakeStatusText(l);
  return text ? text : reinterpret_cast<wchar_t*>(l);
}
void DropTextsFor(HWND target) { ::FreeStatusTextsFor(target); }
}  // namespace uikit
