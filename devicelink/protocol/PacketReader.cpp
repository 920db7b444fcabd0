/*
 * Turns a byte stream cut at arbitrary points into whole packets. Feed fills a header-sized window
 * byte by byte until TryHeader accepts it, then copies the body in bulk and appends the packet.
 * Partial data stays in the object between calls, so each stream needs its own reader.
 */
#include "devicelink/protocol/PacketReader.h"

#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

CPacketReader::CPacketReader(uint32_t maxBody) : m_maxBody(maxBody) {}
CPacketReader::CPacketReader() : CPacketReader(kMaxPacketBody) {}
CPacketReader::CPacketReader(BodyLimit limit) : m_maxBody(kMaxPacketBody), m_limit(limit) {}

size_t CPacketReader::BytesWanted() const {
  if (m_inBody) return m_current.body.size() - m_bodyHave;
  return sizeof(PACKET_HEADER) - m_have;
}

// With a full window: take it as a header, or drop the first byte.
void CPacketReader::TryHeader() {
  PACKET_HEADER h;
  std::memcpy(&h, m_window, sizeof(h));
  if (h.Checks()) {
    if (h.length <= (m_limit ? m_limit(h.id) : m_maxBody)) {
      m_current.header = h;
      m_current.body.assign(h.length, 0);
      m_bodyHave = 0;
      m_inBody = true;
      m_have = 0;
      return;
    }
    ++m_refused;
  }
  // Only one byte goes, since a real header may begin inside the rejected 27; the 26 kept need
  // just one more for the next try.
  std::memmove(m_window, m_window + 1, sizeof(m_window) - 1);
  m_have = sizeof(m_window) - 1;
  ++m_dropped;
}

size_t CPacketReader::Feed(const void* data, size_t count, std::vector<Z4Packet>& out) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  // A header with length 0 has no body bytes to wait for; the second condition completes that
  // packet in this call even when count has reached 0.
  while (count > 0 || (m_inBody && m_bodyHave == m_current.body.size())) {
    if (m_inBody) {
      size_t take = m_current.body.size() - m_bodyHave;
      if (take > count) take = count;
      if (take) std::memcpy(m_current.body.data() + m_bodyHave, p, take);
      m_bodyHave += take;
      p += take;
      count -= take;
      if (m_bodyHave == m_current.body.size()) {
        out.push_back(std::move(m_current));
        m_current = Z4Packet();
        m_inBody = false;
        ++done;
      }
      continue;
    }
    m_window[m_have++] = *p++;
    --count;
    if (m_have == sizeof(m_window)) TryHeader();
  }
  return done;
}
