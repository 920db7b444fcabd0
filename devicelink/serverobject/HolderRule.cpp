/*
 * Gives one client at a time the holder's place: Connect takes or renews it, the holder's own
 * packets keep it alive through NotePacket, and Disconnect or another client's packet after a long
 * silence ends it. Nothing here locks, so callers must serialize their calls.
 */
#include "devicelink/serverobject/HolderRule.h"

#include <cstring>

bool CHolderRule::IsHolder(const SW_ADDR& source) const {
  return m_set && source.ipv4 == m_address.ipv4 && source.id == m_address.id;
}

bool CHolderRule::NotePacket(const SW_ADDR& source, uint32_t nowMs) {
  if (!m_set) return false;
  if (IsHolder(source)) {
    m_lastMs = nowMs;
    return true;
  }
  // The unsigned difference survives a wrap of the clock: 0x00000100 - 0xFFFFFF00 gives 512 ms. At
  // exactly 15000 ms the holder still stays.
  if (static_cast<uint32_t>(nowMs - m_lastMs) > kHolderLapseMs) Clear();
  return false;
}

bool CHolderRule::Connect(const PACKET_HEADER& header, CONNECTCLIENT_BODY& body, uint32_t nowMs) {
  if ((!m_set || IsHolder(header.src)) && body.kind == kConnectKindHolder) {
    m_set = true;
    m_address = header.src;
    // The name comes from the client: keep at most 127 characters.
    std::memset(m_name, 0, sizeof(m_name));
    std::memcpy(m_name, body.clientName, kHolderNameSize - 1);
    m_lastMs = nowMs;
    body.ipv4 = header.dst.ipv4;
    body.port = header.dst.port;
    body.accepted = 1;
    return true;
  }
  std::memset(body.clientName, 0, sizeof(body.clientName));
  if (m_set) std::memcpy(body.clientName, m_name, kHolderNameSize);
  body.accepted = 0;
  return false;
}

void CHolderRule::Disconnect(const SW_ADDR& source) {
  if (IsHolder(source)) Clear();
}

void CHolderRule::Clear() {
  m_set = false;
  m_address = {};
  std::memset(m_name, 0, sizeof(m_name));
  m_lastMs = 0;
}
