#pragma once
// Pipe I/O that a stop event can cut short: handles opened for overlapped
// I/O, read and written by threads that must end when told.
#include <winsock2.h>
#include <windows.h>

// Reads or writes with overlapped I/O on a handle opened for it, giving up
// when stopEvent is set. The number of bytes moved; 0 on failure or stop.
// ioEvent: a manual-reset event of the caller's for the transfer (made and
// closed here when null).
DWORD OverlappedTransfer(HANDLE h, bool write, void* buffer, DWORD count, HANDLE stopEvent,
                         DWORD timeoutMs = INFINITE, HANDLE ioEvent = nullptr);

// A named pipe created for overlapped I/O listening for its client: begun
// before the client learns the pipe's name, so that the pipe listens when
// the client opens it (the system then knows the pipe's server process),
// and waited for on the same thread. An unfinished wait is cancelled.
class CPipeListen {
 public:
  explicit CPipeListen(HANDLE pipe);
  ~CPipeListen();
  CPipeListen(const CPipeListen&) = delete;
  CPipeListen& operator=(const CPipeListen&) = delete;
  // TRUE when the client opened the pipe within timeoutMs and before
  // stopEvent (may be null) was set; the answer is kept for later calls.
  BOOL Wait(DWORD timeoutMs, HANDLE stopEvent);

 private:
  HANDLE m_pipe;
  OVERLAPPED m_ov{};
  enum class State { kPending, kConnected, kFailed } m_state = State::kFailed;
};

// Waits, bounded, for a client to open a named pipe created for overlapped
// I/O; TRUE when it did.
BOOL WaitForPipeClient(HANDLE pipe, DWORD timeoutMs, HANDLE stopEvent);
