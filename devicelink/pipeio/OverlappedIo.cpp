/*
 * Runs pipe reads, writes and waits for a client as overlapped operations that a stop event or
 * time limit can cut short. Each starts the operation, waits, cancels it if its own event did not
 * end the wait, and then lets the system finish with the OVERLAPPED before that memory goes away.
 */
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
    // The system may still use ov and the buffer after CancelIo, so this blocks until the request
    // has really ended.
    ok = GetOverlappedResult(h, &ov, &done, TRUE);
    if (r != WAIT_OBJECT_0) ok = FALSE;
  } else {
    GetOverlappedResult(h, &ov, &done, FALSE);
  }
  if (!ioEvent) CloseHandle(ov.hEvent);
  return ok ? done : 0;
}

CPipeListen::CPipeListen(HANDLE pipe) : m_pipe(pipe) {
  m_ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_ov.hEvent) return;
  if (ConnectNamedPipe(pipe, &m_ov)) {
    m_state = State::kConnected;
    return;
  }
  const DWORD e = GetLastError();
  if (e == ERROR_PIPE_CONNECTED)
    m_state = State::kConnected;  // the client was quicker than we
  else if (e == ERROR_IO_PENDING)
    m_state = State::kPending;
}

CPipeListen::~CPipeListen() {
  if (m_state == State::kPending) {
    CancelIo(m_pipe);
    DWORD dummy = 0;
    GetOverlappedResult(m_pipe, &m_ov, &dummy, TRUE);
  }
  if (m_ov.hEvent) CloseHandle(m_ov.hEvent);
}

BOOL CPipeListen::Wait(DWORD timeoutMs, HANDLE stopEvent) {
  // Only the first call waits; success or failure is final for later ones.
  if (m_state != State::kPending) return m_state == State::kConnected;
  HANDLE waits[2] = {m_ov.hEvent, stopEvent};
  const DWORD r = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, timeoutMs);
  if (r != WAIT_OBJECT_0) CancelIo(m_pipe);
  DWORD dummy = 0;
  const BOOL done = GetOverlappedResult(m_pipe, &m_ov, &dummy, TRUE);
  // A client that arrives after the wait was given up still counts as failed, even if the connect
  // completed before the cancel.
  m_state = done && r == WAIT_OBJECT_0 ? State::kConnected : State::kFailed;
  return m_state == State::kConnected;
}

BOOL WaitForPipeClient(HANDLE pipe, DWORD timeoutMs, HANDLE stopEvent) {
  return CPipeListen(pipe).Wait(timeoutMs, stopEvent);
}
