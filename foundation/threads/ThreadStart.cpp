/*
 * Runs worker procedures behind two nested guards and stops them with a wake-up suited to what
 * they block on. StartThread passes a heap context to GuardedProc, which calls CatchingProc
 * through the fault frame, and that calls the procedure. The stop functions first empty the slots,
 * then signal by event, closed socket, pipe client or end header. They leave the ending to
 * StopThreadWait, which waits, terminates on a time-out and deletes the thread object.
 */
#include "foundation/threads/ThreadStart.h"

#include "foundation/checksum/PacketChecksum.h"
#include "foundation/threads/FaultFrame.h"
#include "foundation/threads/HandleSlots.h"

namespace {

struct StartContext {
  AFX_THREADPROC proc;
  LPVOID parameter;
};

const char kFatalText[] = "Z4Tool FATAL: Exception in StartThread";

// C++ exceptions are caught here, inside the fault frame (they must not
// cross it).
UINT __cdecl CatchingProc(LPVOID raw) {
  StartContext& context = *static_cast<StartContext*>(raw);
  try {
    return context.proc(context.parameter);
  } catch (...) {
    OutputDebugStringA(kFatalText);
    return 0xFFFFFFFF;
  }
}

UINT __cdecl GuardedProc(LPVOID raw) {
  // The context is copied to this thread's stack and its heap block freed before the call, so a
  // procedure that faults or is terminated later leaves no block behind. The frame gets the
  // address of the copy, which lives until the call returns.
  StartContext context = *static_cast<StartContext*>(raw);
  delete static_cast<StartContext*>(raw);
  DWORD fault = 0;
  UINT result = z4_call_in_fault_frame(CatchingProc, &context, &fault);
  if (fault) {
    // A structured exception (an access violation, ...) ended the procedure:
    // only this thread ends, the process goes on.
    OutputDebugStringA(kFatalText);
    return 0xFFFFFFFF;
  }
  return result;
}

CWinThread* TakeThread(CWinThread** slot) {
  if (!slot) return nullptr;
  // Whoever gets the non-null pointer is the thread object's sole owner, so it cannot be deleted
  // twice through one slot.
  return static_cast<CWinThread*>(InterlockedExchangePointer(reinterpret_cast<void**>(slot), nullptr));
}

}  // namespace

CWinThread* StartThread(AFX_THREADPROC proc, LPVOID parameter) {
  if (!proc) return nullptr;
  StartContext* context = nullptr;
  try {
    context = new StartContext{proc, parameter};
    // The thread starts suspended so that m_bAutoDelete is off before the procedure can run.
    // Otherwise a short procedure could end and take the object with it before the caller has the
    // pointer.
    CWinThread* thread = AfxBeginThread(GuardedProc, context, THREAD_PRIORITY_NORMAL, 0,
                                        CREATE_SUSPENDED, nullptr);
    // No thread exists to take over the context, so it is freed here.
    if (!thread) {
      delete context;
      return nullptr;
    }
    thread->m_bAutoDelete = FALSE;  // the stop operation deletes it
    thread->ResumeThread();
    return thread;
  } catch (...) {
    OutputDebugStringA(kFatalText);
    return nullptr;
  }
}

BOOL StopThreadWait(CWinThread** slot, DWORD ms) {
  CWinThread* thread = TakeThread(slot);
  if (!thread) return TRUE;
  BOOL result = TRUE;
  HANDLE h = thread->m_hThread;
  // With ms 0 this is a plain check: a thread that still runs is terminated at once.
  if (IsValidHandle(h) && WaitForSingleObject(h, ms) == WAIT_TIMEOUT) {
    TerminateThread(h, 0xFFFFFFFF);
    // TerminateThread only starts the termination, so a second, bounded wait lets the thread go
    // before its object is deleted.
    WaitForSingleObject(h, 1000);
    result = FALSE;
  }
  delete thread;
  return result;
}

BOOL StopEventThread(HANDLE* eventSlot, CWinThread** slot) {
  CWinThread* thread = TakeThread(slot);
  HANDLE event = TakeHandleSlot(eventSlot, nullptr);
  if (IsValidHandle(event)) {
    SetEvent(event);
    CloseHandle(event);
  }
  if (!thread) return TRUE;
  // The caller's slot is already empty; the local pointer now serves as the slot that
  // StopThreadWait empties.
  return StopThreadWait(&thread, kThreadStopWaitMs);
}

BOOL StopSocketThread(SOCKET* socketSlot, CWinThread** slot) {
  CWinThread* thread = TakeThread(slot);
  SOCKET s = INVALID_SOCKET;
  if (socketSlot)
    s = reinterpret_cast<SOCKET>(InterlockedExchangePointer(
        reinterpret_cast<void**>(socketSlot), reinterpret_cast<void*>(INVALID_SOCKET)));
  // Closing must precede the wait, because it is what makes a blocked socket call return.
  if (s != INVALID_SOCKET) closesocket(s);
  if (!thread) return TRUE;
  return StopThreadWait(&thread, kThreadStopWaitMs);
}

BOOL StopPipeServerThread(LPCWSTR pipeName, HANDLE* pipeSlot, CWinThread** slot) {
  CWinThread* thread = TakeThread(slot);
  HANDLE pipe = TakeHandleSlot(pipeSlot, INVALID_HANDLE_VALUE);
  // If no client can connect, the thread gets no wake-up and the bounded wait below decides alone.
  HANDLE client = pipeName ? CreateFileW(pipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                         nullptr)
                           : INVALID_HANDLE_VALUE;
  BOOL result = thread ? StopThreadWait(&thread, kThreadStopWaitMs) : TRUE;
  if (IsValidHandle(client)) CloseHandle(client);
  if (IsValidHandle(pipe)) CloseHandle(pipe);
  return result;
}

BOOL StopPipeReaderThread(HANDLE* readSlot, HANDLE* writeSlot, CWinThread** slot) {
  CWinThread* thread = TakeThread(slot);
  HANDLE writeEnd = TakeHandleSlot(writeSlot, INVALID_HANDLE_VALUE);
  HANDLE readEnd = TakeHandleSlot(readSlot, INVALID_HANDLE_VALUE);
  if (!IsValidHandle(writeEnd)) {
    if (IsValidHandle(readEnd)) CloseHandle(readEnd);
    return thread ? StopThreadWait(&thread, kThreadStopWaitMs) : TRUE;
  }
  uint8_t header[kPacketHeaderSize];
  BuildEndThreadHeader(header);
  DWORD written = 0;
  BOOL result = TRUE;
  if (WriteFile(writeEnd, header, kPacketHeaderSize, &written, nullptr) &&
      written == kPacketHeaderSize) {
    if (thread) result = StopThreadWait(&thread, kThreadStopWaitMs);
  } else if (thread) {
    StopThreadWait(&thread, 0);  // no way to signal it: end it now
  }
  if (IsValidHandle(readEnd)) CloseHandle(readEnd);
  CloseHandle(writeEnd);
  return result;
}
