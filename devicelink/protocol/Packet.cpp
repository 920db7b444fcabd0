/*
 * Seals and checks packet headers, picks the packet id for a command, numbers requests, builds
 * replies and reads texts out of bodies. The checksum covers the header's other fields, so Seal
 * has to come after the last field change, as in ReplyHeader.
 */
#include "devicelink/protocol/Packet.h"

#include <atomic>
#include <cstring>
#include <cwchar>

void PACKET_HEADER::Seal() { checksum = PacketChecksum(this, sizeof(*this), 2); }

bool PACKET_HEADER::Checks() const { return checksum == PacketChecksum(this, sizeof(*this), 2); }

uint16_t PacketIdForCommand(const void* body, size_t length) {
  if (!body || length < 4) return 0;
  uint32_t code;
  std::memcpy(&code, body, 4);
  if (!(code & 0x1000)) return PACKET_ID_FILE;
  if (length < 8) return 0;
  uint32_t com;
  std::memcpy(&com, static_cast<const uint8_t*>(body) + 4, 4);
  if (com < 1 || com > 99) return 0;
  return static_cast<uint16_t>(PACKET_ID_COM | com);
}

uint32_t SequenceAfter(uint32_t n) {
  uint32_t next = n + 1;
  return (next >= 0xFFFFFFF0u || next == 0) ? 1 : next;
}

uint32_t NextSequenceNumber() {
  static std::atomic<uint32_t> last{0};
  uint32_t cur = last.load();
  uint32_t next;
  // A failed exchange reloads cur with the value another thread stored, so next is worked out
  // again and two callers cannot take the same number before the count wraps.
  do {
    next = SequenceAfter(cur);
  } while (!last.compare_exchange_weak(cur, next));
  return next;
}

std::wstring GetClientPipeName(uint32_t n, const std::wstring& serverPipe) {
  wchar_t digits[16];
  std::swprintf(digits, 16, L"%08X", n);
  return serverPipe + digits;
}

PACKET_HEADER ReplyHeader(const PACKET_HEADER& request, uint32_t bodyLength) {
  PACKET_HEADER reply = request;
  reply.dst = request.src;
  reply.src = request.dst;
  reply.length = bodyLength;
  reply.Seal();
  return reply;
}

std::u16string ReadPacketText(const std::vector<uint8_t>& body, size_t at, size_t* next) {
  std::u16string text;
  size_t i = at;
  // Five bytes without a NUL, read from 0, give two characters: the loop stops at 4 and next
  // becomes 5.
  for (; i + 2 <= body.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(body[i] | (body[i + 1] << 8));
    if (c == 0) {
      i += 2;
      if (next) *next = i;
      return text;
    }
    text.push_back(c);
  }
  if (next) *next = body.size();
  return text;
}
