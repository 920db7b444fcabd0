#pragma once
// How the switch's packets become frames of the older protocol and back.
// The side that opened the link sends requests, the other side answers. A
// packet with no frame form gives an empty frame (the caller discards it).
// Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelink/protocol/Packet.h"
#include "server/older/OldFrame.h"
#include "server/older/OldLinkState.h"

namespace older {

constexpr unsigned kMaxChannels = 16;
constexpr uint32_t kStateTimeLimitMs = 2000;
constexpr uint32_t kReadTimeLimitMs = 2000;
constexpr uint32_t kWriteTimeLimitMs = 3000;

// The COM number (1..16) of a port packet on a link, 0 for other packets.
unsigned LinkComOf(const PACKET_HEADER& header);
// The command of a port or file packet (the body's first u32), 0 without.
uint32_t CommandOf(const uint8_t* body, size_t length);

// The frame of a packet (its checksum is written when it is sent). The
// server side's info answer and the commands answered by the switch itself
// (closing a port, leaving a log) are the link's business, not this table's.
Frame PacketToFrame(bool clientSide, const PACKET_HEADER& header, const uint8_t* body, size_t length);

// The packet of a checked frame. own and remote are the link's addresses;
// slot is the request slot the frame names (used for answers). FALSE when
// the frame yields no packet.
bool FrameToPacket(const uint8_t* frame, size_t length, const SW_ADDR& own, const SW_ADDR& remote,
                   const RequestSlot& slot, PACKET_HEADER& header, std::vector<uint8_t>& body);

}  // namespace older
