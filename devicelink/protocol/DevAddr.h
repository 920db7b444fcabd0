#pragma once
// The address of one 256-byte device block. Plain code.
#include <cstdint>

#pragma pack(push, 1)
struct Z4_DEV_ADDR {
  uint8_t network;  // 0 single device, 1 device on a bus, 2 Orbit
  uint8_t node;
  uint8_t channel;  // bit 0 channel 0/1; bit 7 in scan and surveillance addresses
  uint8_t page;     // group for blocks 0x20..0x3F (0-3, 8); 255 = keep the selected group
  uint8_t block;    // bits 0-6 block number; bit 7 = write
  uint32_t timeLimit;  // ms for the transfer of this block
};
static_assert(sizeof(Z4_DEV_ADDR) == 9);
#pragma pack(pop)

constexpr uint8_t kBlockWriteBit = 0x80;
constexpr uint8_t kGroupKeep = 255;
constexpr uint8_t kBlockIdent = 24;
constexpr uint8_t kBlockDirectory = 0x20;
constexpr uint8_t kBlockNodeState = 0x40;

inline Z4_DEV_ADDR MakeDevAddr(uint8_t network, uint8_t node, uint8_t channel, uint8_t page,
                               uint8_t block, uint32_t timeLimit) {
  Z4_DEV_ADDR a;
  a.network = network;
  a.node = node;
  a.channel = channel;
  a.page = page;
  a.block = block;
  a.timeLimit = timeLimit;
  return a;
}
