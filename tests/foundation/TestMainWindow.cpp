// The application object of the test program, holding a main window for the
// tests that need one.
#include "classlib/core/ClassLib.h"
#include "tests/foundation/TestMainWindow.h"

namespace {
CWinApp& App() {
  static CWinApp app(L"foundation_tests");
  return app;
}
}  // namespace

void SetTestMainWindow(CWnd* window) { App().m_pMainWnd = window; }
