#include "devicelink/tasks/DeviceModel.h"

#include <cstdio>

DeviceModelInfo DeviceModel(const uint8_t* b) {
  uint8_t v = b[ident::kFirmware];
  if (v == 255) return {999, 'A'};
  if (v == 0) return {0, uint32_t(b[ident::kPagesMinusOne] == 0 ? '4' : '5')};
  uint16_t version = uint16_t(500 + v);
  return {version, version >= 630 ? uint32_t(b[ident::kKind]) : uint32_t('6')};
}

uint8_t TaskPageByte(uint8_t blockByte, int bank, int page, bool extended) {
  int blk = blockByte & 0x7F;
  if (blk >= 0x20 && blk <= 0x3F && extended && page < 8) {
    if (page < 4) return uint8_t((bank + 16) * 4 + page);
    return uint8_t((bank + 31) * 4 + page);
  }
  return uint8_t(page);
}

bool IsFatalError(unsigned code) { return !(code == 0 || code == 2 || code == 6 || code == 13); }

std::wstring DescribeBlock(uint8_t blockByte, int page, bool useGroups) {
  int blk = blockByte & 0x7F;
  wchar_t text[64] = L"";
  if (blk == 0)
    swprintf(text, 64, L"Welding data");
  else if (blk >= 8 && blk <= 15)
    swprintf(text, 64, L"Measurement values %d", blk - 8);
  else if (blk == 24)
    swprintf(text, 64, L"Intermediate");
  else if (blk == 25 || blk == 26)
    swprintf(text, 64, L"Error page %d", blk - 25);
  else if (blk >= 32 && blk <= 63) {
    if (useGroups || blk == 32)
      swprintf(text, 64, L"Group %d Part %d", page, blk - 32);
    else
      swprintf(text, 64, L"Seam %d", page * 31 + blk - 32);
  }
  return text;
}

bool IsEmptyRecord(const uint8_t* r) {
  for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
    bool all = true;
    for (int i = 0; i < 8 && all; ++i) all = r[i] == fill && r[248 + i] == fill;
    if (all) return true;
  }
  return false;
}
