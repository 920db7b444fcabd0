/*
 * Plays the server object at the other end of a pair of pipes, with its data held in memory. A
 * reader thread takes packets from the inbound pipe and hands them to Handle, which answers
 * through the outbound handle that a CONNECTPIPE packet brings; until one is accepted, replies are
 * dropped. The configuration holder, the listeners of each port and the written blocks are kept
 * under m_lock, since other threads may ask for them or call EmitLog while the reader runs.
 */
#include "server/standin/StandInServer.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

#include "foundation/threads/HandleSlots.h"
#include "foundation/threads/ThreadStart.h"
#include "server/rules/FanOut.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/LinkIo.h"

namespace {
// The id alone is not enough: clients of two computers can have the same one.
bool SameClient(const SW_ADDR& a, const SW_ADDR& b) {
  return a.id == b.id && a.port == b.port && a.ipv4 == b.ipv4;
}
}  // namespace

CStandInServer::CStandInServer() {
  HANDLE r = nullptr, w = nullptr;
  // Without a pipe no reader is started, and the object handles no packets.
  if (CreatePipe(&r, &w, nullptr, 32768)) {
    m_inboundRead = r;
    m_inboundWrite = w;
    m_reader = StartThread(ReaderProc, this);
  }
}

CStandInServer::~CStandInServer() {
  // The reader goes first, as it may still be writing to m_outbound.
  StopPipeReaderThread(&m_inboundRead, &m_inboundWrite, &m_reader);
  CloseHandleSlot(&m_outbound, INVALID_HANDLE_VALUE);
}

void CStandInServer::GetHolder(char name[128], SW_ADDR* address) {
  // Name and address are copied under one lock, so they belong to the same holder.
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  std::memcpy(name, m_holderName, 128);
  *address = m_holder;
}

UINT __cdecl CStandInServer::ReaderProc(LPVOID self) {
  // Asks Windows for a timer resolution of 1 ms; the call must be paired with a timeEndPeriod of
  // the same value.
  timeBeginPeriod(1);
  static_cast<CStandInServer*>(self)->ReadLoop();
  timeEndPeriod(1);
  return 0;
}

void CStandInServer::ReadLoop() {
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  // MaxBodyLength gives the reader the limit for each id. The loop ends when a read fails or
  // ENDTHREAD arrives.
  while (ReadPipePacket(m_inboundRead, &h, &body, MaxBodyLength)) {
    if (h.id == PACKET_ID_ENDTHREAD) return;
    Handle(h, body);
  }
}

// The caller must hold m_lock. With no outbound pipe the packet is dropped without notice.
void CStandInServer::Write(const PACKET_HEADER& h, const void* body) {
  if (m_outbound != INVALID_HANDLE_VALUE) WritePacket(m_outbound, h, body);
}

// The header is a copy, so the caller's keeps its addresses. This takes m_lock itself; Handle
// closes its own locked blocks before calling it.
void CStandInServer::Reply(PACKET_HEADER h, const void* body, uint32_t length) {
  SW_ADDR t = h.dst;
  h.dst = h.src;
  h.src = t;
  h.length = length;
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  Write(h, body);
}

