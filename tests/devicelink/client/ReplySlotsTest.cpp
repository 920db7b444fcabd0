// The reply slots never touch a slot without their lock: a request whose
// lock wait runs out fails and leaves the slot as it was, and a reply that
// comes while the lock is held elsewhere stays its sender's.
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>

#include "devicelink/client/ReplySlots.h"

namespace {

PACKET_HEADER ReplyFor(uint32_t sequence, uint32_t length) {
  PACKET_HEADER h = {};
  h.id = PACKET_ID_GETSTATE;
  h.sequence = sequence;
  h.length = length;
  return h;
}

uint8_t* HeapBytes(uint8_t value, size_t n) {
  uint8_t* p = new uint8_t[n];
  std::memset(p, value, n);
  return p;
}

TEST(ReplySlots, TakeAndStoreWithoutTheLockTouchNothing) {
  CExecutionLock lock;
  CReplySlots slots(lock);
  uint32_t seq = slots.Reserve(1000);
  ASSERT_NE(seq, 0u);
  uint8_t* body = HeapBytes(0x5A, 8);
  ASSERT_TRUE(slots.Store(ReplyFor(seq, 8), body, 1000));
  EXPECT_EQ(body, nullptr);  // the slot owns it

  // Someone else holds the slot lock (the lock is not re-entrant, so this
  // thread's own key keeps every slot call out).
  DWORD key = lock.Lock(0);
  ASSERT_NE(key, 0u);
  bool called = false;
  EXPECT_FALSE(slots.Take(seq, 50, [&](const PACKET_HEADER&, uint8_t*&) { called = true; }));
  EXPECT_FALSE(called) << "a reply was read although its slot lock was not had";
  uint8_t* late = HeapBytes(0x11, 8);
  EXPECT_FALSE(slots.Store(ReplyFor(seq, 8), late, 50));
  EXPECT_NE(late, nullptr);  // refused: still the caller's
  delete[] late;
  EXPECT_EQ(slots.Find(seq, 50), -1);
  ASSERT_TRUE(lock.Unlock(key));

  // With the lock the reply is the one stored before, whole.
  uint8_t* got = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(slots.Take(seq, 1000, [&](const PACKET_HEADER& h, uint8_t*& b) {
    length = h.length;
    got = b;
    b = nullptr;
  }));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(length, 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], 0x5A);
  delete[] got;
  EXPECT_EQ(slots.InUse(), 0);  // taking freed the slot
}

TEST(ReplySlots, TakeBeforeTheReplyCameLeavesTheSlotReserved) {
  CExecutionLock lock;
  CReplySlots slots(lock);
  uint32_t seq = slots.Reserve(1000);
  bool called = false;
  EXPECT_FALSE(slots.Take(seq, 1000, [&](const PACKET_HEADER&, uint8_t*&) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(slots.InUse(), 1);
  EXPECT_FALSE(slots.Wait(seq, 50));  // nothing came
  slots.Free(slots.Find(seq, 1000), seq, 1000);
  EXPECT_EQ(slots.InUse(), 0);
}

}  // namespace

namespace {

struct StoppableWait {
  CReplySlots* slots;
  uint32_t sequence;
  HANDLE stop;
  static DWORD WINAPI Run(LPVOID p) {
    auto* w = static_cast<StoppableWait*>(p);
    CReplySlots::SetThreadStopEvent(w->stop);
    return w->slots->Wait(w->sequence, 20000) ? 1 : 0;
  }
};

TEST(ReplySlots, AThreadsStopEventEndsItsWaitAndLeavesTheSlot) {
  CExecutionLock lock;
  CReplySlots slots(lock);
  uint32_t seq = slots.Reserve(1000);
  ASSERT_NE(seq, 0u);
  StoppableWait w{&slots, seq, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE t = CreateThread(nullptr, 0, StoppableWait::Run, &w, 0, nullptr);
  Sleep(200);
  SetEvent(w.stop);
  ASSERT_EQ(WaitForSingleObject(t, 3000), WAIT_OBJECT_0) << "the stopped wait gave up";
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0u);
  // This thread names no stop event: its own wait runs to its time-out.
  EXPECT_FALSE(slots.Wait(seq, 50));
  EXPECT_GE(slots.Find(seq, 1000), 0) << "the slot is the caller's to free";
  CloseHandle(t);
  CloseHandle(w.stop);
}

}  // namespace
