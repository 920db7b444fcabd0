#pragma once
// The status bar's texts as a window of the test receives them: a window of
// this procedure made the status target collects them in g_statusTexts, and
// what the information pane shows in turn in g_infoPane (an empty text where
// the pane was cleared).
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/status/StatusTexts.h"

inline std::vector<std::wstring> g_statusTexts;
inline std::vector<std::wstring> g_infoPane;

inline LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == StatusErrorMessage() || msg == StatusInfoMessage()) {
    wchar_t* text = TakeStatusText(lParam);
    if (msg == StatusInfoMessage()) g_infoPane.push_back(text ? text : L"");
    if (text) {
      g_statusTexts.push_back(text);
      free(text);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
