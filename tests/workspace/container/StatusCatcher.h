#pragma once
// The status bar's texts as a window of the test receives them: a window of
// this procedure made the status target collects them in g_statusTexts, and
// what the information pane shows in turn in g_infoPane (an empty text where
// the pane was cleared); the steady texts of the first pane in
// g_steadyTexts, each with whether the wait cursor stood when it came.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/status/StatusTexts.h"

inline std::vector<std::wstring> g_statusTexts;
inline std::vector<std::wstring> g_infoPane;
struct SteadyText {
  std::wstring text;
  bool waiting;
};
inline std::vector<SteadyText> g_steadyTexts;

inline LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == StatusErrorMessage() || msg == StatusInfoMessage()) {
    wchar_t* text = TakeStatusText(lParam);
    if (msg == StatusInfoMessage()) g_infoPane.push_back(text ? text : L"");
    if (text && msg == StatusErrorMessage() && (wParam & kStatusSteady))
      g_steadyTexts.push_back({text, ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT)});
    if (text) {
      g_statusTexts.push_back(text);
      free(text);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A window of the test as the status bar: it collects the texts shown.
inline HWND MakeStatusTarget() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = StatusProc;
  wc.lpszClassName = L"WorkspaceStatusTarget";
  RegisterClassW(&wc);
  HWND status =
      CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetStatusTarget(status);
  g_statusTexts.clear();
  g_steadyTexts.clear();
  return status;
}
