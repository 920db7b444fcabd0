#pragma once
// What a server that this switch linked to may deliver to the local clients:
// one answer for each request a client sent it, and the log messages of the
// ports a client asked it for. Everything else it names a client for stays
// out. Plain code: no Windows header; safe for several threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "devicelink/protocol/Packet.h"

class CLinkGrants {
 public:
  // A packet that the local client `h.src.id` sent to the server `server`
  // (a link key).
  void NoteRequest(uint64_t server, const PACKET_HEADER& h, const uint8_t* body, size_t length);
  // An answer from that server for a local client: true, and counted, when
  // the client has a request of that id waiting there (NO_DST answers any).
  bool TakeAnswer(uint64_t server, uint16_t client, uint16_t id);
  // Whether the client asked that server for the log of that port.
  bool IsListener(uint64_t server, uint16_t client, unsigned com);
  // A local client's link ended: what it asked for ends with it.
  void ClientGone(uint16_t client);
  // How many (server, client) pairs hold something (tests).
  size_t EntryCount();

 private:
  struct Entry {
    std::map<uint16_t, uint32_t> waiting;  // packet id -> requests without answer
    std::set<unsigned> ports;              // log registrations
  };
  using Key = std::pair<uint64_t, uint16_t>;
  void EraseIfEmpty(std::map<Key, Entry>::iterator at);

  std::mutex m_lock;
  std::map<Key, Entry> m_entries;
};
