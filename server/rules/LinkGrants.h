#pragma once
// What a server that this switch linked to may deliver to the local clients:
// one answer for each request a client sent it, and the log messages of the
// ports a client asked it for. Everything else it names a client for stays
// out. The requests are kept with the link that carried them, so that those
// still waiting when a link ends, or that its link gives up, are answered
// as failed. Plain code: no Windows header; safe for several threads.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "devicelink/protocol/Packet.h"

// Requests kept per client and server: a client process has 256 reply
// slots; the oldest beyond this are forgotten (their answers no longer pass).
constexpr size_t kMaxWaitingRequests = 1024;

// A local client's request that waits for its answer.
struct WaitingRequest {
  uint16_t client = 0;
  uint16_t id = 0;
  uint32_t sequence = 0;
  uint32_t link = 0;  // the serial of the link that carries it
};

class CLinkGrants {
 public:
  // A packet that the local client `h.src.id` sent to the server `server`
  // (a link key) on the link with that serial.
  void NoteRequest(uint64_t server, uint32_t link, const PACKET_HEADER& h, const uint8_t* body,
                   size_t length);
  // An answer from that server for a local client: true, and counted, when
  // the client has a request of that id waiting there (the one of that
  // sequence number first; NO_DST answers any).
  bool TakeAnswer(uint64_t server, uint16_t client, uint16_t id, uint32_t sequence);
  // The client's request of that sequence number, taken out (its link gave
  // it up); false when none waits.
  bool TakeRequest(uint64_t server, uint16_t client, uint32_t sequence, WaitingRequest* taken);
  // Every request still waiting on that link of that server, taken out (the
  // link ended).
  std::vector<WaitingRequest> TakeWaiting(uint64_t server, uint32_t link);
  // Whether the client asked that server for the log of that port.
  bool IsListener(uint64_t server, uint16_t client, unsigned com);
  // A local client's link ended: what it asked for ends with it.
  void ClientGone(uint16_t client);
  // How many (server, client) pairs hold something (tests).
  size_t EntryCount();

 private:
  struct Entry {
    std::deque<WaitingRequest> waiting;  // oldest first
    std::set<unsigned> ports;            // log registrations
  };
  using Key = std::pair<uint64_t, uint16_t>;
  void EraseIfEmpty(std::map<Key, Entry>::iterator at);

  std::mutex m_lock;
  std::map<Key, Entry> m_entries;
};

// The answer that tells a waiting client its request failed: the request's
// header with the addresses exchanged and no body. The program's client
// takes a reply of another length than it expects as failed, as a time-out,
// and unlike NO_DST keeps the server among those whose ports it holds: the
// next request may reach it on a new link.
PACKET_HEADER FailedAnswer(const WaitingRequest& request, const SW_ADDR& server);
