/*
 * Runs one port's commands, or the file commands, in order of arrival on a thread of its own. Post
 * queues a packet, the queue writes it into the worker's pipe, and the handler reads it back,
 * executes it and turns the body in place into the reply that goes out through the owner. The
 * listener list is shared with the delivery thread and guarded by m_lock, which must not be held
 * while logging is stopped. A worker is deleted by the owner or, after a pipe failure, by its own
 * handler, and RemoveWorker decides which.
 */
#include "devicelink/serverobject/WorkerObj.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

#include "devicelink/protocol/Pro2Messages.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/serverobject/ServerPackets.h"
#include "devicelink/serverobject/SpeakerTone.h"
#include "devicelink/serverobject/Z4ToolServer.h"
#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"

namespace {

// The largest body a worker is handed (a block command).
constexpr uint32_t kMaxWorkerBody = sizeof(RMTE_Z4BLOCK);

// As many listeners as one fan-out packet can name next to the longest message.
constexpr size_t kMaxListeners =
    (kMaxPacketBody - sizeof(PRO2LOG_FANOUT) - kPro2MsgPartLength) / sizeof(SW_ADDR);

uint64_t NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return u.QuadPart;
}

template <typename T>
T* BodyAs(uint8_t* body) {
  return reinterpret_cast<T*>(body);
}

}  // namespace

// The packet id selects the role: 0x0203 makes the worker COM 3, while PACKET_ID_FILE gives COM
// number 0. When the pipe, queue or thread fails, IsRunning stays FALSE and the owner deletes the
// worker instead of registering it.
CWorkerObj::CWorkerObj(uint16_t packetId, CZ4ToolServer* owner)
    : Z4_COM(packetId == PACKET_ID_FILE ? 0u : unsigned(packetId - PACKET_ID_COM)),
      m_packetId(packetId),
      m_owner(owner) {
  if (!CreatePipe(&m_pipeRead, &m_pipeWrite, nullptr, CZ4ToolServer::kPipeBufferSize)) {
    m_pipeRead = m_pipeWrite = INVALID_HANDLE_VALUE;
    return;
  }
  if (m_sendQueue.Start()) m_handler = StartThread(ThreadProc, this);
}

// The order matters: the flag makes the handler skip waiting commands, the queue stops before the
// pipe it writes to is closed, and the handler ends before the port is closed. Listeners still in
// the list come off the owner's total, so 3 left over subtract 3.
CWorkerObj::~CWorkerObj() {
  m_ending = true;
  m_sendQueue.Stop();  // what is still queued goes with it
  StopPipeReaderThread(&m_pipeRead, &m_pipeWrite, &m_handler);
  // Before the members go: the delivery thread calls back into this object.
  StopPro2Log();
  if (!m_listeners.empty()) m_owner->AddListenerCount(-LONG(m_listeners.size()));
  m_listeners.clear();
  Close(TRUE, TRUE);
}

BOOL CWorkerObj::Post(const PACKET_HEADER& header, const void* body) {
  if (m_ending) return FALSE;
  return m_sendQueue.Post(header, body);
}

bool CWorkerObj::WriteQueued(uint8_t* packet) {
  if (IsValidHandle(m_pipeWrite)) WriteHeapPacket(m_pipeWrite, packet);
  return true;
}

UINT __cdecl CWorkerObj::ThreadProc(LPVOID raw) {
  CWorkerObj* self = static_cast<CWorkerObj*>(raw);
  timeBeginPeriod(1);
  BOOL ended = self->m_packetId == PACKET_ID_FILE ? self->FileHandler() : self->ComHandler();
  timeEndPeriod(1);
  if (!ended) self->ReleaseAfterPipeFailure();
  return 0;
}

