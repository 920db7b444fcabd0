// Start-up of Z4Tool.exe (a placeholder until the application shell lands):
// "/VERSION" shows the program's name; otherwise it ends at once.
#include "classlib/core/ClassLib.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmdLine, int) {
  AfxSetInstanceHandle(instance);
  CString args(cmdLine);
  args.MakeUpper();
  if (args.Find(L"/VERSION") >= 0) MessageBoxW(nullptr, L"Z4Tool", L"Z4Tool", MB_OK);
  return 0;
}
