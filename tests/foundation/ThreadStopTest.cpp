// Worker threads: start, every stop operation, the bounded wait, termination.
#include <winsock2.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/threads/InstanceProbe.h"
#include "foundation/threads/ThreadStart.h"

namespace {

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
    if (WaitForSingleObject(e, 50) != WAIT_TIMEOUT && w->obey) return 0;
  }
}

UINT __cdecl Throws(LPVOID) { throw 42; }

struct Reader {
  HANDLE readEnd;
  uint8_t header[27];
  std::atomic<bool> gotEnd{false};
};

UINT __cdecl ReadPackets(LPVOID p) {
  auto* r = static_cast<Reader*>(p);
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
  ConnectNamedPipe(s->pipe, nullptr);
  s->woke = true;
  return 0;
}

struct SocketWorker {
  SOCKET s;
};

UINT __cdecl BlockOnSocket(LPVOID p) {
  char buffer[16];
  recv(static_cast<SocketWorker*>(p)->s, buffer, sizeof(buffer), 0);
  return 0;
}

}  // namespace

TEST(ThreadStop, EmptySlotsAndEventThreads) {
  CWinThread* none = nullptr;
  EXPECT_TRUE(StopThreadWait(&none, 1000));
  HANDLE noEvent = nullptr;
  EXPECT_TRUE(StopEventThread(&noEvent, &none));

  EventWorker w;
  w.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CWinThread* thread = StartThread(WaitForEvent, &w);
  ASSERT_NE(thread, nullptr);
  HANDLE eventSlot = w.event;
  EXPECT_TRUE(StopEventThread(&eventSlot, &thread));
  EXPECT_EQ(thread, nullptr);
  EXPECT_EQ(eventSlot, nullptr);
  EXPECT_TRUE(StopEventThread(&eventSlot, &thread));  // a second stop finds empty slots
}

TEST(ThreadStop, ThreadIgnoringItsSignalIsTerminated) {
  EventWorker w;
  w.event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  w.obey = false;
  CWinThread* thread = StartThread(WaitForEvent, &w);
  ASSERT_NE(thread, nullptr);
  DWORD start = GetTickCount();
  EXPECT_FALSE(StopThreadWait(&thread, 300));
  EXPECT_GE(GetTickCount() - start, 250u);
  EXPECT_EQ(thread, nullptr);
  CloseHandle(w.event);
}

TEST(ThreadStop, ExceptionEndsOnlyThatThread) {
  CWinThread* thread = StartThread(Throws, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE h = thread->m_hThread;
  ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_TRUE(StopThreadWait(&thread, 1000));
  EXPECT_EQ(StartThread(nullptr, nullptr), nullptr);
}

TEST(ThreadStop, PipeReaderGetsTheEndOfThreadHeader) {
  Reader r;
  HANDLE writeEnd;
  ASSERT_TRUE(CreatePipe(&r.readEnd, &writeEnd, nullptr, 0));
  HANDLE readSlot = r.readEnd, writeSlot = writeEnd;
  CWinThread* thread = StartThread(ReadPackets, &r);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(StopPipeReaderThread(&readSlot, &writeSlot, &thread));
  EXPECT_TRUE(r.gotEnd.load());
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
  s.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(s.pipe, INVALID_HANDLE_VALUE);
  HANDLE pipeSlot = s.pipe;
  CWinThread* thread = StartThread(ServePipe, &s);
  ASSERT_NE(thread, nullptr);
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
  ASSERT_EQ(bind(w.s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  SOCKET slot = w.s;
  CWinThread* thread = StartThread(BlockOnSocket, &w);
  ASSERT_NE(thread, nullptr);
  Sleep(100);
  EXPECT_TRUE(StopSocketThread(&slot, &thread));
  EXPECT_EQ(slot, INVALID_SOCKET);
  WSACleanup();
}
