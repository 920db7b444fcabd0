/*
 * Hands heap copies of packets from posting threads to one sender thread, which passes them in
 * order to the write callback. m_lock guards the queue and m_writing, and the event signals both
 * work and stop. Post refuses packets until Start has run, and Stop frees unsent ones.
 */
#include "devicelink/pipeio/PacketSendQueue.h"

#include <mmsystem.h>

#include "devicelink/pipeio/PipeIo.h"
#include "foundation/threads/ThreadStart.h"

CPacketSendQueue::CPacketSendQueue(WriteFn write, DWORD postLockMs, DWORD takeLockMs)
    : m_write(std::move(write)), m_postLockMs(postLockMs), m_takeLockMs(takeLockMs) {
  m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CPacketSendQueue::~CPacketSendQueue() {
  Stop();
  if (m_event) CloseHandle(m_event);
}

BOOL CPacketSendQueue::Start() {
  if (!m_event) return FALSE;
  if (m_sender) return TRUE;
  m_stopped = false;
  m_senderEnded = false;
  m_sender = StartThread(SenderProc, this);
  return m_sender != nullptr;
}

BOOL CPacketSendQueue::Post(const PACKET_HEADER& header, const void* body) {
  // The copy is made before the lock is taken, which keeps the locked part short; a refused copy
  // is freed here.
  uint8_t* p = NewHeapPacket(header, body);
  if (!p) return FALSE;
  CLockedCode guard(&m_lock, m_postLockMs);
  if (!guard.IsLocked() || m_stopped || !m_sender) {
    FreeHeapPacket(p);
    return FALSE;
  }
  m_queue.push_back(p);
  SetEvent(m_event);
  return TRUE;
}

bool CPacketSendQueue::Drain(DWORD ms) {
  // The sender can't wait for its own write to end.
  if (GetCurrentThreadId() == m_senderId.load()) return false;
  const DWORD start = GetTickCount();
  for (;;) {
    {
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      if (m_queue.empty() && !m_writing) return true;
      if (!m_sender || m_senderEnded) return false;
    }
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (GetTickCount() - start >= ms) return false;
    Sleep(2);
  }
}

void CPacketSendQueue::Stop() {
  {
    // Post checks the flag under this lock: nothing is queued after this.
    CLockedCode guard(&m_lock, CExecutionLock::kForever);
    m_stopped = true;
    if (m_event) SetEvent(m_event);
  }
  // The lock is released by now, because the sender may need it to get to its exit.
  if (m_sender && GetCurrentThreadId() != m_senderId.load()) StopThreadWait(&m_sender, kThreadStopWaitMs);
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  for (uint8_t* p : m_queue) FreeHeapPacket(p);
  m_queue.clear();
}

size_t CPacketSendQueue::Queued() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  return m_queue.size();
}

UINT __cdecl CPacketSendQueue::SenderProc(LPVOID self) {
  auto* queue = static_cast<CPacketSendQueue*>(self);
  queue->m_senderId = GetCurrentThreadId();
  timeBeginPeriod(1);
  queue->SenderLoop();
  timeEndPeriod(1);
  queue->m_senderEnded = true;
  return 0;
}

void CPacketSendQueue::SenderLoop() {
  bool sent = false;
  for (;;) {
    if (!sent) {
      DWORD w = WaitForSingleObject(m_event, 1500);
      if (w != WAIT_OBJECT_0 && w != WAIT_TIMEOUT) return;
    }
    if (m_stopped) return;
    uint8_t* p = nullptr;
    {
      CLockedCode guard(&m_lock, m_takeLockMs);
      if (!guard.IsLocked()) {
        sent = false;
        continue;
      }
      if (m_stopped) return;
      // Reset under the lock Post holds while it queues and signals, so no wake-up is lost.
      ResetEvent(m_event);
      // The packet taken last is written by now: the loop comes back here
      // at once after each write, under the lock it takes anyway.
      m_writing = !m_queue.empty();
      if (m_writing) {
        p = m_queue.front();
        m_queue.erase(m_queue.begin());
      }
    }
    // After a packet the next pass skips the wait, since the event is reset though more may be
    // queued. With two queued, the third pass finds none and the fourth waits.
    sent = p != nullptr;
    if (!p) continue;
    bool goOn = m_write(p);
    FreeHeapPacket(p);
    if (!goOn) return;
  }
}
