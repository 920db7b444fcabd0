#pragma once
// Repairs the group headers (block 0x20, pages 0-3) of bank 0 of a device
// image after it was received, so that the device and the workspace find a
// gas table, a bus address stamp and valid group numbers. Plain code.
#include <cstdint>

namespace groupblocks {
// Bits of the repair mask.
constexpr uint32_t kGasTable = 1u << 0;
constexpr uint32_t kSecondBlockCleared = 1u << 2;
constexpr uint32_t kSecondStampSaved = 1u << 3;
constexpr uint32_t kOldDataVersion = 1u << 4;
constexpr uint32_t kGroupNumber = 1u << 5;
constexpr uint32_t kUnknownVersion = 0xFFFFFFFF;
}  // namespace groupblocks

// h0..h3: the headers of pages 0-3. dataVersion: the data version that the
// record layer stamped on h0/h1 (0 when it could not be decided).
// defaultGas: the 80-byte default gas table. Returns the repair mask, or
// 0xFFFFFFFF (nothing changed) for an unknown data version.
uint32_t RepairGroupBlocks(uint8_t* h0, uint8_t* h1, uint8_t* h2, uint8_t* h3, uint8_t network,
                           uint8_t node, uint8_t channel, unsigned dataVersion,
                           const uint8_t defaultGas[80]);
