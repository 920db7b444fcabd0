#include "app/shell/MessagePump.h"

namespace z4 {

int PumpThreadMessages(int limit) {
  int count = 0;
  MSG msg;
  while (count < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Before the window test: the quit message belongs to no window.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return 0;
    }
    if (msg.hwnd && !IsWindow(msg.hwnd)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count + 1;
}

}  // namespace z4
