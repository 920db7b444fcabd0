#include "server/rules/LinkGrants.h"

#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

namespace {

// A client that keeps asking a server that never answers must not wrap the count.
constexpr uint32_t kMaxWaiting = 1u << 20;

// Packets that no server answers.
bool GetsNoAnswer(uint16_t id) {
  return id == PACKET_ID_NO_DST || id == PACKET_ID_ISCONNECTED || id == PACKET_ID_DISCONNECTCLIENT;
}

unsigned PortOfCommand(uint16_t id) {
  return id > PACKET_ID_COM && id <= 0x02FF ? id - PACKET_ID_COM : 0;
}

}  // namespace

void CLinkGrants::NoteRequest(uint64_t server, const PACKET_HEADER& h, const uint8_t* body, size_t length) {
  const uint16_t id = h.id, client = h.src.id;  // out of the packed header
  if (GetsNoAnswer(id)) return;
  std::lock_guard<std::mutex> hold(m_lock);
  Entry& e = m_entries[Key{server, client}];
  uint32_t& waiting = e.waiting[id];
  if (waiting < kMaxWaiting) ++waiting;
  const unsigned com = PortOfCommand(id);
  if (!com || !body || length < 4) return;
  uint32_t code;
  std::memcpy(&code, body, sizeof(code));
  if (code == RMTE_CMD_ADDPRO2LOG) e.ports.insert(com);
  if (code == RMTE_CMD_REMOVEPRO2LOG) e.ports.erase(com);
}

bool CLinkGrants::TakeAnswer(uint64_t server, uint16_t client, uint16_t id) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto at = m_entries.find(Key{server, client});
  if (at == m_entries.end()) return false;
  auto& waiting = at->second.waiting;
  auto request = id == PACKET_ID_NO_DST ? waiting.begin() : waiting.find(id);
  if (request == waiting.end()) return false;
  if (--request->second == 0) waiting.erase(request);
  EraseIfEmpty(at);
  return true;
}

bool CLinkGrants::IsListener(uint64_t server, uint16_t client, unsigned com) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto at = m_entries.find(Key{server, client});
  return at != m_entries.end() && at->second.ports.count(com) != 0;
}

void CLinkGrants::ClientGone(uint16_t client) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto at = m_entries.begin(); at != m_entries.end();) {
    if (at->first.second == client)
      at = m_entries.erase(at);
    else
      ++at;
  }
}

size_t CLinkGrants::EntryCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_entries.size();
}

void CLinkGrants::EraseIfEmpty(std::map<Key, Entry>::iterator at) {
  if (at->second.waiting.empty() && at->second.ports.empty()) m_entries.erase(at);
}
