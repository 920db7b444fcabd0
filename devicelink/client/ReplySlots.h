#pragma once
// The pipe client's 256 reply slots: a request reserves one under a new
// sequence number, the reader stores the matching reply in it, the request
// takes the reply and frees the slot. Every touch of a slot happens under
// the slot lock; when the lock is not taken in time nothing is touched and
// the caller learns it.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>

#include "devicelink/protocol/Packet.h"
#include "foundation/locks/ExecutionLock.h"

class CReplySlots {
 public:
  static constexpr int kSlots = 256;

  // Reads a filled slot: the reply's header and body; the reader may take
  // the body over (set it to null: then the caller frees it with delete[]).
  using TakeFn = std::function<void(const PACKET_HEADER& reply, uint8_t*& body)>;

  // The lock guards the slots; it is the owner's, so the owner can order it
  // with its other locks.
  explicit CReplySlots(CExecutionLock& lock);
  ~CReplySlots();
  CReplySlots(const CReplySlots&) = delete;
  CReplySlots& operator=(const CReplySlots&) = delete;

  // A free slot under the next sequence number; 0 when none is free or the
  // lock was not taken.
  uint32_t Reserve(DWORD lockTimeout);
  // The index of the slot that holds the sequence, or -1.
  int Find(uint32_t sequence, DWORD lockTimeout);
  // Frees the slot when it still holds the sequence (its reply body too).
  void Free(int index, uint32_t sequence, DWORD lockTimeout);
  // The reader: stores the reply in the slot of its sequence and wakes the
  // waiting request; the body passes to the slot (set to null). False when
  // no slot holds the sequence or the lock was not taken.
  bool Store(const PACKET_HEADER& reply, uint8_t*& body, DWORD lockTimeout);
  // Waits until the slot of the sequence holds its reply. False after the
  // time-out, when the slot is gone, when the slots were woken for good or
  // when the calling thread's stop event (SetThreadStopEvent) is set.
  BOOL Wait(uint32_t sequence, DWORD timeout);
  // A thread whose work can be stopped names its stop event (manual-reset;
  // null = none): a request it has in flight then gives up at once, and
  // its caller frees the slot.
  static void SetThreadStopEvent(HANDLE event);
  // Hands the reply of the sequence to take and frees the slot, all under
  // one hold of the lock. False, with the slot untouched, when the lock was
  // not taken within lockTimeout or no slot holds a reply of the sequence.
  bool Take(uint32_t sequence, DWORD lockTimeout, const TakeFn& take);
  // Slots reserved now.
  int InUse();
  // Wakes every waiting request for good (the client is going away).
  void WakeAll();

 private:
  struct Slot {
    HANDLE event = nullptr;  // manual reset, made on first use
    uint32_t sequence = 0;   // 0 = free
    PACKET_HEADER header = {};
    uint8_t* body = nullptr;
  };
  void Clear(Slot& s);

  CExecutionLock& m_lock;
  Slot m_slots[kSlots];
  volatile LONG m_woken = 0;
};
