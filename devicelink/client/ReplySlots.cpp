/*
 * Matches replies to waiting requests by sequence number. Reserve claims a free slot, Store fills
 * it and sets its event, Wait blocks on that event without holding the lock, and Take or Free
 * empties the slot for reuse. The sequence in a slot's header stays 0 until a reply arrives, which
 * tells a filled slot from one merely reserved. After WakeAll, Reserve and Wait fail at once.
 */
#include "devicelink/client/ReplySlots.h"

#include <mmsystem.h>

#include "devicelink/protocol/Packet.h"

CReplySlots::CReplySlots(CExecutionLock& lock) : m_lock(lock) {}

CReplySlots::~CReplySlots() {
  for (Slot& s : m_slots) {
    if (s.event) CloseHandle(s.event);
    delete[] s.body;
  }
}

// Call with the lock held. The event is reset but not closed, because a thread in Wait may still
// be using its handle.
void CReplySlots::Clear(Slot& s) {
  delete[] s.body;
  s.body = nullptr;
  s.header = {};
  if (s.event) ResetEvent(s.event);
  s.sequence = 0;
}

uint32_t CReplySlots::Reserve(DWORD lockTimeout) {
  if (m_woken) return 0;
  CLockedCode guard(&m_lock, lockTimeout);
  if (!guard.IsLocked()) return 0;
  for (Slot& s : m_slots) {
    if (s.sequence) continue;
    if (!s.event) s.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.event) return 0;
    Clear(s);
    s.sequence = NextSequenceNumber();
    return s.sequence;
  }
  return 0;
}

int CReplySlots::Find(uint32_t sequence, DWORD lockTimeout) {
  if (!sequence) return -1;
  CLockedCode guard(&m_lock, lockTimeout);
  if (!guard.IsLocked()) return -1;
  for (int i = 0; i < kSlots; ++i)
    if (m_slots[i].sequence == sequence) return i;
  return -1;
}

void CReplySlots::Free(int index, uint32_t sequence, DWORD lockTimeout) {
  if (index < 0 || index >= kSlots || !sequence) return;
  CLockedCode guard(&m_lock, lockTimeout);
  if (!guard.IsLocked()) return;
  // The slot may have been freed and reserved again since Find returned its index, so the sequence
  // is compared once more.
  if (m_slots[index].sequence == sequence) Clear(m_slots[index]);
}

bool CReplySlots::Store(const PACKET_HEADER& reply, uint8_t*& body, DWORD lockTimeout) {
  if (!reply.sequence) return false;
  CLockedCode guard(&m_lock, lockTimeout);
  if (!guard.IsLocked()) return false;
  for (Slot& s : m_slots) {
    if (s.sequence != reply.sequence) continue;
    delete[] s.body;  // a repeated reply replaces the first
    s.header = reply;
    s.body = body;
    // Ownership moves only here; after a false return the body still belongs to the caller.
    body = nullptr;
    SetEvent(s.event);
    return true;
  }
  return false;
}

namespace {
thread_local HANDLE t_stopEvent = nullptr;
}  // namespace

void CReplySlots::SetThreadStopEvent(HANDLE event) { t_stopEvent = event; }

BOOL CReplySlots::Wait(uint32_t sequence, DWORD timeout) {
  const DWORD start = timeGetTime();
  for (;;) {
    if (m_woken) return FALSE;
    if (t_stopEvent && WaitForSingleObject(t_stopEvent, 0) == WAIT_OBJECT_0) return FALSE;
    HANDLE event = nullptr;
    {
      // One time-out covers both the lock and the event: with 1000 ms allowed and 300 gone, the
      // lock may take 700. The unsigned difference stays right when timeGetTime wraps.
      DWORD elapsed = timeGetTime() - start;
      CLockedCode guard(&m_lock, elapsed >= timeout ? 0 : timeout - elapsed);
      if (!guard.IsLocked()) return FALSE;
      for (const Slot& s : m_slots) {
        if (s.sequence != sequence) continue;
        if (s.header.sequence == sequence) return TRUE;
        event = s.event;
        break;
      }
    }
    if (!event) return FALSE;
    DWORD elapsed = timeGetTime() - start;
    if (elapsed >= timeout) return FALSE;
    // The event stays valid: slots keep their events until the destructor,
    // which runs only when no request waits any more.
    HANDLE events[2] = {event, t_stopEvent};
    // The stop event has index 1, so its signal ends the wait just as a time-out does.
    if (WaitForMultipleObjects(t_stopEvent ? 2 : 1, events, FALSE, timeout - elapsed) != WAIT_OBJECT_0)
      return FALSE;
    // Set for another sequence (a slot used again) or woken: check again.
  }
}

bool CReplySlots::Take(uint32_t sequence, DWORD lockTimeout, const TakeFn& take) {
  if (!sequence) return false;
  CLockedCode guard(&m_lock, lockTimeout);
  if (!guard.IsLocked()) return false;
  for (Slot& s : m_slots) {
    if (s.sequence != sequence) continue;
    if (s.header.sequence != sequence) return false;  // no reply yet
    take(s.header, s.body);
    // Deletes whatever body take left in the slot.
    Clear(s);
    return true;
  }
  return false;
}

int CReplySlots::InUse() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  int n = 0;
  for (const Slot& s : m_slots) n += s.sequence != 0;
  return n;
}

void CReplySlots::WakeAll() {
  // Set before the events, so that a woken thread finds the flag when its loop starts over.
  InterlockedExchange(&m_woken, 1);
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  for (Slot& s : m_slots)
    if (s.event) SetEvent(s.event);
}
