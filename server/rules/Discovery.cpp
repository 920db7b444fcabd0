/*
 * Builds and parses the datagrams by which servers are found, in the current packet form and in
 * the older frame form. The current form is a sealed header followed by the info body; the older
 * one is a short query and a fixed-size answer, both ending in a checksum byte. ParseOldInfoFrame
 * converts an older answer into the same info body, so a caller can treat both kinds alike.
 */
#include "server/rules/Discovery.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kUnsequenced = 0xFF;
constexpr uint8_t kRequestBit = 0x80;
constexpr uint8_t kTypeInfo = 0x04;
constexpr size_t kOldNameOffset = 8, kOldNameSize = 30;
constexpr size_t kOldHolderOffset = 38, kOldHolderSize = 62;

// Copies up to a NUL, fromSize bytes or size - 1 bytes, whichever comes first, and always ends the
// result. The source needs no NUL of its own; size must be at least 1.
void CopyText(char* to, size_t size, const char* from, size_t fromSize) {
  size_t n = 0;
  while (n < fromSize && n + 1 < size && from[n]) ++n;
  std::memcpy(to, from, n);
  to[n] = 0;
}

bool ChecksumFits(const uint8_t* frame, size_t length) {
  return length >= 1 && frame[length - 1] == OldFrameChecksum(frame, length - 1);
}

}  // namespace

void BuildDiscoveryDatagram(uint16_t id, const uint8_t info[kServerInfoDatagramBody],
                            uint8_t out[kDiscoveryDatagramSize]) {
  PACKET_HEADER h{};
  h.id = id;
  h.length = kServerInfoDatagramBody;
  // Sealed after id and length are set, since the receiver's check is made on the finished header.
  h.Seal();
  std::memcpy(out, &h, sizeof(h));
  std::memcpy(out + sizeof(h), info, kServerInfoDatagramBody);
}

// On success info points into data rather than to a copy, so it is valid only as long as the
// caller's buffer. On FALSE neither output is written.
bool ParseDiscoveryDatagram(const uint8_t* data, size_t length, uint16_t* id, const uint8_t** info) {
  if (length != kDiscoveryDatagramSize) return false;
  PACKET_HEADER h;
  std::memcpy(&h, data, sizeof(h));
  if (!h.Checks()) return false;
  *id = h.id;
  *info = data + sizeof(h);
  return true;
}

// Sum of the bytes modulo 256, starting from 3. For the info query FF FF 80 04 this is 645, which
// leaves 0x85.
uint8_t OldFrameChecksum(const uint8_t* frame, size_t lengthWithoutChecksum) {
  uint8_t sum = 3;
  for (size_t i = 0; i < lengthWithoutChecksum; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  return sum;
}

void BuildOldInfoQuery(uint8_t out[kOldInfoQuerySize]) {
  out[0] = kUnsequenced;
  out[1] = 0xFF;
  out[2] = kRequestBit;
  out[3] = kTypeInfo;
  out[4] = OldFrameChecksum(out, 4);
}

void BuildOldInfoAnswer(uint16_t versionNumber, const char* computerName, const char* holderName,
                        uint8_t out[kOldInfoAnswerSize]) {
  std::memset(out, 0, kOldInfoAnswerSize);
  out[0] = kUnsequenced;
  out[1] = 0xFF;
  out[2] = 0x00;
  out[3] = kTypeInfo;
  out[4] = 0x01;
  out[5] = 0x13;
  out[6] = static_cast<uint8_t>(versionNumber);
  out[7] = static_cast<uint8_t>(versionNumber >> 8);
  // NUL-padded fields: the texts are cut one short so that a NUL ends them.
  CopyText(reinterpret_cast<char*>(out + kOldNameOffset), kOldNameSize, computerName ? computerName : "",
           kOldNameSize);
  CopyText(reinterpret_cast<char*>(out + kOldHolderOffset), kOldHolderSize, holderName ? holderName : "",
           kOldHolderSize);
  out[100] = 0x02;  // flags: bit 1 set, bit 0 clear
  out[101] = 0x00;
  out[102] = OldFrameChecksum(out, kOldInfoAnswerSize - 1);
}

// Tells query, answer and anything else apart by the header bytes, the exact length and the
// checksum. Both outputs may be null: broadcastReply is written only for a query, info only for an
// answer.
OldInfoFrame ParseOldInfoFrame(const uint8_t* data, size_t length, bool* broadcastReply,
                               uint8_t info[kServerInfoDatagramBody]) {
  // The length test comes first because data[3] is read in the same condition.
  if (length < 4 || data[0] != kUnsequenced || data[3] != kTypeInfo) return OldInfoFrame::kNone;
  if (data[2] == kRequestBit) {
    if (length != kOldInfoQuerySize || !ChecksumFits(data, length)) return OldInfoFrame::kNone;
    if (broadcastReply) *broadcastReply = data[1] == 0xFF;
    return OldInfoFrame::kQuery;
  }
  if (data[2] != 0x00 || length != kOldInfoAnswerSize || !ChecksumFits(data, length))
    return OldInfoFrame::kNone;
  if (info) {
    SERVER_INFO whole{};
    SERVER_INFO* out = &whole;
    unsigned v = static_cast<unsigned>(data[6] | (data[7] << 8));
    char version[16];
    std::snprintf(version, sizeof(version), "%u.%u.%u.%u", v / 1000, v / 100 % 10, v / 10 % 10, v % 10);
    CopyText(out->version, sizeof(out->version), version, sizeof(version));
    CopyText(out->computerName, sizeof(out->computerName), reinterpret_cast<const char*>(data + kOldNameOffset),
             kOldNameSize);
    CopyText(out->holderName, sizeof(out->holderName), reinterpret_cast<const char*>(data + kOldHolderOffset),
             kOldHolderSize);
    // Built in a zeroed structure first, so fields the older answer does not carry reach the
    // caller as 0.
    std::memcpy(info, &whole, kServerInfoDatagramBody);
  }
  return OldInfoFrame::kAnswer;
}
