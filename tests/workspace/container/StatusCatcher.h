#pragma once
// The status bar's texts as a window of the test receives them: a window of
// this procedure made the status target collects them in g_statusTexts.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/status/StatusTexts.h"

inline std::vector<std::wstring> g_statusTexts;

inline LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == StatusErrorMessage() || msg == StatusInfoMessage()) {
    if (wchar_t* text = TakeStatusText(lParam)) {
      g_statusTexts.push_back(text);
      free(text);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
