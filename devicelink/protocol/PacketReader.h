#pragma once
// Finds packets in a byte stream (pipe, TCP). A header counts only when its
// checksum matches and its body length is one the protocol can carry; else
// the window slides on by one byte, so the reader falls back into step after
// stray or lost bytes. Plain code: the caller reads, this only decides.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/Packet.h"

struct Z4Packet {
  PACKET_HEADER header;
  std::vector<uint8_t> body;
};

class CPacketReader {
 public:
  // The largest body a packet of this id may carry.
  using BodyLimit = uint32_t (*)(uint16_t id);

  explicit CPacketReader(uint32_t maxBody);
  explicit CPacketReader(BodyLimit limit);
  CPacketReader();

  // Takes received bytes; complete packets are appended to out. Returns the
  // number of packets completed.
  size_t Feed(const void* data, size_t count, std::vector<Z4Packet>& out);

  // How many bytes the reader can use next without reading past the current
  // packet (at least 1): a pipe reader reads this many.
  size_t BytesWanted() const;

  // Bytes dropped while searching for a header, and headers refused for an
  // oversized body (diagnostics).
  uint64_t DroppedBytes() const { return m_dropped; }
  uint64_t RefusedHeaders() const { return m_refused; }
  bool InBody() const { return m_inBody; }

 private:
  void TryHeader();

  uint32_t m_maxBody;
  BodyLimit m_limit = nullptr;  // when set, in place of m_maxBody
  uint8_t m_window[sizeof(PACKET_HEADER)];
  size_t m_have = 0;
  bool m_inBody = false;
  Z4Packet m_current;
  size_t m_bodyHave = 0;
  uint64_t m_dropped = 0;
  uint64_t m_refused = 0;
};