// Runs on the handler thread itself. Taking m_handler out of the object keeps the destructor from
// waiting for the very thread that runs it. The object may be gone when this returns, so
// ThreadProc must not touch it afterwards.
void CWorkerObj::ReleaseAfterPipeFailure() {
  // When the owner is deleting this worker already, it waits for this thread.
  if (!m_owner->RemoveWorker(this)) return;
  // This thread cannot wait for itself: give up its thread object first.
  CWinThread* me = static_cast<CWinThread*>(
      InterlockedExchangePointer(reinterpret_cast<void**>(&m_handler), nullptr));
  delete me;
  delete this;
}

BOOL CWorkerObj::ComHandler() {
  CPacketReader reader(kMaxWorkerBody);
  for (;;) {
    Z4Packet p;
    if (!ReadPipePacket(m_pipeRead, reader, p)) {
      Close(TRUE, TRUE);
      return FALSE;
    }
    if (p.header.id == PACKET_ID_ENDTHREAD) {
      Close(TRUE, TRUE);
      return TRUE;
    }
    // While the worker is ending, commands left in the pipe are read and dropped, so the loop
    // reaches the end packet without waiting for the device.
    if (m_ending) continue;
    // Takes the packet's source off the listener list as a remove command would, but sends no
    // reply.
    if (p.header.id == PACKET_ID_NO_DST) {
      RemovePro2LogListener(p.header.src);
      continue;
    }
    if (p.header.id != m_packetId) continue;
    ExecutePortCommand(p.header, p.body.data(), p.body.size());
  }
}

BOOL CWorkerObj::FileHandler() {
  CPacketReader reader(kMaxWorkerBody);
  for (;;) {
    Z4Packet p;
    if (!ReadPipePacket(m_pipeRead, reader, p)) return FALSE;
    if (p.header.id == PACKET_ID_ENDTHREAD) return TRUE;
    if (m_ending || p.header.id != PACKET_ID_FILE) continue;
    ExecuteFileCommand(p.header, p.body.data(), p.body.size());
  }
}

