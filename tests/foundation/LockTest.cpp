// The execution lock, its guard and the reader/writer lock, with real threads.
#include <windows.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/locks/ExecutionLock.h"
#include "foundation/locks/ReadWriteLock.h"

namespace {

// Runs f on another thread and waits for it.
template <typename F>
void OnOtherThread(F f) {
  std::thread t(f);
  t.join();
}

// Whether the semaphore has room: a second free acquisition must time out
// once one is taken, i.e. the count never exceeds one.
void ExpectHeldOnce(CExecutionLock& lock) {
  OnOtherThread([&] { EXPECT_EQ(lock.Lock(0), 0u); });
}

}  // namespace

TEST(ExecutionLock, KeyRules) {
  CExecutionLock lock;
  // 0 ms on a free lock succeeds; on a held lock fails at once with 258.
  DWORD k1 = lock.Lock(0);
  ASSERT_NE(k1, 0u);
  EXPECT_EQ(lock.GetLastResult(), 0u);
  OnOtherThread([&] {
    EXPECT_EQ(lock.Lock(0), 0u);
    EXPECT_EQ(lock.GetLastResult(), 258u);
  });
  // A wrong key fails with 87 and the holder keeps the lock.
  EXPECT_FALSE(lock.Unlock(k1 + 1));
  EXPECT_EQ(lock.GetLastResult(), 87u);
  // Key 0 never releases a held lock.
  EXPECT_FALSE(lock.Unlock(0));
  ExpectHeldOnce(lock);
  EXPECT_TRUE(lock.Unlock(k1));
  EXPECT_FALSE(lock.Unlock(k1));  // released exactly once

  // The stale key of an earlier acquisition does not free the new holder.
  DWORD k2 = lock.Lock(0);
  ASSERT_NE(k2, 0u);
  EXPECT_NE(k2, k1);
  EXPECT_FALSE(lock.Unlock(k1));
  EXPECT_EQ(lock.GetLastResult(), 87u);
  ExpectHeldOnce(lock);
  EXPECT_TRUE(lock.Unlock(k2));

  // Key 0 on a free lock: true, and the lock stays free with one slot only.
  EXPECT_TRUE(lock.Unlock(0));
  DWORD k3 = lock.Lock(0);
  ASSERT_NE(k3, 0u);
  ExpectHeldOnce(lock);
  EXPECT_TRUE(lock.Unlock(k3));
}

TEST(ExecutionLock, KeysAreNeverZeroAcrossThreads) {
  CExecutionLock lock;
  std::atomic<int> zeroKeys{0}, inside{0}, overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        DWORD key = lock.Lock(CExecutionLock::kForever);
        if (key == 0) {
          ++zeroKeys;
          continue;
        }
        if (++inside != 1) ++overlaps;
        --inside;
        // Stray releases with key 0 and with a foreign key must change nothing.
        lock.Unlock(0);
        lock.Unlock(key ^ 0x5A5A);
        lock.Unlock(key);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(zeroKeys.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(lock.CurrentKey(), 0u);
}

TEST(ExecutionLock, HolderAskingAgainTimesOut) {
  CExecutionLock lock;
  DWORD key = lock.Lock(0);
  ASSERT_NE(key, 0u);
  DWORD start = GetTickCount();
  EXPECT_EQ(lock.Lock(500), 0u);  // not re-entrant
  DWORD took = GetTickCount() - start;
  EXPECT_EQ(lock.GetLastResult(), 258u);
  EXPECT_GE(took, 450u);
  EXPECT_TRUE(lock.Unlock(key));
}

TEST(ExecutionLock, WaiterGetsTheLockWhenTheHolderReleases) {
  CExecutionLock lock;
  DWORD key = lock.Lock(0);
  std::atomic<bool> releasing{false};
  std::thread holder([&] {
    Sleep(200);
    releasing = true;
    lock.Unlock(key);
  });
  DWORD start = GetTickCount();
  DWORD got = lock.Lock(5000);  // waits for the release, not the full time
  EXPECT_NE(got, 0u);
  EXPECT_TRUE(releasing.load());
  EXPECT_LT(GetTickCount() - start, 4000u);
  holder.join();
  lock.Unlock(got);
}

TEST(LockedCode, GuardRules) {
  CExecutionLock lock;
  {
    CLockedCode guard(&lock, 0);
    ASSERT_TRUE(guard.IsLocked());
    DWORD key = guard.Key();
    EXPECT_FALSE(guard.Lock(0));  // holds already: keeps its key
    EXPECT_EQ(guard.Key(), key);
    {
      CLockedCode second(&lock, 0);
      EXPECT_FALSE(second.IsLocked());  // failed guard holds key 0
    }  // ... and releases nothing
    ExpectHeldOnce(lock);
    EXPECT_TRUE(guard.Unlock());
    EXPECT_FALSE(guard.Unlock());
    EXPECT_TRUE(guard.Lock(0));
  }
  // The destructor released it.
  DWORD key = lock.Lock(0);
  EXPECT_NE(key, 0u);
  lock.Unlock(key);

  CLockedCode none(nullptr, 0);
  EXPECT_FALSE(none.Lock(0));
  EXPECT_EQ(none.DetachKey(), 0u);

  // A detached key outlives the guard and is released later.
  DWORD detached;
  {
    CLockedCode guard(&lock, 0);
    detached = guard.DetachKey();
    EXPECT_NE(detached, 0u);
    EXPECT_FALSE(guard.IsLocked());
  }
  ExpectHeldOnce(lock);
  OnOtherThread([&] { EXPECT_TRUE(lock.Unlock(detached)); });
  key = lock.Lock(0);
  EXPECT_NE(key, 0u);
  lock.Unlock(key);
}

TEST(ExecutionLock, DestroyedLockRefusesAcquisition) {
  // A destroyed lock's semaphore is gone: construct one and destroy it in
  // place, then ask it again.
  alignas(CExecutionLock) unsigned char storage[sizeof(CExecutionLock)];
  auto* l = new (storage) CExecutionLock();
  l->~CExecutionLock();
  EXPECT_EQ(l->Lock(0), 0u);
}

namespace {

const UINT kBurstMessage = WM_APP + 7;
HANDLE g_burstEvent;
std::atomic<int> g_dispatched;

LRESULT CALLBACK BurstProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kBurstMessage) {
    if (++g_dispatched == 10) SetEvent(g_burstEvent);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakeMessageWindow() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = BurstProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Z4LockTestBurst";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
}

}  // namespace

