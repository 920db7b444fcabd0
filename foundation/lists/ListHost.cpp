/*
 * Keeps a copy of the application's callbacks and falls back to the kit's font size, to doing
 * nothing or to false where one is unset.
 */
#include "foundation/lists/ListHost.h"

#include <atomic>

#include "classlib/window/Wnd.h"
#include "foundation/ui/ControlSubclasses.h"

namespace lists {

namespace {
Host g_host;
std::atomic<CLogFile*> g_protocol{nullptr};
}  // namespace

void SetHost(const Host& host) { g_host = host; }
const Host& GetHost() { return g_host; }

int FontSize() { return g_host.fontSize ? g_host.fontSize() : KitFontSize(); }
void ChangeFontSize(int delta) {
  if (g_host.changeFontSize) g_host.changeFontSize(delta);
}
void OpenHelpTopic(LPCWSTR topic) {
  if (g_host.openHelpTopic) g_host.openHelpTopic(topic);
}
bool IsDeviceContainer(HWND window) {
  if (!window || !g_host.deviceContainerClass) return false;
  // The null check covers a window that has no permanent CWnd, which then counts as no container.
  CWnd* object = CWnd::FromHandlePermanent(window);
  return object && object->IsKindOf(g_host.deviceContainerClass);
}

void SetActivityProtocol(CLogFile* log) { g_protocol = log; }
CLogFile* ActivityProtocol() { return g_protocol.load(); }

}  // namespace lists
