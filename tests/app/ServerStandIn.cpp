// Stand-ins for the role tests, copied under the program's file name:
//   sleep           a process that only waits (a user's GUI, say)
//   hungservice     a "Z4Tool Server" service that holds the server mutex
//                   and never answers the stop control
//   pipe NAME READY DONE
//                   a process with a pipe of its own that listens for a
//                   client (READY set once it does) until DONE is set; exit
//                   code 1 when a client wrote to it, 0 when none did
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

// The named events are the test's.
static int ListeningPipe(const wchar_t* name, const wchar_t* ready, const wchar_t* done) {
  HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  HANDLE doneEvent = OpenEventW(SYNCHRONIZE, FALSE, done);
  HANDLE pipe =
      CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  OVERLAPPED listen{};
  listen.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!readyEvent || !doneEvent || pipe == INVALID_HANDLE_VALUE || !listen.hEvent ||
      ConnectNamedPipe(pipe, &listen) || GetLastError() != ERROR_IO_PENDING)
    return 2;
  SetEvent(readyEvent);
  WaitForSingleObject(doneEvent, 120000);
  // A client that opened it to see whose it is and wrote nothing counts as none.
  DWORD bytes = 0;
  if (WaitForSingleObject(listen.hEvent, 0) == WAIT_OBJECT_0 &&
      PeekNamedPipe(pipe, nullptr, 0, nullptr, &bytes, nullptr) && bytes > 0)
    return 1;
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 4 && wcscmp(argv[1], L"pipe") == 0) return ListeningPipe(argv[2], argv[3], argv[4]);
  if (argc > 1 && wcscmp(argv[1], L"hungservice") == 0) {
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(L"Z4Tool Server"), HungMain}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
    return 0;
  }
  Sleep(120000);
  return 0;
}
