/*
 * Takes packets from an inbound pipe, checks and dispatches them on one reader thread, and sends
 * answers through a queue into one outbound pipe. Control packets are handled on the reader
 * thread, while port and file packets go to workers that are created on first use and answer
 * through PostReply. Separate locks guard the inbound pipe, the holder, the outbound handle and
 * the worker registry. The registry lock must be released before a worker is deleted, since the
 * worker's thread may need that lock to finish.
 */
#include "devicelink/serverobject/Z4ToolServer.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"
#include "devicelink/serial/ComPortProbe.h"
#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/serverobject/ServerPackets.h"
#include "devicelink/serverobject/WorkerObj.h"
#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"

namespace {

// The largest body the server object takes from the switch (a block command).
constexpr uint32_t kMaxInboundBody = sizeof(RMTE_Z4BLOCK);

}  // namespace

CZ4ToolServer::CZ4ToolServer() {
  if (!CreatePipe(&m_inRead, &m_inWrite, nullptr, kPipeBufferSize)) {
    m_inRead = m_inWrite = INVALID_HANDLE_VALUE;
    return;
  }
  if (!m_sendQueue.Start()) return;
  m_reader = StartThread(ReaderProc, this);
}

CZ4ToolServer::~CZ4ToolServer() { Stop(); }

BOOL CZ4ToolServer::IsRunning() const {
  return !m_stopped && m_reader != nullptr && m_sendQueue.IsRunning();
}

// Only the first call does the work, so the destructor may follow an explicit Stop. The queue
// stops before the outbound handle it writes to is closed. Workers go last, and Post refuses their
// late replies because m_stopped is already set.
void CZ4ToolServer::Stop() {
  if (m_stopped.exchange(true)) return;
  m_sendQueue.Stop();  // what is still queued goes with it
  {
    // Wait for writers of the inbound pipe to finish before it goes away.
    CLockedCode guard(&m_inboundLock, 2000);
    StopPipeReaderThread(&m_inRead, &m_inWrite, &m_reader);
  }
  CloseOutbound();
  DestroyAllWorkers();
}

BOOL CZ4ToolServer::WriteInbound(const PACKET_HEADER& header, const void* body) {
  CLockedCode guard(&m_inboundLock, CExecutionLock::kForever);
  if (m_stopped || !IsValidHandle(m_inWrite)) return FALSE;
  return WritePacket(m_inWrite, header, body);
}

void CZ4ToolServer::GetHolder(char name[kHolderNameSize], SW_ADDR* address) const {
  CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
  if (name) std::memcpy(name, m_holder.Name(), kHolderNameSize);
  if (address) *address = m_holder.Address();
}

void CZ4ToolServer::GetHolderName(char* out, size_t size) const {
  if (!out || !size) return;
  char name[kHolderNameSize];
  GetHolder(name, nullptr);
  size_t n = strnlen(name, kHolderNameSize);
  // Cuts a long name to fit: a size of 8 leaves 7 characters and the NUL.
  if (n >= size) n = size - 1;
  std::memcpy(out, name, n);
  out[n] = 0;
}

SW_ADDR CZ4ToolServer::GetHolderAddress() const {
  SW_ADDR a;
  GetHolder(nullptr, &a);
  return a;
}

BOOL CZ4ToolServer::IsHolder(const SW_ADDR& source) const {
  CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
  return m_holder.IsHolder(source);
}

BOOL CZ4ToolServer::Post(const PACKET_HEADER& header, const void* body) {
  if (m_stopped) return FALSE;
  return m_sendQueue.Post(header, body);
}

BOOL CZ4ToolServer::PostReply(const PACKET_HEADER& header, const void* body) {
  PACKET_HEADER reply = header;
  reply.dst = header.src;
  reply.src = header.dst;
  return Post(reply, body);
}

bool CZ4ToolServer::WriteQueued(uint8_t* packet) {
  // A failed write loses the packet; the request behind it times out.
  CLockedCode guard(&m_outLock, CExecutionLock::kForever);
  if (IsValidHandle(m_outbound)) WriteHeapPacket(m_outbound, packet);
  return true;
}

UINT __cdecl CZ4ToolServer::ReaderProc(LPVOID self) {
  timeBeginPeriod(1);
  static_cast<CZ4ToolServer*>(self)->ReaderLoop();
  timeEndPeriod(1);
  return 0;
}

void CZ4ToolServer::ReaderLoop() {
  CPacketReader reader(kMaxInboundBody);
  for (;;) {
    Z4Packet p;
    if (!ReadPipePacket(m_inRead, reader, p)) break;
    if (p.header.id == PACKET_ID_ENDTHREAD) break;
    // The connect handlers copy whole structures without checking the length again, so a packet
    // must pass here first.
    if (!ServerPacketAcceptable(p.header.id, p.body.data(), p.body.size())) continue;
    Dispatch(p.header, p.body.data());
  }
  CloseOutbound();
  {
    CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
    m_holder.Clear();
  }
  DestroyAllWorkers();
}

