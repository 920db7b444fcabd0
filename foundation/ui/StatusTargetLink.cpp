#include "foundation/ui/StatusTargetLink.h"

#include <atomic>

namespace uikit {
namespace {
std::atomic<HWND> g_target{nullptr};
HWND (*g_get)() = nullptr;
void (*g_set)(HWND) = nullptr;
}  // namespace

HWND GetStatusTarget() { return g_get ? g_get() : g_target.load(); }
void SetStatusTarget(HWND t) {
  if (g_set) g_set(t);
  else g_target = t;
}
void SetStatusTargetAccess(HWND (*get)(), void (*set)(HWND)) {
  g_get = get;
  g_set = set;
}
UINT StatusInfoMessage() {
  static const UINT m = ::RegisterWindowMessageW(L"WM_SET_STATUS_BAR_INFO");
  return m;
}
UINT StatusFlashMessage() {
  static const UINT m = ::RegisterWindowMessageW(L"WM_STATUS_BAR_ERROR_FLASH");
  return m;
}
}  // namespace uikit
