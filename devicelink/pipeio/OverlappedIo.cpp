#include "devicelink/pipeio/OverlappedIo.h"

DWORD OverlappedTransfer(HANDLE h, bool write, void* buffer, DWORD count, HANDLE stopEvent, DWORD timeoutMs,
                         HANDLE ioEvent) {
  OVERLAPPED ov{};
  ov.hEvent = ioEvent ? ioEvent : CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return 0;
  if (ioEvent) ResetEvent(ioEvent);
  DWORD done = 0;
  BOOL ok = write ? WriteFile(h, buffer, count, &done, &ov) : ReadFile(h, buffer, count, &done, &ov);
  if (!ok) {
    if (GetLastError() != ERROR_IO_PENDING) {
      if (!ioEvent) CloseHandle(ov.hEvent);
      return 0;
    }
    HANDLE waits[2] = {ov.hEvent, stopEvent};
    DWORD r = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, timeoutMs);
    if (r != WAIT_OBJECT_0) CancelIo(h);
    ok = GetOverlappedResult(h, &ov, &done, TRUE);
    if (r != WAIT_OBJECT_0) ok = FALSE;
  } else {
    GetOverlappedResult(h, &ov, &done, FALSE);
  }
  if (!ioEvent) CloseHandle(ov.hEvent);
  return ok ? done : 0;
}

BOOL WaitForPipeClient(HANDLE pipe, DWORD timeoutMs, HANDLE stopEvent) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return FALSE;
  BOOL connected = ConnectNamedPipe(pipe, &ov);
  if (!connected) {
    DWORD e = GetLastError();
    if (e == ERROR_PIPE_CONNECTED) {
      connected = TRUE;  // the client was quicker than we
    } else if (e == ERROR_IO_PENDING) {
      HANDLE waits[2] = {ov.hEvent, stopEvent};
      DWORD r = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, timeoutMs);
      if (r != WAIT_OBJECT_0) CancelIo(pipe);
      DWORD dummy = 0;
      connected = GetOverlappedResult(pipe, &ov, &dummy, TRUE) && r == WAIT_OBJECT_0;
    }
  }
  CloseHandle(ov.hEvent);
  return connected;
}
