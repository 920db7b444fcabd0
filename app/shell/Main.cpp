#include <windows.h>
#include <shellapi.h>

#include "app/shell/Z4ToolApp.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int code = z4::App().Main(argc, argv);
  LocalFree(argv);
  return code;
}
