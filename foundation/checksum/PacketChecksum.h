#pragma once
// The 8-bit header checksum of the packets on pipes, TCP and UDP. Plain code:
// shared by the thread stop operations and the device link's packet layer.
#include <cstddef>
#include <cstdint>

// s starts at 1; for every byte except the one at skippedIndex,
// s = (s rotated right by one bit) + byte, modulo 256.
// A header checksums as PacketChecksum(header, 27, 2). count may be 0 (gives 1).
uint8_t PacketChecksum(const void* bytes, size_t count, size_t skippedIndex);

// The 27-byte end-of-thread header (packet id 0xA001, everything else zero,
// its checksum in byte 2) that the owner of a pipe reader writes to end it.
constexpr size_t kPacketHeaderSize = 27;
constexpr uint16_t kPacketIdEndThread = 0xA001;
void BuildEndThreadHeader(uint8_t out[kPacketHeaderSize]);