void CStandInServer::Handle(PACKET_HEADER& h, std::vector<uint8_t>& body) {
  switch (h.id) {
    case PACKET_ID_CONNECTPIPE: {
      if (body.size() != sizeof(CONNECTPIPE_BODY)) return;
      CONNECTPIPE_BODY b;
      std::memcpy(&b, body.data(), sizeof(b));
      // A handle value has meaning only in the process that owns it, so it is duplicated into this
      // one before use.
      HANDLE dup = DuplicateHandleFromProcess(b.a, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(b.b)));
      if (!IsValidHandle(dup)) dup = nullptr;
      // One outbound pipe is held at a time: a second one is refused until DISCONNECTPIPE has
      // closed the first.
      b.accepted = (dup && m_outbound == INVALID_HANDLE_VALUE) ? 1 : 0;
      PACKET_HEADER a = h;
      std::swap(a.dst, a.src);
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      // The answer goes down the new pipe even when it is refused, since m_outbound is then unset
      // or belongs to the earlier link. After that the duplicate is either kept or closed, so it
      // does not leak.
      if (dup) WritePacket(dup, a, &b);
      if (b.accepted) m_outbound = dup;
      else if (dup) CloseHandle(dup);
      return;
    }
    case PACKET_ID_DISCONNECTPIPE: {
      // The switch made its link anew: the old pipe goes, as in the server object.
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      if (m_outbound != INVALID_HANDLE_VALUE) CloseHandle(m_outbound);
      m_outbound = INVALID_HANDLE_VALUE;
      return;
    }
    case PACKET_ID_ISCONNECTED:
      Reply(h, nullptr, 0);
      return;
    case PACKET_ID_NO_DST: {
      ++m_noDst;
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      // A NO_DST has the addresses exchanged, so its source is the client that could not be
      // reached. It leaves the list of every port and loses the configuration if it held it.
      for (auto& [com, list] : m_listeners)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const SW_ADDR& a) { return SameClient(a, h.src); }),
                   list.end());
      if (SameClient(m_holder, h.src)) {
        m_holder = SW_ADDR{};
        m_holderName[0] = 0;
      }
      return;
    }
    case PACKET_ID_CONNECTCLIENT: {
      if (body.size() != sizeof(CONNECTCLIENT_BODY)) return;
      CONNECTCLIENT_BODY b;
      std::memcpy(&b, body.data(), sizeof(b));
      {
        CLockedCode guard(&m_lock, CExecutionLock::kForever);
        bool none = m_holder.id == 0 && m_holder.ipv4 == 0;
        // A claim succeeds with kind 2 when nobody holds the configuration or the holder claims
        // again. Otherwise the answer carries the stored holder name, so the client can tell who
        // has it.
        if ((none || SameClient(m_holder, h.src)) && b.kind == 2) {
          m_holder = h.src;
          // Copies 127 of the 128 bytes and ends the name itself, as the sender's text may lack
          // its 0.
          std::memcpy(m_holderName, b.clientName, 127);
          m_holderName[127] = 0;
          b.ipv4 = h.dst.ipv4;
          b.port = h.dst.port;
          b.accepted = 1;
        } else {
          std::memcpy(b.clientName, m_holderName, sizeof(b.clientName));
          b.accepted = 0;
        }
      }
      Reply(h, &b, sizeof(b));
      return;
    }
    case PACKET_ID_DISCONNECTCLIENT: {
      CLockedCode guard(&m_lock, CExecutionLock::kForever);
      // Only the holder can release the configuration; a request from anyone else changes nothing,
      // and neither case is answered.
      if (SameClient(m_holder, h.src)) {
        m_holder = SW_ADDR{};
        m_holderName[0] = 0;
      }
      return;
    }
    default:
      break;
  }
  // Port and file commands start with a u32 code. Shorter bodies, and below those of the wrong
  // size for their code, are dropped without an answer.
  if (body.size() < 8) return;
  uint32_t code;
  std::memcpy(&code, body.data(), 4);
  if (h.id == PACKET_ID_FILE) {
    if (code == RMTE_CMD_GET_COMS && body.size() == sizeof(RMTE_GET_COMS)) {
      RMTE_GET_COMS* c = reinterpret_cast<RMTE_GET_COMS*>(body.data());
      std::memset(c->flags, 0, sizeof(c->flags));
      c->flags[0] = 3;
      // Ports 1 to 4 are reported as existing RS-232 ports; the memset has left the others at 0.
      for (int n = 1; n <= 4; ++n) c->flags[n] = kComFlagRs232 | kComFlagExists;
      Reply(h, body.data(), static_cast<uint32_t>(body.size()));
    }
    return;
  }
  if (!IsComPacketId(h.id)) return;
  uint16_t com = static_cast<uint16_t>(h.id - PACKET_ID_COM);
  switch (code) {
    case RMTE_CMD_READZ4BLOCK:
    case RMTE_CMD_READZ4BLOCK1:
    case RMTE_CMD_WRITEZ4BLOCK:
    case RMTE_CMD_WRITEZ4BLOCK1: {
      if (body.size() != sizeof(RMTE_Z4BLOCK)) return;
      RMTE_Z4BLOCK* b = reinterpret_cast<RMTE_Z4BLOCK*>(body.data());
      // The port goes into the upper 16 bits, so equal block numbers on two ports stay apart: port
      // 2, block 5 gives 0x00020005.
      uint32_t key = (static_cast<uint32_t>(com) << 16) | b->addr.block;
      bool write = code == RMTE_CMD_WRITEZ4BLOCK || code == RMTE_CMD_WRITEZ4BLOCK1;
      {
        CLockedCode guard(&m_lock, CExecutionLock::kForever);
        auto it = m_blocks.find(key);
        if (write) {
          std::array<uint8_t, 256>& slot = m_blocks[key];
          std::memcpy(slot.data(), b->block, 256);
        } else if (it != m_blocks.end()) {
          std::memcpy(b->block, it->second.data(), 256);
        } else {
          // A block never written reads as a pattern that depends on its number: byte i is block +
          // i, cut to 8 bits. For block 250, byte 0 is 250 and byte 6 is 0.
          for (int i = 0; i < 256; ++i) b->block[i] = static_cast<uint8_t>(b->addr.block + i);
        }
      }
      b->result = 1;
      b->error = 0;
      Reply(h, body.data(), static_cast<uint32_t>(body.size()));
      return;
    }
    case RMTE_CMD_ADDPRO2LOG:
    case RMTE_CMD_REMOVEPRO2LOG: {
      if (body.size() != sizeof(RMTE_PRO2LOG)) return;
      RMTE_PRO2LOG* b = reinterpret_cast<RMTE_PRO2LOG*>(body.data());
      {
        CLockedCode guard(&m_lock, CExecutionLock::kForever);
        std::vector<SW_ADDR>& list = m_listeners[com];
        auto it = std::find_if(list.begin(), list.end(), [&](const SW_ADDR& a) { return SameClient(a, h.src); });
        // Adding twice succeeds but keeps one entry, so a client gets each message once. Removing
        // a client that is not listed gives result 0.
        if (code == RMTE_CMD_ADDPRO2LOG) {
          if (it == list.end()) {
            // Kept sorted by IPv4 like the port workers keep theirs.
            auto at = std::find_if(list.begin(), list.end(), [&](const SW_ADDR& a) { return a.ipv4 > h.src.ipv4; });
            // Goes behind the entries with the same address, so the clients of one computer stay
            // together and SplitFanOut can make a single fan-out for them.
            list.insert(at, h.src);
          }
          b->result = 1;
        } else {
          b->result = it != list.end() ? 1 : 0;
          if (it != list.end()) list.erase(it);
        }
        b->error = 0;
      }
      Reply(h, body.data(), static_cast<uint32_t>(body.size()));
      return;
    }
    default:
      return;
  }
}

