// Stand-ins for the role tests, copied under the program's file name:
//   sleep           a process that only waits (a user's GUI, say)
//   hungservice     a "Z4Tool Server" service that holds the server mutex
//                   and never answers the stop control
#include <windows.h>

#include <cwchar>

static SERVICE_STATUS_HANDLE g_handle;
static SERVICE_STATUS g_status;

static DWORD WINAPI IgnoreControls(DWORD, DWORD, LPVOID, LPVOID) {
  SetServiceStatus(g_handle, &g_status);  // reports "running" whatever comes
  return NO_ERROR;
}

static VOID WINAPI HungMain(DWORD, LPWSTR*) {
  g_handle = RegisterServiceCtrlHandlerExW(L"Z4Tool Server", IgnoreControls, nullptr);
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = SERVICE_RUNNING;
  g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  CreateMutexW(nullptr, FALSE, L"ZNT_Z4Tool_Server_Is_Running");
  SetServiceStatus(g_handle, &g_status);
  Sleep(INFINITE);
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && wcscmp(argv[1], L"hungservice") == 0) {
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(L"Z4Tool Server"), HungMain}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
    return 0;
  }
  Sleep(120000);
  return 0;
}
