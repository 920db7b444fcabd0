// Worker threads: start, every stop operation, the bounded wait, termination.
#include <winsock2.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/threads/InstanceProbe.h"
#include "foundation/threads/ThreadStart.h"

namespace {

// The worker keeps a pointer to this struct on the test's stack, so the thread must be over before
// the test returns. With obey false it never returns by itself.
struct EventWorker {
  HANDLE event = nullptr;
  bool obey = true;
};

UINT __cdecl WaitForEvent(LPVOID p) {
  auto* w = static_cast<EventWorker*>(p);
  HANDLE e = w->event;
  // The stop sets the event and closes it at once: a failed wait on the
  // closed handle is a stop signal as well.
  for (;;) {
    // Both WAIT_OBJECT_0 and WAIT_FAILED differ from WAIT_TIMEOUT, so either one ends an obeying
    // worker. With obey false a signalled event makes each wait return at once, and the loop spins
    // until the thread is terminated.
    if (WaitForSingleObject(e, 50) != WAIT_TIMEOUT && w->obey) return 0;
  }
}

UINT __cdecl Throws(LPVOID) { throw 42; }

// Faults of the processor in a worker, and one that the worker handles
// itself (the system's own pointer test catches its access violation).
UINT __cdecl ReadsNull(LPVOID) { return *static_cast<volatile UINT*>(nullptr); }
// The divisor is read through a volatile pointer, so the compiler can't fold the division away and
// the processor really faults.
UINT __cdecl DividesByZero(LPVOID p) { return 7 / *static_cast<volatile int*>(p); }
UINT __cdecl RaisesFault(LPVOID) {
  RaiseException(EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, nullptr);
  return 0;
}
UINT __cdecl HandlesItsOwnFault(LPVOID) { return IsBadReadPtr(nullptr, 4) ? 5 : 6; }

// The debugger texts of this process, seen where a debugger would see them:
// as the exception that OutputDebugString raises.
std::atomic<int> g_fatalTexts{0};
// A vectored handler runs on the thread that raised the exception, hence the atomic counter. It
// always continues the search, so counting a text doesn't change how any exception is handled.
LONG CALLBACK WatchDebugTexts(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  // For this code the second parameter is the address of the text, so the count of parameters is
  // checked before it is read.
  if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2 &&
      std::strcmp(reinterpret_cast<const char*>(r->ExceptionInformation[1]), "Z4Tool FATAL: Exception in StartThread") == 0)
    ++g_fatalTexts;
  return EXCEPTION_CONTINUE_SEARCH;
}

// Gives the exit code of a worker that has ended; 0xDEAD means that it didn't start or didn't end
// within 10 seconds.
DWORD RunToEnd(AFX_THREADPROC proc, LPVOID parameter) {
  CWinThread* thread = StartThread(proc, parameter);
  if (!thread) return 0xDEAD;
  HANDLE h = thread->m_hThread;
  DWORD code = 0xDEAD;
  // The exit code is fetched before StopThreadWait, which empties the thread slot; the handle
  // isn't used after that.
  if (WaitForSingleObject(h, 10000) == WAIT_OBJECT_0) GetExitCodeThread(h, &code);
  StopThreadWait(&thread, 1000);
  return code;
}

struct Reader {
  HANDLE readEnd;
  uint8_t header[27];
  std::atomic<bool> gotEnd{false};
};

UINT __cdecl ReadPackets(LPVOID p) {
  auto* r = static_cast<Reader*>(p);
  // All 27 bytes must arrive before the first two are compared, so a closed pipe or a shorter
  // message leaves gotEnd false.
  if (ReadFileFull(r->readEnd, r->header, 27) && r->header[0] == 0x01 && r->header[1] == 0xA0)
    r->gotEnd = true;
  return 0;
}

struct PipeServer {
  HANDLE pipe;
  std::atomic<bool> woke{false};
};

UINT __cdecl ServePipe(LPVOID p) {
  auto* s = static_cast<PipeServer*>(p);
  // Without an OVERLAPPED the call blocks until a client opens the pipe. woke records only that
  // the call came back, whatever its result.
  ConnectNamedPipe(s->pipe, nullptr);
  s->woke = true;
  return 0;
}

struct SocketWorker {
  SOCKET s;
};

UINT __cdecl BlockOnSocket(LPVOID p) {
  char buffer[16];
  // No datagram is ever sent to this socket, so recv returns only when the socket is closed under
  // it. Its result doesn't matter.
  recv(static_cast<SocketWorker*>(p)->s, buffer, sizeof(buffer), 0);
  return 0;
}

}  // namespace

TEST(ThreadStop, EmptySlotsAndEventThreads) {
  CWinThread* none = nullptr;
  // An empty thread slot counts as stopped: the answer is TRUE and nothing is waited for.
  EXPECT_TRUE(StopThreadWait(&none, 1000));
  HANDLE noEvent = nullptr;
  EXPECT_TRUE(StopEventThread(&noEvent, &none));

  EventWorker w;
  w.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CWinThread* thread = StartThread(WaitForEvent, &w);
  ASSERT_NE(thread, nullptr);
  // The stop clears the slot it is given. It gets a copy, so w.event keeps the handle value that
  // the worker may still be about to read.
  HANDLE eventSlot = w.event;
  EXPECT_TRUE(StopEventThread(&eventSlot, &thread));
  EXPECT_EQ(thread, nullptr);
  EXPECT_EQ(eventSlot, nullptr);
  EXPECT_TRUE(StopEventThread(&eventSlot, &thread));  // a second stop finds empty slots
}

