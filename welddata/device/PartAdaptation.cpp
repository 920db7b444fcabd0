/*
 * Adapts a 256-byte record in place to a device's firmware version and returns a mask of changes
 * made and obstacles found. AdaptPartForDevice saves a copy, sends version 0 down one path and all
 * other versions down another, and then compares the result with the copy. Both paths use the copy
 * to detect changes in particular fields. RefusalError turns the mask into an error code.
 */
#include "welddata/device/PartAdaptation.h"

#include <cstring>

#include "welddata/compute/Materials.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"

namespace partadapt {
// Material problems outrank process firmware, and missing material firmware outranks a missing
// material: with both firmware bits set the result is 22, not 11.
uint8_t RefusalError(uint32_t m) {
  if (m & (kNoMaterial | kNeedsMaterialFirmware)) return (m & kNeedsMaterialFirmware) ? 22 : 17;
  if (m & kNeedsProcessFirmware) return 11;
  return 0;
}
}  // namespace partadapt

namespace {
using namespace partadapt;

// Not a minimum: every nonzero value becomes the given one, so 5 with 126 gives 126, while 0 stays
// 0.
uint8_t Capped(uint8_t v, uint8_t to) { return v ? to : 0; }

bool IsTig(int kind) { return kind == 3 || kind == 6 || kind == 7; }

uint32_t AdaptVersionZero(uint8_t* r, const uint8_t* kept) {
  uint32_t m = (r[14] == 8 || r[14] == 9) ? kNeedsProcessFirmware : 0;
  if ((r[175] & 0x40) && r[159] != 138) m |= kNeedsMaterialFirmware;
  m |= kVersionZero;
  r[119] = Capped(r[119], 126);
  r[112] = Capped(r[112], 126);
  r[96] = Capped(r[96], 126);
  r[39] |= 0x08;
  r[111] = Capped(r[111], 127);
  SyncRecordType(r);
  memset(r + 65, 5, 6);
  r[64] = 0;
  const uint8_t flagBits = 0x08 | 0x10 | 0x80;
  // Compares just the listed fields and three bits of byte 39; other differences do not raise
  // kOldFormatChanged.
  bool same = r[119] == kept[119] && r[112] == kept[112] && r[96] == kept[96] &&
              r[111] == kept[111] && memcmp(r + 64, kept + 64, 7) == 0 && r[14] == kept[14] &&
              (r[39] & flagBits) == (kept[39] & flagBits);
  if (!same) m |= kOldFormatChanged;
  return m;
}

uint32_t AdaptCurrent(uint8_t* r, const uint8_t* kept, unsigned version, int bank, int page,
                      int slot, uint32_t kind, bool useGroups) {
  uint32_t m = 0;
  // Bit 7 of byte 175 marks a converted record, so the conversion runs only once per record.
  if (!(r[175] & 0x80)) {
    r[167] = 127;
    r[31] = 127;
    r[119] = Capped(r[119], 126);
    r[112] = Capped(r[112], 126);
    r[96] = Capped(r[96], 126);
    r[63] = Capped(r[63], 127);
    r[111] = Capped(r[111], 127);
    memset(r + 65, 5, 6);
    r[64] = 0;
    if (r[175] & 0x02) r[39] &= ~0x20;
    r[175] |= 0x80;
    m = kConverted;
  }
  GasEntry gas;
  // A name counts as missing when its first byte is zero or a blank. The first table position with
  // the same code supplies it; without a match only kNoGasName is reported.
  if (GetGasBlock(r, gas) && (gas.name[0] == 0 || gas.name[0] == ' ')) {
    m |= kNoGasName;
    const DefaultGasBlock table = CurrentGasBlock();
    for (int i = 0; i < 8; ++i) {
      if (table.codes[i] != gas.code) continue;
      memcpy(gas.name, table.names[i], 8);
      SetGasBlock(r, gas);
      BuildTextLines(r, bank, page, slot, useGroups);
      m |= kGasFromTable;
      break;
    }
  }
  if (!(r[175] & 0x40) && !IsTig(r[14])) {
    m |= kNoMaterial;
    MaterialDescriptor d;
    int index = kMaterialNotFound;
    GetMaterialBlock(r, d, index);
    // An index is also found when just the parameters match, so the name may differ from the
    // list's. SetMaterialBlock can still refuse, and then kMaterialFromTable stays clear.
    if (index != kMaterialNotFound && SetMaterialBlock(r, d, index)) m |= kMaterialFromTable;
  }
  // Runs after the material step because that step may have changed both bytes tested here.
  if ((r[175] & 0x40) && r[159] != 138 && version < 622) {
    m &= ~kMaterialFromTable;
    m |= kNeedsMaterialFirmware;
  }
  if ((r[14] == 8 || r[14] == 9) && version < 652) m |= kNeedsProcessFirmware;
  SyncRecordType(r);
  if (kind == '8' || kind == '1') {
    if (version < 665) {
      if (r[14] == 8 || r[14] == 9) m |= kNeedsProcessFirmware;
      if (IsTig(r[14])) {
        r[14] = 3;
        r[39] &= ~(0x10 | 0x80);
      }
      r[175] &= ~0x02;
      if (r[15] == 3) r[15] = 0;
    }
    // Also reduces the 127 written by the conversion above, leaving 15.
    r[167] &= 0x0F;
    const uint8_t tigBits = 0x10 | 0x80;
    // The copy predates the conversion, so a change made there counts here too.
    bool same = r[167] == kept[167] && r[15] == kept[15] && r[14] == kept[14] &&
                (r[39] & tigBits) == (kept[39] & tigBits) && (r[175] & 2) == (kept[175] & 2);
    if (!same) m |= kKindBytesChanged;
  }
  return m;
}
}  // namespace

uint32_t AdaptPartForDevice(uint8_t* r, unsigned version, int bank, int page, int slot,
                            uint32_t kind, bool useGroups) {
  uint8_t kept[256];
  memcpy(kept, r, 256);
  uint32_t m = version == 0 ? AdaptVersionZero(r, kept)
                            : AdaptCurrent(r, kept, version, bank, page, slot, kind, useGroups);
  // An unchanged record reports 0 unless a bit at or above kNeedsMaterialFirmware is set; then the
  // whole mask is returned, so the numeric order of the flags matters.
  if (memcmp(r, kept, 256) == 0) return m >= kNeedsMaterialFirmware ? m : 0;
  return m;
}
