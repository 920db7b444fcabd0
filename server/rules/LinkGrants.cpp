/*
 * Keeps, under one lock, an account of what each local client has asked of each linked server.
 * NoteRequest adds waiting requests and port registrations; TakeAnswer, TakeRequest and
 * TakeWaiting remove requests, so that one request lets one answer through. An entry lives as long
 * as it holds a request or a port. What was taken out unanswered can be turned into a reply by
 * FailedAnswer.
 */
#include "server/rules/LinkGrants.h"

#include <algorithm>
#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

namespace {

// Packets that no server answers.
bool GetsNoAnswer(uint16_t id) {
  return id == PACKET_ID_NO_DST || id == PACKET_ID_ISCONNECTED || id == PACKET_ID_DISCONNECTCLIENT;
}

unsigned PortOfCommand(uint16_t id) {
  return id > PACKET_ID_COM && id <= 0x02FF ? id - PACKET_ID_COM : 0;
}

}  // namespace

void CLinkGrants::NoteRequest(uint64_t server, uint32_t link, const PACKET_HEADER& h, const uint8_t* body,
                              size_t length) {
  const uint16_t id = h.id, client = h.src.id;  // out of the packed header
  // Noted, these would wait for a reply that does not come, and a NO_DST, which matches any id,
  // could be spent on one of them.
  if (GetsNoAnswer(id)) return;
  std::lock_guard<std::mutex> hold(m_lock);
  Entry& e = m_entries[Key{server, client}];
  if (e.waiting.size() >= kMaxWaitingRequests) e.waiting.pop_front();
  e.waiting.push_back(WaitingRequest{client, id, h.sequence, link});
  const unsigned com = PortOfCommand(id);
  if (!com || !body || length < 4) return;
  uint32_t code;
  std::memcpy(&code, body, sizeof(code));
  // The registration counts from the sending of the request, not from the server's result, so log
  // messages that arrive before the answer already pass.
  if (code == RMTE_CMD_ADDPRO2LOG) e.ports.insert(com);
  if (code == RMTE_CMD_REMOVEPRO2LOG) e.ports.erase(com);
}

bool CLinkGrants::TakeAnswer(uint64_t server, uint16_t client, uint16_t id, uint32_t sequence) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto at = m_entries.find(Key{server, client});
  if (at == m_entries.end()) return false;
  auto& waiting = at->second.waiting;
  const bool any = id == PACKET_ID_NO_DST;
  // The exact sequence number wins; failing that, the oldest request with a fitting id is taken.
  // With 7 and 9 waiting under one id, an answer numbered 9 takes the second and one numbered 8
  // takes 7.
  auto request = std::find_if(waiting.begin(), waiting.end(), [&](const WaitingRequest& w) {
    return (any || w.id == id) && w.sequence == sequence;
  });
  if (request == waiting.end())
    request = std::find_if(waiting.begin(), waiting.end(),
                           [&](const WaitingRequest& w) { return any || w.id == id; });
  if (request == waiting.end()) return false;
  waiting.erase(request);
  // May erase the entry, so neither `at` nor `waiting` may be used after it.
  EraseIfEmpty(at);
  return true;
}

bool CLinkGrants::TakeRequest(uint64_t server, uint16_t client, uint32_t sequence, WaitingRequest* taken) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto at = m_entries.find(Key{server, client});
  if (at == m_entries.end()) return false;
  auto& waiting = at->second.waiting;
  auto request = std::find_if(waiting.begin(), waiting.end(),
                              [&](const WaitingRequest& w) { return w.sequence == sequence; });
  if (request == waiting.end()) return false;
  if (taken) *taken = *request;
  waiting.erase(request);
  EraseIfEmpty(at);
  return true;
}

std::vector<WaitingRequest> CLinkGrants::TakeWaiting(uint64_t server, uint32_t link) {
  std::vector<WaitingRequest> out;
  std::lock_guard<std::mutex> hold(m_lock);
  // Keys sort by server first, so starting at client 0 meets the entries of this server in one
  // run. Port registrations stay, as they are not tied to a link.
  for (auto at = m_entries.lower_bound(Key{server, 0}); at != m_entries.end() && at->first.first == server;) {
    auto& waiting = at->second.waiting;
    for (auto w = waiting.begin(); w != waiting.end();) {
      if (w->link == link) {
        out.push_back(*w);
        w = waiting.erase(w);
      } else {
        ++w;
      }
    }
    // The successor is fetched first because EraseIfEmpty may invalidate `at`.
    auto next = std::next(at);
    EraseIfEmpty(at);
    at = next;
  }
  return out;
}

bool CLinkGrants::IsListener(uint64_t server, uint16_t client, unsigned com) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto at = m_entries.find(Key{server, client});
  return at != m_entries.end() && at->second.ports.count(com) != 0;
}

void CLinkGrants::ClientGone(uint16_t client) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The client is the second part of the key, so its entries are scattered and the whole map is
  // walked.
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

// The caller must hold m_lock.
void CLinkGrants::EraseIfEmpty(std::map<Key, Entry>::iterator at) {
  if (at->second.waiting.empty() && at->second.ports.empty()) m_entries.erase(at);
}

PACKET_HEADER FailedAnswer(const WaitingRequest& request, const SW_ADDR& server) {
  PACKET_HEADER h{};
  h.id = request.id;
  h.dst = SW_ADDR{request.client, 0, kOwnComputer};
  h.src = server;
  h.sequence = request.sequence;
  h.length = 0;
  return h;
}
