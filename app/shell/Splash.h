#pragma once
// The splash window: the program's picture while the GUI starts and while
// longer work runs. A scoped CSplash shows it; at most one is shown.
#include <windows.h>

namespace z4 {

// The modeless splash dialog (a picture control that shows bitmap 166).
class XSplashDlg {
 public:
  ~XSplashDlg();
  BOOL Create(UINT templateId, HWND parent);
  BOOL DestroyWindow();
  HWND m_hWnd = nullptr;

 private:
  static INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  HBITMAP m_bitmap = nullptr;
};

class CSplash {
 public:
  explicit CSplash(UINT templateId);
  ~CSplash();
  CSplash(const CSplash&) = delete;
  CSplash& operator=(const CSplash&) = delete;

  // The window shown now, null when there is none.
  static XSplashDlg* Current();
};

}  // namespace z4
