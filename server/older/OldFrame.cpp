/*
 * Builds, measures and checks link frames. The builders put the request bit in byte 2 and the type
 * in byte 3; LengthsOf looks that type up in two tables, and both the length test and the
 * sequencing flag rest on the lookup. The builders start from MakeFrame, fill in their fields and
 * call FinishOldFrame last, because the checksum covers every byte before it.
 */
#include "server/older/OldFrame.h"

#include "server/rules/Discovery.h"

namespace older {

namespace {

struct Lengths {
  int request;
  int answer;
  bool sequenced;
};

// By control type 0x01..0x0F, -1 where a type has no length.
constexpr Lengths kControl[16] = {
    {-1, -1, false},  {11, 11, true},   {5, 5, false},   {5, 5, false},     {5, 103, false}, {25, 25, false},
    {-1, -1, false},  {-1, -1, false},  {71, 7, true},   {5, 5, false},     {5, 5, false},   {5, 9, true},
    {535, 535, true}, {71, 1457, true}, {17, 37, false}, {1457, 71, false},
};
// By channel kind 0x1n..0xBn (index kind >> 4).
constexpr Lengths kChannel[12] = {
    {-1, -1, false}, {7, 7, true}, {7, 9, false}, {9, 267, true}, {265, 11, true}, {5, 43, true},
    {5, 7, true},    {5, 7, true}, {5, 37, true}, {5, 0, false},  {5, 69, true},   {1457, 1457, true},
};

// Null means that the type has no length. From 0x10 up only the high half of the type counts, so
// 0x35 and 0x3F share entry 3: 9 bytes for a request, 267 for an answer.
const Lengths* LengthsOf(uint8_t type) {
  if (type < 0x10) return kControl[type].request < 0 ? nullptr : &kControl[type];
  if (type <= 0xBF) return &kChannel[type >> 4];
  return nullptr;
}

}  // namespace

int OldFrameLength(const uint8_t* f, size_t available) {
  if (available < kFrameHead) return -1;
  const Lengths* l = LengthsOf(f[3]);
  if (!l) return -1;
  if (IsRequestFrame(f)) return l->request;
  if (ChannelKind(f[3]) != kChannelEvents) return l->answer;
  // Records each start with their length byte; the frame ends where the next
  // byte is the checksum of everything before it.
  unsigned sum = 3 + f[0] + f[1] + f[2] + f[3];
  size_t at = kFrameHead;
  while (at < available && at <= kEventWalkLimit) {
    // Tested ahead of the zero check, so a checksum of 0 still ends the frame. From a sum of 0x9A
    // the record 03 01 02 leads to 0xA0; an 0xA0 at index 7 then means 8 bytes.
    if (f[at] == uint8_t(sum)) return int(at + 1);
    const uint8_t record = f[at];
    // A record length of 0 would keep the walk on the same byte forever.
    if (record == 0) break;
    for (size_t i = at; i < at + record && i < available; ++i) sum += f[i];
    at += record;
  }
  return 5;
}

bool IsSequencedFrame(const uint8_t* f) {
  const Lengths* l = LengthsOf(f[3]);
  return l && l->sequenced;
}

bool CheckOldFrame(const uint8_t* data, size_t length) {
  if (length < 5 || length > kLongestFrame) return false;
  const Lengths* l = LengthsOf(data[3]);
  if (!l) return false;
  const bool eventAnswer = !IsRequestFrame(data) && ChannelKind(data[3]) == kChannelEvents;
  // Event answers have no fixed length, so they are judged by their checksum alone.
  if (!eventAnswer && size_t(OldFrameLength(data, length)) != length) return false;
  return data[length - 1] == OldFrameChecksum(data, length - 1);
}

void FinishOldFrame(Frame& frame) {
  if (!frame.empty()) frame.back() = OldFrameChecksum(frame.data(), frame.size() - 1);
}

// Bytes not set later stay 0. The minimum of 5 leaves room for bytes 0-3 and the checksum.
Frame MakeFrame(uint8_t type, uint8_t slotByte, size_t length) {
  Frame f(length < 5 ? 5 : length, 0);
  f[0] = kUnsequenced;
  f[2] = slotByte;
  f[3] = type;
  return f;
}

Frame BuildAckFrame(uint8_t acknowledgement, uint8_t flags) {
  Frame f = MakeFrame(kFrameAck, flags, 5);
  f[0] = 0;
  f[1] = acknowledgement;
  FinishOldFrame(f);
  return f;
}

Frame BuildInfoQueryFrame(uint8_t acknowledgement) {
  Frame f = MakeFrame(kFrameInfo, kRequestBit, 5);
  f[1] = acknowledgement;
  FinishOldFrame(f);
  return f;
}

Frame BuildDisconnectFrame(bool clientSide) {
  Frame f = MakeFrame(kFrameDisconnect, clientSide ? kRequestBit : 0, 5);
  f[0] = 0;
  FinishOldFrame(f);
  return f;
}

Frame BuildConnectFrame(bool request, uint32_t ipv4, uint16_t port) {
  Frame f = MakeFrame(kFrameConnect, request ? kRequestBit : 0, 11);
  // Low byte first, like the port below, where 0x1234 becomes 34 12.
  for (int i = 0; i < 4; ++i) f[4 + i] = uint8_t(ipv4 >> (8 * i));
  f[8] = uint8_t(port);
  f[9] = uint8_t(port >> 8);
  FinishOldFrame(f);
  return f;
}

namespace {
Frame BlockFrame(uint8_t kind, unsigned com, bool request, const BlockAddress& at, size_t length) {
  // com counts from 1 and goes into the low half of the type: 1 adds 0, 16 adds 15.
  Frame f = MakeFrame(uint8_t(kind + ((com - 1) & 0x0F)), request ? kRequestBit : 0, length);
  f[4] = at.network;
  f[5] = at.node;
  f[6] = at.addressByte;
  f[7] = at.block;
  return f;
}
}  // namespace

Frame BuildReadFrame(unsigned com, const BlockAddress& at) {
  Frame f = BlockFrame(kChannelRead, com, true, at, 9);
  FinishOldFrame(f);
  return f;
}

Frame BuildReadAnswerFrame(unsigned com, const BlockAddress& at, const uint8_t data[256], uint8_t error) {
  Frame f = BlockFrame(kChannelRead, com, false, at, 267);
  for (int i = 0; i < 256; ++i) f[8 + i] = data[i];
  // Byte 265 stays 0, which OnImageBlock reads as a single network.
  f[264] = error;
  FinishOldFrame(f);
  return f;
}

Frame BuildWriteFrame(unsigned com, const BlockAddress& at, const uint8_t data[256]) {
  Frame f = BlockFrame(kChannelWrite, com, true, at, 265);
  for (int i = 0; i < 256; ++i) f[8 + i] = data[i];
  FinishOldFrame(f);
  return f;
}

Frame BuildWriteAnswerFrame(unsigned com, const BlockAddress& at, uint8_t result) {
  Frame f = BlockFrame(kChannelWrite, com, false, at, 11);
  f[8] = result;
  FinishOldFrame(f);
  return f;
}

}  // namespace older
