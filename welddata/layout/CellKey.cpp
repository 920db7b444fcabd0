/*
 * Packs the fields that decide a cell's text width into one integer. KeyParts picks by kind which
 * fields count, and CellWidthKey shifts those into place, so a cell of kind 21 with caption 5 and
 * indent 2 gives 0x1500000005000002.
 */
#include "welddata/layout/CellKey.h"

namespace {

enum Parts : unsigned { kNone = 0, kP = 1, kC = 2, kO = 4, kValue = 8 };

unsigned KeyParts(unsigned k) {
  switch (k) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 29: case 31: case 32: case 33: case 34: case 35: case 42: case 43: case 46: case 48:
    case 59: case 60: case 61: case 62: case 63: case 64: case 69: case 70:
    case 86: case 87: case 88: case 89: case 94:
      return kP | kC;
    case 14: case 15: case 23: case 24:
    case 71: case 72: case 73: case 74: case 75: case 76: case 77: case 78: case 79: case 80: case 81: case 82:
      return kP;
    case 16: case 17: case 20: case 25: case 26: case 27: case 40: case 41: case 44: case 45:
      // Not zero, so the kind still gets a key, yet it matches none of the tested bits and adds no
      // field.
      return 0x100;  // the kind alone
    case 21: return kC;
    case 36: case 47: return kP | kC | kO;
    case 49: return kValue;
    default: return kNone;
  }
}

}  // namespace

uint64_t CellWidthKey(const DispRect& cell, uint32_t valueOfKind49) {
  const unsigned parts = KeyParts(cell.kind);
  if (parts == kNone) return 0;
  // kind: bits 56-63; parameter (low 16 bits): 40-55; caption: 24-39;
  // offset: 16-23; or the kind-49 value in 16-47; indent: 0-15.
  uint64_t key = uint64_t(cell.kind & 0xFF) << 56;
  if (parts & kP) key |= uint64_t(cell.parameter & 0xFFFF) << 40;
  if (parts & kC) key |= uint64_t(cell.caption) << 24;
  if (parts & kO) key |= uint64_t(cell.offset & 0xFF) << 16;
  if (parts & kValue) key |= uint64_t(valueOfKind49) << 16;
  // The cast holds the indent to 16 bits, so a negative one cannot spread ones over the fields
  // above.
  key |= uint16_t(cell.indent);
  return key;
}
