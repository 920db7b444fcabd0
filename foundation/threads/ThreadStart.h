#pragma once
// Starting and stopping the program's worker threads.
//
// StartThread's thread object does not delete itself: it stays valid until a
// stop operation has waited for it, and that stop operation deletes it. A
// stop takes the thread and the handle it needs out of their slots by atomic
// exchange first, so a second stop (or another thread) finds them empty.
#include <winsock2.h>

#include "classlib/core/ClassLib.h"
#include "classlib/core/ClThread.h"

constexpr DWORD kThreadStopWaitMs = 6000;

// Starts a worker thread (normal priority, default stack); NULL when it could
// not be started. The start and the procedure run inside guards: a
// structured exception (an access violation, ...) or a C++ exception that
// escapes the procedure writes "Z4Tool FATAL: Exception in StartThread" to
// the debugger output and ends only that thread, with exit code 0xFFFFFFFF
// (FaultFrame.h); one in the start itself writes the same and gives NULL.
CWinThread* StartThread(AFX_THREADPROC proc, LPVOID parameter);

// Waits up to ms for the thread of the slot, then terminates it. 1 when it
// ended in time or there was none, 0 when it had to be terminated.
BOOL StopThreadWait(CWinThread** slot, DWORD ms);
// For threads that loop until an event is set: sets and closes the event.
BOOL StopEventThread(HANDLE* eventSlot, CWinThread** slot);
// For threads that block on a socket: closes it, then the bounded wait (also
// when there was no socket: the thread is never terminated unwaited).
BOOL StopSocketThread(SOCKET* socketSlot, CWinThread** slot);
// For the thread that waits for clients on a named pipe: a client connection
// wakes it; then the bounded wait; then both handles are closed.
BOOL StopPipeServerThread(LPCWSTR pipeName, HANDLE* pipeSlot, CWinThread** slot);
// For a thread that reads packets from an anonymous pipe: writes the 27-byte
// end-of-thread header, waits, closes both ends. Without a write end the read
// end is closed and the thread is still waited for (bounded), never orphaned.
BOOL StopPipeReaderThread(HANDLE* readSlot, HANDLE* writeSlot, CWinThread** slot);