TEST(ThreadStop, ThreadIgnoringItsSignalIsTerminated) {
  EventWorker w;
  // The event is manual-reset and signalled from the start, so the worker has its signal
  // throughout and ignores it.
  w.event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  w.obey = false;
  CWinThread* thread = StartThread(WaitForEvent, &w);
  ASSERT_NE(thread, nullptr);
  DWORD start = GetTickCount();
  // FALSE tells that the 300 ms ran out and the thread was terminated; the slot is emptied all the
  // same.
  EXPECT_FALSE(StopThreadWait(&thread, 300));
  // The bound lies 50 ms below the limit because GetTickCount advances in steps of some 10 to 16
  // ms.
  EXPECT_GE(GetTickCount() - start, 250u);
  EXPECT_EQ(thread, nullptr);
  // StopThreadWait knows nothing of the event, so the test closes it, after the thread is gone.
  CloseHandle(w.event);
}

TEST(ThreadStop, FaultInAWorkerEndsOnlyThatThreadAndIsReported) {
  // The 1 puts this handler at the front of the vectored list.
  PVOID watch = AddVectoredExceptionHandler(1, WatchDebugTexts);
  int zero = 0;
  struct Case { const char* name; AFX_THREADPROC proc; LPVOID parameter; DWORD exitCode; int reports; } cases[] = {
      {"access violation", ReadsNull, nullptr, 0xFFFFFFFF, 1},
      {"division by zero", DividesByZero, &zero, 0xFFFFFFFF, 1},
      {"raised fault", RaisesFault, nullptr, 0xFFFFFFFF, 1},
      {"fault the worker handles", HandlesItsOwnFault, nullptr, 5, 0},
      {"C++ exception", Throws, nullptr, 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    // The count starts afresh for each case, so a report is charged to the worker that caused it.
    g_fatalTexts = 0;
    EXPECT_EQ(RunToEnd(c.proc, c.parameter), c.exitCode) << c.name;
    EXPECT_EQ(g_fatalTexts.load(), c.reports) << c.name;
  }
  RemoveVectoredExceptionHandler(watch);
  // The process goes on and starts workers as before.
  EXPECT_EQ(RunToEnd(HandlesItsOwnFault, nullptr), 5u);
}

TEST(ThreadStop, ExceptionEndsOnlyThatThread) {
  CWinThread* thread = StartThread(Throws, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE h = thread->m_hThread;
  // The thread ends by itself first; StopThreadWait below then finds a finished thread and still
  // answers TRUE.
  ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_TRUE(StopThreadWait(&thread, 1000));
  // Without a thread function nothing is started.
  EXPECT_EQ(StartThread(nullptr, nullptr), nullptr);
}

TEST(ThreadStop, PipeReaderGetsTheEndOfThreadHeader) {
  Reader r;
  HANDLE writeEnd;
  ASSERT_TRUE(CreatePipe(&r.readEnd, &writeEnd, nullptr, 0));
  // The stop overwrites its slots with INVALID_HANDLE_VALUE, while the worker goes on reading from
  // r.readEnd.
  HANDLE readSlot = r.readEnd, writeSlot = writeEnd;
  CWinThread* thread = StartThread(ReadPackets, &r);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(StopPipeReaderThread(&readSlot, &writeSlot, &thread));
  EXPECT_TRUE(r.gotEnd.load());
  // The header needs no lock here: a TRUE from the stop means that the worker has ended.
  EXPECT_EQ(r.header[2], 0x60);  // its checksum
  for (int i = 3; i < 27; ++i) EXPECT_EQ(r.header[i], 0);
  EXPECT_EQ(readSlot, INVALID_HANDLE_VALUE);
  EXPECT_EQ(writeSlot, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(StopPipeReaderThread(&readSlot, &writeSlot, &thread));
}

TEST(ThreadStop, PipeServerIsWokenByAClient) {
  const std::wstring name =
      L"\\\\.\\Pipe\\Z4ToolTestStop" + std::to_wstring(GetCurrentProcessId());
  PipeServer s;
  // The pipe is inbound, so a client has to open it for writing. The process id in its name keeps
  // parallel test runs apart.
  s.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(s.pipe, INVALID_HANDLE_VALUE);
  HANDLE pipeSlot = s.pipe;
  CWinThread* thread = StartThread(ServePipe, &s);
  ASSERT_NE(thread, nullptr);
  // Gives the worker time to block in ConnectNamedPipe, so that the stop has to wake it.
  Sleep(100);
  EXPECT_TRUE(StopPipeServerThread(name.c_str(), &pipeSlot, &thread));
  EXPECT_TRUE(s.woke.load());
  EXPECT_EQ(pipeSlot, INVALID_HANDLE_VALUE);
}

TEST(ThreadStop, SocketThreadEndsWhenItsSocketCloses) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SocketWorker w;
  w.s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(w.s, INVALID_SOCKET);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one. An unbound UDP socket would make recv fail at once
  // instead of blocking.
  ASSERT_EQ(bind(w.s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  SOCKET slot = w.s;
  CWinThread* thread = StartThread(BlockOnSocket, &w);
  ASSERT_NE(thread, nullptr);
  // Lets the worker reach recv before its socket is closed.
  Sleep(100);
  EXPECT_TRUE(StopSocketThread(&slot, &thread));
  EXPECT_EQ(slot, INVALID_SOCKET);
  WSACleanup();
}