void CWorkerObj::ExecutePortCommand(const PACKET_HEADER& header, uint8_t* body, size_t length) {
  if (!ServerPacketAcceptable(header.id, body, length)) return;
  const uint32_t code = CommandCode(body, length);
  // The holder is looked up when the command runs, not when it was queued: a write that waited
  // while the holder changed is refused.
  const bool holder = m_owner->IsHolder(header.src);
  PACKET_HEADER reply = header;
  reply.length = static_cast<uint32_t>(length);
  switch (code) {
    case RMTE_CMD_GETZ4STATE: {
      auto* b = BodyAs<RMTE_GETZ4STATE>(body);
      b->result = GetState(b->addr, b->state) ? 1 : 0;
      b->error = GetError();
      break;
    }
    case RMTE_CMD_READZ4BLOCK:
    case RMTE_CMD_READZ4BLOCK1: {
      auto* b = BodyAs<RMTE_Z4BLOCK>(body);
      BOOL ok = TRUE;
      if (code == RMTE_CMD_READZ4BLOCK1) ok = SelectGroup(b->addr);
      if (ok) ok = ReadBlock(b->addr, b->block, FALSE);
      b->result = ok ? 1 : 0;
      b->error = GetError();
      break;
    }
    case RMTE_CMD_WRITEZ4BLOCK:
    case RMTE_CMD_WRITEZ4BLOCK1: {
      auto* b = BodyAs<RMTE_Z4BLOCK>(body);
      if (!holder) {
        b->result = 0;
        b->error = Z4_ERR_DISCONNECTED;
        break;
      }
      BOOL ok = TRUE;
      if (code == RMTE_CMD_WRITEZ4BLOCK1) ok = SelectGroup(b->addr);
      if (ok) ok = WriteBlock(b->addr, b->block, FALSE);
      b->result = ok ? 1 : 0;
      b->error = GetError();
      break;
    }
    case RMTE_CMD_INIT_COM: {
      auto* b = BodyAs<RMTE_INIT_COM>(body);
      // This value stays in the reply when the sender is not the holder or no port type is found.
      b->handle = 0xFFFFFFFF;
      if (!holder) {
        b->portType = 0;
        b->error = Z4_ERR_DISCONNECTED;
        break;
      }
      b->portType = DetectPortType(b->portMode);
      b->error = GetError();
      // The handle is the COM number and must be copied before com is overwritten: a successful
      // request for COM 3 returns handle 3 and com 255.
      if (b->portType) b->handle = b->com;
      b->com = 255;  // this server takes the second block forms
      break;
    }
    case RMTE_CMD_CLOSE_COM: {
      auto* b = BodyAs<RMTE_CLOSE_COM>(body);
      if (!holder) {
        b->error = Z4_ERR_DISCONNECTED;
        break;
      }
      Close(FALSE, FALSE);  // a port in logging mode stays open for its listeners
      b->error = GetError();
      break;
    }
    case RMTE_CMD_ADDPRO2LOG: {
      auto* b = BodyAs<RMTE_PRO2LOG>(body);
      BOOL taken = AddPro2LogListener(header.src);
      b->result = taken ? 1 : 0;
      b->error = GetError();
      // Posted before the device name, so that the answer to the request is queued first; the
      // return below keeps the common PostReply from sending it twice.
      m_owner->PostReply(reply, body);
      if (taken) SendDeviceName(header);
      return;
    }
    case RMTE_CMD_REMOVEPRO2LOG: {
      auto* b = BodyAs<RMTE_PRO2LOG>(body);
      b->result = RemovePro2LogListener(header.src) ? 1 : 0;
      b->error = GetError();
      break;
    }
    case RMTE_CMD_PRO2LOGENABLED: {
      auto* b = BodyAs<RMTE_PRO2LOGENABLED>(body);
      b->logging = InLoggingMode() ? 1 : 0;
      b->error = GetError();
      break;
    }
    case RMTE_CMD_IS_PRO2LOGABLE: {
      auto* b = BodyAs<RMTE_IS_PRO2LOGABLE>(body);
      std::memset(b->name, 0, sizeof(b->name));
      char name[31];
      b->result = IsPro2Logable(name) ? 1 : 0;
      // Copied only on success, because the local buffer is not initialised; otherwise the field
      // keeps the zeros set above.
      if (b->result) std::memcpy(b->name, name, sizeof(name));
      break;
    }
    default:
      return;  // unknown codes get no reply
  }
  m_owner->PostReply(reply, body);
}

void CWorkerObj::ExecuteFileCommand(const PACKET_HEADER& header, uint8_t* body, size_t length) {
  if (!ServerPacketAcceptable(header.id, body, length)) return;
  PACKET_HEADER reply = header;
  reply.length = static_cast<uint32_t>(length);
  switch (CommandCode(body, length)) {
    case RMTE_CMD_GET_COMS:
      m_owner->GetComFlags(BodyAs<RMTE_GET_COMS>(body)->flags);
      break;
    case RMTE_CMD_BEEP:
      Tones();
      break;
    default:
      return;  // the reserved file commands get no reply
  }
  m_owner->PostReply(reply, body);
}

// Four tones of 100 ms and three gaps of 55 ms hold the file worker for about 565 ms, and the
// reply follows only then.
void CWorkerObj::Tones() {
  const DWORD tones[] = {880, 1760, 1760, 880};
  for (int i = 0; i < 4; ++i) {
    PlayTone(tones[i], 100);
    if (i < 3) Sleep(55);
  }
}

BOOL CWorkerObj::InLoggingMode() const { return IsLoggingMode(); }