// Sends one packet naming all listeners of the port and returns how many it names, which says
// nothing about delivery: the count is the same when no outbound pipe is open. The lock is held
// throughout, so the list that is sent and the count agree.
size_t CStandInServer::EmitLog(uint16_t com, const std::vector<uint8_t>& message) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  auto it = m_listeners.find(com);
  if (it == m_listeners.end() || it->second.empty()) return 0;
  std::vector<uint8_t> body = BuildFanOutBody(com, it->second, message.data(),
                                              static_cast<uint32_t>(message.size()));
  PACKET_HEADER h{};
  h.id = PACKET_ID_PRO2LOG;
  h.dst = SW_ADDR{kEndpointLocalServer, 0, 0};
  h.src = SW_ADDR{kEndpointRemoteServer, 0, 0};
  h.length = static_cast<uint32_t>(body.size());
  Write(h, body.data());
  return it->second.size();
}

size_t CStandInServer::ListenerCount(uint16_t com) { return Listeners(com).size(); }

// Returns a copy that the caller can read without the lock. Using find instead of the index
// operator keeps a mere question from creating an empty list.
std::vector<SW_ADDR> CStandInServer::Listeners(uint16_t com) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  auto it = m_listeners.find(com);
  return it == m_listeners.end() ? std::vector<SW_ADDR>() : it->second;
}
