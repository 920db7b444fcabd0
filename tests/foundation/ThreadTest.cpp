// Time limits, the single-instance probe across processes, full reads and
// handle slots.
#include <windows.h>

#include <string>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/threads/HandleSlots.h"
#include "foundation/names/ServerNames.h"
#include "foundation/threads/InstanceProbe.h"
#include "foundation/threads/TimeLimit.h"
#include "tests/foundation/ProbeProcess.h"

namespace {
// The clock is a plain function without a context argument, so the time it tells has to be a
// global.
DWORD g_fakeNow;
DWORD FakeClock() { return g_fakeNow; }

// Puts the fake clock in place and restores the earlier one on every way out of the scope. It must
// exist before the CTimeLimit it is meant for, because the limit reads the clock when it is made.
struct FakeClockScope {
  CTimeLimit::Clock old;
  explicit FakeClockScope(DWORD now) : old(CTimeLimit::SetClock(&FakeClock)) { g_fakeNow = now; }
  ~FakeClockScope() { CTimeLimit::SetClock(old); }
};
}  // namespace

TEST(TimeLimit, ZeroUnlimitedAndRealTime) {
  CTimeLimit none;
  // Cleared first, so that ERROR_TIMEOUT below can only come from IsExpired. A default limit is
  // zero and has expired from the start.
  SetLastError(0);
  EXPECT_TRUE(none.IsExpired());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));

  CTimeLimit forever(CTimeLimit::kNoLimit);
  EXPECT_EQ(forever.Remaining(), CTimeLimit::kNoLimit);
  EXPECT_FALSE(forever.IsExpired());

  CTimeLimit shortOne(150);
  EXPECT_FALSE(shortOne.IsExpired());
  EXPECT_LE(shortOne.Remaining(), 150u);
  // The 100 ms beyond the limit are well above the step of the system clock.
  Sleep(250);
  EXPECT_TRUE(shortOne.IsExpired());
}

TEST(TimeLimit, AcrossTheClockWrapAndOddDeadlines) {
  struct Case {
    // The deadline is start + ms modulo 2^32, and the rest is the signed distance to it. In the
    // first case 0xFFFFFF00 + 0x200 gives 0x100, and 0x100 - 0xFFFFFF80 gives 0x180. In the fourth
    // the deadline is 0xFFFFFFFF, whose distance from 0x20 is negative as a signed number, so
    // nothing remains.
    DWORD start, ms, later;
    DWORD remaining;
  } cases[] = {
      {0xFFFFFF00u, 0x200, 0xFFFFFF80u, 0x180},  // deadline wraps past 0
      {0xFFFFFF00u, 0x200, 0x00000050u, 0xB0},   // and so does the clock
      {0xFFFFFF00u, 0x200, 0x00000100u, 0},      // expired just at the deadline
      {0x10u, 0xFFFFFFEFu, 0x20u, 0},            // limits of 2^31 ms and more expire at once
      // start + ms lands on 0xFFFFFFFF: an ordinary deadline, not "no limit".
      {0xFFFFFF00u, 0xFF, 0xFFFFFF00u, 0xFF},
      {0xFFFFFF00u, 0xFF, 0x00000010u, 0},
  };
  for (const Case& c : cases) {
    FakeClockScope clock(c.start);
    CTimeLimit limit(c.ms);
    // Time moves only after the limit has taken its start from the clock.
    g_fakeNow = c.later;
    EXPECT_EQ(limit.Remaining(), c.remaining) << std::hex << c.start << " + " << c.ms;
  }
}

TEST(InstanceProbe, UnusedNameLeavesNoMutexBehind) {
  const wchar_t* name = L"Z4Tool_Test_Unused_Instance_Name";
  EXPECT_FALSE(IsInstanceRunning(name));
  HANDLE m = CreateMutexW(nullptr, FALSE, name);
  // The last error is read directly after the creation. ERROR_ALREADY_EXISTS would mean that the
  // probe had left its own mutex open.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(m);
  // A null name is answered with false.
  EXPECT_FALSE(IsInstanceRunning(nullptr));
}

