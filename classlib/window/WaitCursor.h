#pragma once
// The hourglass while an object of this class lives. Library windows keep it
// on WM_SETCURSOR as long as any such object exists in the process.
#include <windows.h>

class CWaitCursor {
 public:
  CWaitCursor() { Begin(); }
  ~CWaitCursor() { if (m_on) End(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  // Shows the wait cursor again (after a message box changed the cursor).
  void Restore() { if (m_on) ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }
  static bool IsActive();

 private:
  void Begin();
  void End();
  bool m_on = false;
  HCURSOR m_previous = nullptr;
};
