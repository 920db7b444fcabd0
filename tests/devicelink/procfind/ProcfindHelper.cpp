// A program for the process finder tests: a top-level window and a message
// loop. It ends with code 7 when its window is closed, unless started with
// "stubborn", which ignores the close request. It ends by itself after a
// minute so that a failed test leaves nothing behind.
#include <windows.h>

#include <cwchar>

namespace {
bool g_stubborn = false;

LRESULT CALLBACK WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    if (!g_stubborn) DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(7);
    return 0;
  }
  if (msg == WM_TIMER) ExitProcess(9);
  return DefWindowProcW(w, msg, wp, lp);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR command, int) {
  g_stubborn = command && wcsstr(command, L"stubborn");
  WNDCLASSW c = {};
  c.lpfnWndProc = WindowProc;
  c.hInstance = instance;
  c.lpszClassName = L"Z4ProcfindHelper";
  RegisterClassW(&c);
  HWND w = CreateWindowW(L"Z4ProcfindHelper", L"helper", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, instance, nullptr);
  SetTimer(w, 1, 60000, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return int(m.wParam);
}
