#pragma once
// A queue of outgoing packets with its sender thread: Post copies header and
// body into one heap block and wakes the sender, which writes the packets in
// the order they were posted (the header checksummed as it leaves) and frees
// them. The pipe client, the server object and each port worker send this
// way; they differ only in where a packet goes and in their lock time-outs.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "devicelink/protocol/Packet.h"
#include "foundation/locks/ExecutionLock.h"

class CPacketSendQueue {
 public:
  // Writes one queued packet (header and body in one block); false ends the
  // sender thread (a dead link that its owner replaces).
  using WriteFn = std::function<bool(uint8_t* packet)>;

  // postLockMs: how long Post waits for the queue lock; takeLockMs: how long
  // the sender waits for it before it waits for work again.
  CPacketSendQueue(WriteFn write, DWORD postLockMs = CExecutionLock::kForever,
                   DWORD takeLockMs = CExecutionLock::kForever);
  ~CPacketSendQueue();
  CPacketSendQueue(const CPacketSendQueue&) = delete;
  CPacketSendQueue& operator=(const CPacketSendQueue&) = delete;

  // Starts the sender when it does not run; FALSE when it cannot.
  BOOL Start();
  bool IsRunning() const { return m_sender != nullptr; }
  // Queues a copy of the packet (body length bytes; zeros when the body is
  // missing). FALSE when stopped, out of memory or the lock was not taken.
  BOOL Post(const PACKET_HEADER& header, const void* body);
  // Waits up to ms until every packet posted so far has been written; false
  // when the time ran out or the sender ended (a dead link) first.
  bool Drain(DWORD ms);
  // Refuses further packets, ends the sender (a bounded wait; not when
  // called by the sender itself) and frees what is still queued. Start
  // runs it again.
  void Stop();
  size_t Queued();

 private:
  static UINT __cdecl SenderProc(LPVOID self);
  void SenderLoop();

  WriteFn m_write;
  DWORD m_postLockMs;
  DWORD m_takeLockMs;
  CExecutionLock m_lock;  // the queue and the stop flag
  std::vector<uint8_t*> m_queue;
  HANDLE m_event = nullptr;  // manual reset: work or stop
  CWinThread* m_sender = nullptr;
  std::atomic<DWORD> m_senderId{0};
  std::atomic<bool> m_stopped{false};
  bool m_writing = false;  // the packet taken last may still be being written (under m_lock)
  std::atomic<bool> m_senderEnded{false};
};