TEST(ExecutionLock, WaitWithMessagePumpReturnsMidBurst) {
  CExecutionLock lock;
  HWND hwnd = MakeMessageWindow();
  ASSERT_NE(hwnd, nullptr);
  g_burstEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_dispatched = 0;
  for (int i = 0; i < 1000; ++i) PostMessageW(hwnd, kBurstMessage, 0, 0);
  EXPECT_TRUE(lock.WaitWithMessagePump(g_burstEvent, 5000));
  EXPECT_EQ(lock.GetLastResult(), 0u);
  EXPECT_EQ(g_dispatched.load(), 10);  // returned as soon as the handle was set

  // Time-out with nothing to dispatch.
  ResetEvent(g_burstEvent);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_FALSE(lock.WaitWithMessagePump(g_burstEvent, 100));
  EXPECT_EQ(lock.GetLastResult(), 258u);
  DestroyWindow(hwnd);
  CloseHandle(g_burstEvent);
}

TEST(ExecutionLock, WaitWithMessagePumpKeepsQuit) {
  CExecutionLock lock;
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PostQuitMessage(42);
  DWORD start = GetTickCount();
  EXPECT_FALSE(lock.WaitWithMessagePump(never, 3000));
  EXPECT_LT(GetTickCount() - start, 2000u);  // the quit ended the wait
  // The caller's own loop still sees the quit, with its exit code.
  MSG msg = {};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 42u);
  CloseHandle(never);
}

TEST(ReadWriteLock, SharedAndExclusiveExcludeEachOther) {
  CReadWriteLock rw;
  {
    CSharedLockGuard a(&rw), b(&rw);
    EXPECT_TRUE(a.IsLocked());
    EXPECT_TRUE(b.IsLocked());
    EXPECT_EQ(rw.Readers(), 2);
  }
  EXPECT_EQ(rw.Readers(), 0);
  std::atomic<int> inside{0}, bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        if (t == 0) {
          CExclusiveLockGuard w(&rw);
          if (inside.exchange(-1000) != 0) ++bad;
          inside = 0;
          w.Unlock();  // released and re-taken through the same guard
          w.Lock();
          EXPECT_TRUE(w.IsLocked());
        } else {
          CSharedLockGuard r(&rw);
          if (++inside < 0) ++bad;
          --inside;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ReadWriteLock, WaitingWriterKeepsNewReadersOut) {
  CReadWriteLock rw;
  std::atomic<int> step{0};
  std::string order;
  CExecutionLock orderLock;
  auto note = [&](const char* s) {
    CLockedCode g(&orderLock, CExecutionLock::kForever);
    order += s;
  };
  ASSERT_TRUE(rw.LockShared());  // the first reader holds
  std::thread writer([&] {
    CExclusiveLockGuard w(&rw);
    note("W");
    Sleep(50);
    note("w");
  });
  while (rw.WaitingWriters() == 0) Sleep(1);
  std::atomic<bool> secondIn{false};
  std::thread reader([&] {
    CSharedLockGuard r(&rw);
    secondIn = true;
    note("R");
  });
  Sleep(300);
  EXPECT_FALSE(secondIn.load());  // yields to the waiting writer
  rw.UnlockShared();
  writer.join();
  reader.join();
  EXPECT_EQ(order, "WwR");
}

TEST(ReadWriteLock, DestructorWaitsForReader) {
  auto* rw = new CReadWriteLock();
  std::atomic<bool> readerDone{false};
  HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread reader([&] {
    rw->LockShared();
    SetEvent(holding);
    Sleep(300);
    readerDone = true;
    rw->UnlockShared();
  });
  WaitForSingleObject(holding, 5000);
  delete rw;
  EXPECT_TRUE(readerDone.load());
  reader.join();
  CloseHandle(holding);
}
