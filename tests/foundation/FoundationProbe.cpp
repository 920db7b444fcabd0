// A second process for the foundation tests.
//   probe osversion                    exit code = the OS version code
//   probe hold-pipe  READY QUIT        holds the server pipe's first instance
//   probe hold-mutex NAME READY QUIT   holds a named mutex
// READY is set once the object is held; the probe ends when QUIT is set (or
// after 30 s).
#include <windows.h>

#include <cwchar>

#include "foundation/osversion/GetOSVersionCode.h"
#include "foundation/names/ServerNames.h"
#include "foundation/threads/InstanceProbe.h"

namespace {

int HoldUntilQuit(HANDLE held, LPCWSTR readyName, LPCWSTR quitName) {
  if (!held || held == INVALID_HANDLE_VALUE) return 2;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName);
  HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, quitName);
  if (!ready || !quit) return 3;
  SetEvent(ready);
  WaitForSingleObject(quit, 30000);
  CloseHandle(held);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"osversion") == 0)
    return static_cast<int>(GetOSVersionCode());
  if (argc >= 4 && std::wcscmp(argv[1], L"hold-pipe") == 0) {
    HANDLE pipe = CreateNamedPipeW(z4::kServerPipe, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    return HoldUntilQuit(pipe, argv[2], argv[3]);
  }
  if (argc >= 5 && std::wcscmp(argv[1], L"hold-mutex") == 0)
    return HoldUntilQuit(CreateMutexW(nullptr, TRUE, argv[2]), argv[3], argv[4]);
  return 1;
}