TEST(InstanceProbe, SeesMutexOfAnotherProcess) {
  const std::wstring name = L"Z4Tool_Test_Instance_" + std::to_wstring(GetCurrentProcessId());
  EXPECT_FALSE(IsInstanceRunning(name.c_str()));
  probe::Holder holder(L"hold-mutex " + name, L"m");
  ASSERT_TRUE(holder.Ready());
  EXPECT_TRUE(IsInstanceRunning(name.c_str()));
  holder.Release();
  EXPECT_FALSE(IsInstanceRunning(name.c_str()));
}

TEST(InstanceProbe, ServerNameSeesThePipeWithoutAnyMutex) {
  // Holds only while no real server runs on this machine, since the name is the one the server
  // uses.
  EXPECT_FALSE(IsInstanceRunning(z4::kServerMutex));
  probe::Holder holder(L"hold-pipe", L"p");
  ASSERT_TRUE(holder.Ready());
  EXPECT_TRUE(IsInstanceRunning(z4::kServerMutex));
  // Only the exact server name looks at the pipe.
  EXPECT_FALSE(IsInstanceRunning(L"znt_z4tool_server_is_running"));
  holder.Release();
  EXPECT_FALSE(IsInstanceRunning(z4::kServerMutex));
}

// The server makes its only pipe instance while GUIs probe for it: a probe
// must never hold the name in that moment.
TEST(InstanceProbe, AProbeNeverTakesTheServersOnlyPipeInstance) {
  std::atomic<bool> done{false};
  // Probes without a pause, so that its calls fall before, into and after each creation below.
  std::thread probes([&] {
    while (!done) IsInstanceRunning(z4::kServerMutex);
  });
  int refused = 0;
  for (int i = 0; i < 400; ++i) {
    // With the first-instance flag and a maximum of one, creation fails if any instance of the
    // name exists. A probe that made one, even briefly, would show here as a refusal.
    HANDLE pipe = CreateNamedPipeW(z4::kServerPipe, PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
      ++refused;
      // Refusals are counted rather than asserted, so the loop goes on and the probing thread is
      // still joined.
      continue;
    }
    EXPECT_TRUE(IsInstanceRunning(z4::kServerMutex));
    CloseHandle(pipe);
  }
  // Must come before the join, which would otherwise wait forever.
  done = true;
  probes.join();
  EXPECT_EQ(refused, 0);
  EXPECT_FALSE(IsInstanceRunning(z4::kServerMutex));
}

TEST(ReadFileFull, ReadsAcrossPiecesAndReportsTheEnd) {
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  char buffer[10] = {};
  EXPECT_TRUE(ReadFileFull(r, buffer, 0));  // count 0 reads nothing
  // Writes 3 + 4 + 3 = 10 bytes with pauses between them. One ReadFile on a pipe returns what is
  // there, so the reader has to collect the pieces.
  std::thread writer([&] {
    DWORD put;
    WriteFile(w, "abc", 3, &put, nullptr);
    Sleep(50);
    WriteFile(w, "defg", 4, &put, nullptr);
    Sleep(50);
    WriteFile(w, "hij", 3, &put, nullptr);
    // Closing the only write end turns the later read of one byte into an end of pipe; otherwise
    // it would block.
    CloseHandle(w);
  });
  EXPECT_TRUE(ReadFileFull(r, buffer, 10));
  EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
  writer.join();
  EXPECT_FALSE(ReadFileFull(r, buffer, 1));  // end of the pipe
  CloseHandle(r);
}

TEST(HandleSlots, CloseAndTake) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE slot = e;
  // The second argument is the value that marks an empty slot: null for events,
  // INVALID_HANDLE_VALUE for pipes. The slot is left holding it.
  CloseHandleSlot(&slot, nullptr);
  EXPECT_EQ(slot, nullptr);
  CloseHandleSlot(&slot, nullptr);  // empty: nothing happens
  HANDLE pipeSlot = INVALID_HANDLE_VALUE;
  CloseHandleSlot(&pipeSlot, INVALID_HANDLE_VALUE);
  EXPECT_EQ(pipeSlot, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(IsValidHandle(nullptr));
  EXPECT_FALSE(IsValidHandle(INVALID_HANDLE_VALUE));
}
