/*
 * Interprets a device's identification bytes, computes page bytes for its blocks and names blocks
 * for progress texts. The label table is the only changing state: SetBlockLabels replaces it and
 * DescribeBlock reads it through LabelFormat, both under one lock. The other functions depend on
 * their arguments alone.
 */
#include "devicelink/tasks/DeviceModel.h"

#include <cstdio>
#include <iterator>
#include <mutex>

#include "foundation/texts/FormatConversions.h"

namespace {
// The order is shared by both label arrays and the list given to SetBlockLabels, so they must
// change together.
enum Label { kWelding, kMeasuring, kIntermediate, kErrorPage, kGroupPart, kSeam, kLabelCount };
const wchar_t* const kBuiltInLabels[kLabelCount] = {L"Welding data",     L"Measurement values %d",
                                                    L"Intermediate",     L"Error page %d",
                                                    L"Group %d Part %d", L"Seam %d"};
std::mutex g_labelLock;
std::wstring g_labels[kLabelCount] = {kBuiltInLabels[0], kBuiltInLabels[1], kBuiltInLabels[2],
                                      kBuiltInLabels[3], kBuiltInLabels[4], kBuiltInLabels[5]};

// Returns a copy, so the text stays valid after the lock is released even if the labels are
// replaced meanwhile.
std::wstring LabelFormat(Label label) {
  std::lock_guard<std::mutex> hold(g_labelLock);
  return g_labels[label];
}
}  // namespace

std::vector<std::wstring> BuiltInBlockLabels() {
  return {std::begin(kBuiltInLabels), std::end(kBuiltInLabels)};
}

void SetBlockLabels(const std::vector<std::wstring>& labels) {
  std::lock_guard<std::mutex> hold(g_labelLock);
  for (int i = 0; i < kLabelCount; ++i) {
    // The labels later serve as swprintf formats with fixed arguments; a differing conversion
    // would make it read arguments wrongly.
    const bool usable = size_t(i) < labels.size() && !labels[i].empty() &&
                        z4::SameFormatConversions(labels[i], kBuiltInLabels[i]);
    g_labels[i] = usable ? labels[i] : kBuiltInLabels[i];
  }
}

DeviceModelInfo DeviceModel(const uint8_t* b) {
  uint8_t v = b[ident::kFirmware];
  if (v == 255) return {999, 'A'};
  if (v == 0) return {0, uint32_t(b[ident::kPagesMinusOne] == 0 ? '4' : '5')};
  uint16_t version = uint16_t(500 + v);
  // Firmware byte 129 gives version 629 and kind '6'; from 130 on (version 630) the kind is read
  // from the block.
  return {version, version >= 630 ? uint32_t(b[ident::kKind]) : uint32_t('6')};
}

uint8_t TaskPageByte(uint8_t blockByte, int bank, int page, bool extended) {
  int blk = blockByte & 0x7F;
  if (blk >= 0x20 && blk <= 0x3F && extended && page < 8) {
    if (page < 4) return uint8_t((bank + 16) * 4 + page);
    // Pages 4-7 continue in a second range: for banks 0-15 pages 0-3 fill 64-127 and pages 4-7
    // fill 128-191. Bank 3 page 2 gives 78, page 5 gives 141.
    return uint8_t((bank + 31) * 4 + page);
  }
  return uint8_t(page);
}

bool IsFatalError(unsigned code) { return !(code == 0 || code == 2 || code == 6 || code == 13); }

std::wstring DescribeBlock(uint8_t blockByte, int page, bool useGroups) {
  int blk = blockByte & 0x7F;
  wchar_t text[64] = L"";
  // The formats take exactly the arguments passed here (SetBlockLabels).
  if (blk == 0)
    swprintf(text, 64, L"%ls", LabelFormat(kWelding).c_str());
  else if (blk >= 8 && blk <= 15)
    swprintf(text, 64, LabelFormat(kMeasuring).c_str(), blk - 8);
  else if (blk == 24)
    swprintf(text, 64, L"%ls", LabelFormat(kIntermediate).c_str());
  else if (blk == 25 || blk == 26)
    swprintf(text, 64, LabelFormat(kErrorPage).c_str(), blk - 25);
  else if (blk >= 32 && blk <= 63) {
    // Block 32 always takes the group label, since seams count from block 33: page 0 holds seams
    // 1-31, and block 33 of page 1 is seam 32.
    if (useGroups || blk == 32)
      swprintf(text, 64, LabelFormat(kGroupPart).c_str(), page, blk - 32);
    else
      swprintf(text, 64, LabelFormat(kSeam).c_str(), page * 31 + blk - 32);
  }
  return text;
}

bool IsEmptyRecord(const uint8_t* r) {
  // Both ends must hold the same fill; zeros at the start with 0xFF at the end don't count as
  // empty. Bytes 8-247 are not looked at.
  for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
    bool all = true;
    for (int i = 0; i < 8 && all; ++i) all = r[i] == fill && r[248 + i] == fill;
    if (all) return true;
  }
  return false;
}
