// The program's global objects, in the order they must be constructed: the
// session launcher may end the process before the application object exists.
#include <windows.h>

#include "app/frame/MainFrame.h"
#include "app/shell/SessionLauncher.h"
#include "app/shell/Z4ToolApp.h"

namespace {
z4::CRunInSessionSwitch g_runInSession;
z4::CZ4ToolApp theApp;
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int cmdShow) {
  theApp.SetMainWindowFactory(&z4::CreateMainFrame);
  return AfxWinMain(instance, previous, cmdLine, cmdShow);
}