// Runs on the handler thread (commands and NO_DST arrive there), so adding
// and removing never overlap. The start runs under the worker lock, so that
// the first message finds the new listener already in the list.
BOOL CWorkerObj::AddPro2LogListener(const SW_ADDR& address) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_ending) return FALSE;
  if (!IsLoggingMode()) {
    // A failed start may leave a port open that was closed before. It is closed again only in that
    // case, so that a port already in use stays open.
    const BOOL wasOpen = IsOpen();
    if (!StartPro2Log(this)) {
      if (!wasOpen) Close(FALSE, TRUE);
      return FALSE;
    }
  }
  // Finds the first entry that is not before the new one: with A and C listed, B goes in front of
  // C. An equal entry found there counts as success, without a second insert or a change of the
  // owner's total.
  auto at = std::find_if(m_listeners.begin(), m_listeners.end(),
                         [&](const SW_ADDR& l) { return !ListenerBefore(l, address); });
  if (at != m_listeners.end() && SameListener(*at, address)) return TRUE;
  if (m_listeners.size() >= kMaxListeners) return FALSE;
  m_listeners.insert(at, address);
  m_owner->AddListenerCount(1);
  return TRUE;
}

BOOL CWorkerObj::RemovePro2LogListener(const SW_ADDR& address) {
  BOOL found = FALSE, stop = FALSE;
  {
    CLockedCode guard(&m_lock, CExecutionLock::kForever);
    auto at = std::find_if(m_listeners.begin(), m_listeners.end(),
                           [&](const SW_ADDR& l) { return SameListener(l, address); });
    found = at != m_listeners.end();
    if (found) {
      m_listeners.erase(at);
      m_owner->AddListenerCount(-1);
    }
    // Also true when the address was not found but the list is empty, so a port left logging
    // without listeners is stopped too.
    stop = m_listeners.empty() && IsLoggingMode();
  }
  // Outside the lock: the stop waits for the delivery thread, which may be
  // waiting for the lock in SendPro2LogMessage.
  if (stop) StopPro2Log();
  return found;
}

size_t CWorkerObj::ListenerCount() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  return m_listeners.size();
}

std::vector<SW_ADDR> CWorkerObj::Listeners() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  return m_listeners;
}

// The body is front, listeners, message: with 2 listeners the message starts at sizeof(front) + 2
// * sizeof(SW_ADDR), and the counts in front let the receiver find it. The lock keeps the list
// from changing between sizing and copying.
BOOL CWorkerObj::SendPro2LogMessage(const uint8_t* message, size_t length) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_ending || m_listeners.empty() || !message) return FALSE;
  size_t total = FanOutBodyLength(uint32_t(m_listeners.size()), uint32_t(length));
  if (total > kMaxPacketBody) return FALSE;
  std::vector<uint8_t> body(total);
  PRO2LOG_FANOUT front;
  front.com = static_cast<uint16_t>(GetComNumber());
  front.listenerCount = static_cast<uint32_t>(m_listeners.size());
  front.messageLength = static_cast<uint32_t>(length);
  std::memcpy(body.data(), &front, sizeof(front));
  std::memcpy(body.data() + sizeof(front), m_listeners.data(), m_listeners.size() * sizeof(SW_ADDR));
  std::memcpy(body.data() + sizeof(front) + m_listeners.size() * sizeof(SW_ADDR), message, length);
  PACKET_HEADER h = {};
  h.id = PACKET_ID_PRO2LOG;
  h.dst = {kEndpointLocalServer, 0, 0};
  h.src = {kEndpointRemoteServer, 0, 0};
  h.length = static_cast<uint32_t>(total);
  return m_owner->Post(h, body.data());
}

// Goes to the listener as the reply did, so that it finds the same source.
void CWorkerObj::SendDeviceName(const PACKET_HEADER& request) {
  Pro2Message m = MakeNameMessage(Image(), GetMachineNumber(), NowFileTime());
  PACKET_HEADER h = {};
  // Here the COM number travels in the packet id, while the fan-out carries it in the body: COM 3
  // uses PACKET_ID_PRO2LOG + 3.
  h.id = static_cast<uint16_t>(PACKET_ID_PRO2LOG + GetComNumber());
  h.dst = request.src;
  h.src = request.dst;
  h.length = static_cast<uint32_t>(m.size());
  m_owner->Post(h, m.data());
}
