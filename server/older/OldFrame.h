#pragma once
// Frames of the older peer protocol: short UDP datagrams with a sequence
// number, an acknowledgement, a slot and a type, closed by a checksum byte.
// Plain code: no Windows header.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace older {

using Frame = std::vector<uint8_t>;

constexpr uint8_t kUnsequenced = 0xFF;
constexpr uint8_t kRequestBit = 0x80;
constexpr unsigned kSequenceModulo = 64;
constexpr size_t kFrameHead = 4;         // sequence, acknowledgement, slot, type
constexpr size_t kLongestFrame = 1457;   // types 0x0D, 0x0F and 0xBn
constexpr size_t kEventWalkLimit = 465;  // the event walk gives up beyond this offset

// Frame types: control frames, and channel frames whose low four bits are the
// channel (COM number - 1).
enum : uint8_t {
  kFrameConnect = 0x01,
  kFrameDisconnect = 0x02,
  kFrameAck = 0x03,
  kFrameInfo = 0x04,
  kFrameClientConnect = 0x08,
  kFrameClientDisconnect = 0x09,
  kFrameKeepAlive = 0x0A,
  kFrameComList = 0x0B,
  kChannelInitCom = 0x10,
  kChannelState = 0x20,
  kChannelRead = 0x30,
  kChannelWrite = 0x40,
  kChannelLogOn = 0x50,
  kChannelLogOff = 0x60,
  kChannelLogEnabled = 0x70,
  kChannelLoggable = 0x80,
  kChannelEvents = 0x90,
};

inline bool IsChannelType(uint8_t type) {
  return type >= 0x10 && type <= 0xBF;
}
inline uint8_t ChannelKind(uint8_t type) {
  return IsChannelType(type) ? uint8_t(type & 0xF0) : type;
}
inline unsigned ChannelOf(uint8_t type) {
  return type & 0x0F;
}
inline bool IsRequestFrame(const uint8_t* f) {
  return (f[2] & kRequestBit) != 0;
}
inline unsigned SlotOf(const uint8_t* f) {
  return f[2] & 0x7F;
}

// Sequence arithmetic modulo 64.
inline uint8_t SeqAdd(uint8_t a, int b) {
  return uint8_t((int(a) + b + 64 * 4) % 64);
}
inline unsigned SeqDistance(uint8_t from, uint8_t to) {
  return unsigned((int(to) - int(from) + 64 * 4) % 64);
}

// The length the frame's type and request bit give, or -1 for a type without
// one. An event frame without the request bit has its length found by
// walking its records; `available` bounds what the walk may read.
int OldFrameLength(const uint8_t* frame, size_t available);
// Frames that carry a sequence number and wait for an acknowledgement.
bool IsSequencedFrame(const uint8_t* frame);
// A received datagram is a frame when its length is the one its type gives
// (for event answers the datagram's own length) and its checksum matches.
bool CheckOldFrame(const uint8_t* data, size_t length);
// Writes the checksum into the frame's last byte.
void FinishOldFrame(Frame& frame);

// A zeroed frame of the given type with the slot byte set.
Frame MakeFrame(uint8_t type, uint8_t slotByte, size_t length);

Frame BuildAckFrame(uint8_t acknowledgement, uint8_t flags);
Frame BuildInfoQueryFrame(uint8_t acknowledgement);
Frame BuildDisconnectFrame(bool clientSide);
// The connect frame names the other side's address as this side sees it
// (IPv4 in network byte order, port in host order); 0 when not yet known.
Frame BuildConnectFrame(bool request, uint32_t ipv4, uint16_t port);

// Channel frames that address a block: bytes 4 and 5 = network and node of
// the request, byte 6 = the address byte (0xFF: none), byte 7 = block.
struct BlockAddress {
  uint8_t network = 0;
  uint8_t node = 0;
  uint8_t addressByte = 0xFF;
  uint8_t block = 0;
};
Frame BuildReadFrame(unsigned com, const BlockAddress& at);
Frame BuildReadAnswerFrame(unsigned com, const BlockAddress& at, const uint8_t data[256], uint8_t error);
Frame BuildWriteFrame(unsigned com, const BlockAddress& at, const uint8_t data[256]);
Frame BuildWriteAnswerFrame(unsigned com, const BlockAddress& at, uint8_t result);

}  // namespace older