void CZ4ToolServer::Dispatch(const PACKET_HEADER& header, uint8_t* body) {
  bool fromHolder;
  {
    CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
    // Runs before the switch, so a silent holder can lapse and be replaced by the same packet:
    // last heard at 1000, another client's CONNECTCLIENT at 16001 gives 15001 ms, the holder is
    // cleared, and a request of kind 2 is then accepted.
    fromHolder = m_holder.NotePacket(header.src, timeGetTime());
  }
  switch (header.id) {
    case PACKET_ID_NO_DST:
      // The workers need this packet to drop its source from their listener lists.
      BroadcastToWorkers(header, body);
      if (fromHolder) {
        CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
        m_holder.Clear();
      }
      break;
    case PACKET_ID_ISCONNECTED:
      PostReply(header, body);
      break;
    case PACKET_ID_CONNECTPIPE:
      OnConnectPipe(header, body);
      break;
    case PACKET_ID_DISCONNECTPIPE: {
      {
        CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
        m_holder.Clear();
      }
      CloseOutbound();
      break;
    }
    case PACKET_ID_CONNECTCLIENT:
      OnConnectClient(header, body);
      break;
    case PACKET_ID_DISCONNECTCLIENT: {
      CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
      m_holder.Disconnect(header.src);
      break;
    }
    default:
      if (header.id == PACKET_ID_FILE || (header.id >= 0x0201 && header.id <= 0x02FF))
        RouteToWorker(header, body);
      break;  // anything else is dropped
  }
}

void CZ4ToolServer::OnConnectPipe(const PACKET_HEADER& header, uint8_t* raw) {
  CONNECTPIPE_BODY body;
  std::memcpy(&body, raw, sizeof(body));
  HANDLE copy = DuplicatePeerHandle(body.a, HandleFromValue(body.b));
  // The reply carries the value of the duplicated handle in place of the peer's own.
  body.b = HandleValue(copy);
  PACKET_HEADER reply = ReplyHeader(header, sizeof(body));
  CLockedCode guard(&m_outLock, CExecutionLock::kForever);
  const bool accepted = copy != nullptr && !IsValidHandle(m_outbound);
  body.accepted = accepted ? 1 : 0;
  // Without a handle there is nobody to answer.
  if (!copy) return;
  // Written directly, because the queue writes only to m_outbound, which a refused peer's handle
  // does not become. Holding the lock also puts this answer ahead of queued packets on an accepted
  // pipe.
  WritePacket(copy, reply, &body);
  if (accepted)
    m_outbound = copy;
  else
    CloseHandle(copy);
}

void CZ4ToolServer::OnConnectClient(const PACKET_HEADER& header, uint8_t* raw) {
  CONNECTCLIENT_BODY body;
  std::memcpy(&body, raw, sizeof(body));
  {
    CLockedCode guard(&m_holderLock, CExecutionLock::kForever);
    m_holder.Connect(header, body, timeGetTime());
  }
  PostReply(header, &body);
}

void CZ4ToolServer::CloseOutbound() {
  CLockedCode guard(&m_outLock, CExecutionLock::kForever);
  CloseHandleSlot(&m_outbound, nullptr);
}

// The exclusive lock covers lookup, creation and Post, so the worker cannot be removed in between.
// A worker that failed to start is not registered, so the next packet for that id tries again.
void CZ4ToolServer::RouteToWorker(const PACKET_HEADER& header, const uint8_t* body) {
  if (header.id >= sizeof(m_workerById) / sizeof(m_workerById[0])) return;
  CExclusiveLockGuard guard(&m_registry);
  if (!guard.IsLocked() || m_stopped) return;
  CWorkerObj* worker = m_workerById[header.id];
  if (!worker) {
    worker = new CWorkerObj(header.id, this);
    if (!worker->IsRunning()) {
      guard.Unlock();
      delete worker;
      return;
    }
    m_workerById[header.id] = worker;
    m_workers.push_back(worker);
  }
  worker->Post(header, body);
}

void CZ4ToolServer::BroadcastToWorkers(const PACKET_HEADER& header, const uint8_t* body) {
  CSharedLockGuard guard(&m_registry);
  if (!guard.IsLocked()) return;
  for (CWorkerObj* w : m_workers) w->Post(header, body);
}

void CZ4ToolServer::DestroyAllWorkers() {
  CExclusiveLockGuard guard(&m_registry);
  std::memset(m_workerById, 0, sizeof(m_workerById));
  // Each worker leaves the list before the lock is released for its deletion. Its handler may be
  // waiting for this lock in RemoveWorker or GetComFlags, and deleting under the lock would then
  // block both threads. RemoveWorker no longer finds the worker and leaves the deletion to this
  // thread.
  while (!m_workers.empty()) {
    CWorkerObj* w = m_workers.back();
    m_workers.pop_back();
    guard.Unlock();
    delete w;
    guard.Lock();
  }
}

// TRUE hands the caller the sole right to delete the worker; FALSE means that another thread has
// already taken it from the list.
BOOL CZ4ToolServer::RemoveWorker(CWorkerObj* worker) {
  CExclusiveLockGuard guard(&m_registry);
  auto at = std::find(m_workers.begin(), m_workers.end(), worker);
  if (at == m_workers.end()) return FALSE;
  m_workers.erase(at);
  if (m_workerById[worker->PacketId()] == worker) m_workerById[worker->PacketId()] = nullptr;
  return TRUE;
}

void CZ4ToolServer::GetComFlags(uint8_t flags[100]) {
  ListComPorts(flags);
  // A port that a worker holds is usable whatever the probe found.
  CSharedLockGuard guard(&m_registry);
  if (!guard.IsLocked()) return;
  for (CWorkerObj* w : m_workers) {
    unsigned com = w->PacketId() - PACKET_ID_COM;
    // Worker ids go up to 0x02FF, which gives port 255, while flags holds 100 bytes; this test
    // keeps the index inside.
    if (w->PacketId() == PACKET_ID_FILE || com < 1 || com > 99) continue;
    if (!(flags[com] & kComFlagExists)) continue;
    flags[com] |= kComFlagRs232;
    // The worker's own state replaces the probe's logging bit, whether it was set or clear.
    if (w->InLoggingMode())
      flags[com] |= kComFlagLogging;
    else
      flags[com] &= ~kComFlagLogging;
  }
}
