/*
 * Checks packet bodies by length before they are used, and gives log listeners one total order, so
 * that a sorted list can find duplicates.
 */
#include "devicelink/serverobject/ServerPackets.h"

#include <cstring>

uint32_t CommandCode(const uint8_t* body, size_t length) {
  if (!body || length < 4) return 0;
  uint32_t code;
  std::memcpy(&code, body, 4);
  return code;
}

static bool IsPortCommand(uint32_t code) { return (code & 0x1000) != 0; }

bool ServerPacketAcceptable(uint16_t id, const uint8_t* body, size_t length) {
  if (length && !body) return false;
  if (id == PACKET_ID_FILE || (id >= 0x0201 && id <= 0x02FF)) {
    uint32_t code = CommandCode(body, length);
    if (!code) return false;
    // Bit 0x1000 marks a port command: one sent on PACKET_ID_FILE, or a file command on a COM id,
    // is refused even when its length is right.
    if (IsPortCommand(code) != (id != PACKET_ID_FILE)) return false;
    size_t want = CommandBodyLength(code);
    // A defined length of 0 counts as an unknown code, and a body that is too long is refused like
    // one that is too short.
    return want != 0 && want == length;
  }
  switch (id) {
    case PACKET_ID_CONNECTPIPE: return length == sizeof(CONNECTPIPE_BODY);
    case PACKET_ID_CONNECTCLIENT: return length == sizeof(CONNECTCLIENT_BODY);
    default: return true;
  }
}

static uint32_t FrontWord(const SW_ADDR& a) {
  uint32_t w;
  std::memcpy(&w, &a, 4);
  return w;
}

bool ListenerBefore(const SW_ADDR& a, const SW_ADDR& b) {
  if (a.ipv4 != b.ipv4) return a.ipv4 < b.ipv4;
  return FrontWord(a) < FrontWord(b);
}

bool SameListener(const SW_ADDR& a, const SW_ADDR& b) {
  return a.ipv4 == b.ipv4 && FrontWord(a) == FrontWord(b);
}

size_t FanOutBodyLength(uint32_t listeners, uint32_t messageLength) {
  return sizeof(PRO2LOG_FANOUT) + static_cast<size_t>(listeners) * sizeof(SW_ADDR) + messageLength;
}
