/*
 * Patches four group headers in place and returns a bit mask of repairs. Later steps test bytes
 * that earlier ones may have written, so their order matters. The bus address stamp and the change
 * of a zero h0[3] to 1 set no bit.
 */
#include "devicelink/protocol/GroupBlocks.h"

#include <cstring>

namespace {
bool HasGasMark(const uint8_t* h) { return memcmp(h + 21, "9Ar", 3) == 0; }
void SetGasMark(uint8_t* h) { memcpy(h + 21, "9Ar", 3); }
}  // namespace

uint32_t RepairGroupBlocks(uint8_t* h0, uint8_t* h1, uint8_t* h2, uint8_t* h3, uint8_t network,
                           uint8_t node, uint8_t channel, unsigned dataVersion,
                           const uint8_t defaultGas[80]) {
  using namespace groupblocks;
  if (dataVersion == 0) return kUnknownVersion;
  uint32_t mask = 0;
  uint8_t* all[4] = {h0, h1, h2, h3};
  if (!HasGasMark(h0)) {
    mask |= kGasTable;
    // The copy covers offsets 8 to 87, so h0's own mark at 21 comes from bytes 13 to 15 of
    // defaultGas.
    memcpy(h0 + 8, defaultGas, 80);
    SetGasMark(h1);
    SetGasMark(h2);
    SetGasMark(h3);
    memset(h0 + 159, 0, 16);
    for (uint8_t* h : all) h[175] = 0x80;
  }
  if (network == 0) {
    h0[4] = h0[5] = h0[6] = 0;
  } else {
    h0[4] = network;
    h0[5] = node;
    h0[6] = channel;
  }
  if (h0[3] == 0) h0[3] = 1;
  if (memcmp(h1 + 8, defaultGas, 8) == 0) {
    mask |= kSecondBlockCleared;
    memset(h1 + 3, 0, 18);      // 3-20
    memset(h1 + 33, 0, 64);     // 33-96
    memset(h1 + 129, 0, 34);    // 129-162
    memset(h1 + 163, 0, 12);    // 163-174
    memset(h1 + 176, 0, 60);    // 176-235
  }
  if (!HasGasMark(h1)) {
    mask |= kSecondStampSaved;
    // Must follow the clearing above, which zeroes 163-174 but spares 21-32, and precede
    // SetGasMark, which overwrites 21-23.
    memmove(h1 + 163, h1 + 21, 12);
    SetGasMark(h1);
  }
  if (dataVersion < 1300) {
    mask |= kOldDataVersion;
    memset(h0 + 88, 0, 8);
  }
  for (uint8_t* h : all) {
    if (h[1] < 1 || h[1] > 31) {
      mask |= kGroupNumber;
      h[1] = 1;
    }
  }
  return mask;
}
