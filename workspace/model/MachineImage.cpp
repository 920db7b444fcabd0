/*
 * Converts a DeviceRecord to and from the bytes of a machine's memory. Between the two stands the
 * directory, which holds the first block of each group, four pages for each of 16 banks;
 * ImageToRecord gathers it from a full image and DirectoryToRecord decodes it. RecordToImage
 * encodes the same layout, so a field moved in one must be moved in the other. RecordOntoHeld runs
 * both to find which bytes a record really changes against a directory read earlier.
 * NormalizeReceivedPart adapts single part records and notes the change in the marks that the
 * directory carries.
 */
#include "workspace/model/MachineImage.h"

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/protocol/GroupBlocks.h"
#include "welddata/record/RecordOps.h"
#include "welddata/texts/WeldTexts.h"

using namespace machineimage;

namespace {
// Bank 2, page 3 starts at 2 x 1024 + 3 x 256 = 2816. Neither number is checked; bank must be
// below 16 and page below 4.
uint8_t* Page(uint8_t* directory, unsigned bank, unsigned page) {
  return directory + bank * kDirectoryBank + page * kBlock;
}

bool HasNetworkIdentity(uint32_t model) { return model == 55 || model == 57 || model == 121; }

// Settings texts on page 1 of bank 0: (page offset, settings offset, length).
struct Move {
  size_t page, settings, length;
};
// One table serves both directions, so reading and writing cannot drift apart. The rows do not
// overlap, and they leave bytes 97-127 free for the part entries and 236-255 for the version
// texts.
const Move kSettingsTexts[] = {
    {3, 45, 18},  {163, 63, 12}, {33, 75, 30},  {63, 105, 30}, {93, 7, 4},
    {129, 135, 30}, {159, 11, 4}, {176, 165, 30}, {206, 195, 30},
};
constexpr size_t kVersionText1 = 236, kVersionText2 = 246, kVersionTextLength = 10;

void PutVersionText(uint8_t* at, uint16_t version) {
  std::string text = FormatVersion(version);
  std::memset(at, 0, kVersionTextLength);
  // A text of ten or more characters fills the field without a closing zero, which is why
  // TakeVersionText also stops at ten.
  std::memcpy(at, text.data(), text.size() < kVersionTextLength ? text.size() : kVersionTextLength);
}

uint16_t TakeVersionText(const uint8_t* at) {
  size_t n = 0;
  while (n < kVersionTextLength && at[n]) ++n;
  return uint16_t(ParseVersion(reinterpret_cast<const char*>(at), n));
}
}  // namespace

// Firmware bytes 1 to 254 give version 500 + fw, and the model byte counts only from version 630
// on: 130 gives 630 and the stored model, 129 gives 629 and model 54. Byte 0 gives version 0, with
// model 53 or 52 depending on whether the last group number is nonzero.
void DataVersionAndModel(const uint8_t ident[256], uint16_t* version, uint32_t* model) {
  uint8_t fw = ident[kIdentFirmware];
  if (fw == 255) {
    *version = 999;
    *model = 65;
  } else if (fw) {
    *version = uint16_t(500 + fw);
    *model = *version >= 630 ? ident[kIdentModel] : 54;
  } else {
    *version = 0;
    *model = ident[kIdentLastGroup] ? 53 : 52;
  }
}

void RecordToImage(const DeviceRecord& record, uint8_t directory[kDirectorySize], uint32_t msCounter,
                   const DefaultGasBlock& gases) {
  std::memset(directory, 0, kDirectorySize);
  const DeviceSettingsBlock& s = record.settings;
  const uint8_t* sb = reinterpret_cast<const uint8_t*>(&s);
  for (unsigned bank = 0; bank < kBanks; ++bank) {
    uint8_t* p0 = Page(directory, bank, 0);
    if (bank == 0) {
      p0[0] = sb[0];
      p0[1] = sb[255];
      std::memcpy(p0 + 2, sb + 1, 5);
      std::memcpy(p0 + 8, &gases, sizeof(DefaultGasBlock));
      p0[128] = sb[6];
      std::memcpy(p0 + 129, s.name, kMachineNameLength);
      p0[175] = 0x80;
      std::memcpy(p0 + 176, record.lines, sizeof(record.lines));
    }
    std::memcpy(p0 + kEntries, record.parts[bank][0], kPartsPerGroup);
    std::memcpy(p0 + kMasks, &record.marks[bank * 4], 16);
    uint8_t* p1 = Page(directory, bank, 1);
    uint8_t* p2 = Page(directory, bank, 2);
    uint8_t* p3 = Page(directory, bank, 3);
    if (bank == 0) {
      // Page 0 is copied before the other pages get their own content; copying later would wipe
      // the settings texts on page 1 and the network fields on page 2.
      std::memcpy(p1, p0, kBlock);
      std::memcpy(p2, p0, kBlock);
      std::memcpy(p3, p0, kBlock);
      for (const Move& m : kSettingsTexts) std::memcpy(p1 + m.page, sb + m.settings, m.length);
      PutVersionText(p1 + kVersionText1, s.createdVersion);
      PutVersionText(p1 + kVersionText2, s.accessedVersion);
      // Clears the copied page 0 bytes where the address fields go (6 + 4 + 2 = 12), so models
      // without a network identity carry zeros there.
      std::memset(p2 + 3, 0, 12);
      if (HasNetworkIdentity(s.model)) {
        std::memcpy(p2 + 3, s.mac, 6);
        std::memcpy(p2 + 9, s.ipv4, 4);
        // The port is stored high byte first: 5000 (0x1388) becomes 0x13, 0x88.
        p2[13] = uint8_t(s.udpPort >> 8);
        p2[14] = uint8_t(s.udpPort);
      }
    }
    std::memcpy(p1 + kEntries, record.parts[bank][1], kPartsPerGroup);
    std::memcpy(p2 + kEntries, record.parts[bank][2], kPartsPerGroup);
    std::memcpy(p3 + kEntries, record.parts[bank][3], kPartsPerGroup);
    // Done after the copies, so the counter reaches page 0 alone. Its lowest byte is dropped:
    // 0x123456 puts 0x34 in byte 7 and 0x12 in byte 96.
    if (bank == 0) {
      p0[7] = uint8_t(msCounter >> 8);
      p0[96] = uint8_t(msCounter >> 16);
    }
  }
}

uint64_t RecordOntoHeld(const DeviceRecord& record, const uint8_t held[kDirectorySize], uint16_t version,
                        uint32_t model, const DefaultGasBlock& gases, uint8_t out[kDirectorySize]) {
  std::vector<uint8_t> mine(kDirectorySize), theirs(kDirectorySize);
  DeviceRecord read{};
  // The held directory goes through a record and back. Bytes a record cannot express then come out
  // equal in mine and theirs, which marks them as not changed by the record.
  DirectoryToRecord(read, held, version, model, gases);
  // Both encodings use counter 0, so bytes 7 and 96 match and the held values survive.
  RecordToImage(record, mine.data(), 0, gases);
  RecordToImage(read, theirs.data(), 0, gases);
  // memmove lets out and held be the same buffer; held is not read after this.
  std::memmove(out, held, kDirectorySize);
  uint64_t pages = 0;
  for (size_t i = 0; i < kDirectorySize; ++i) {
    // The difference marks are the record's as they are: a read that
    // repairs a common page clears them, and they are replaced all the same.
    const size_t page = i / kBlock, at = i % kBlock;
    // Marks lie on page 0 of each bank and, for bank 0, also on the copies on pages 2 and 3. Page
    // 1 is left out because settings texts fill those bytes there.
    const bool mark = at >= kMasks && at < kMasks + 16 && (page % 4 == 0 || page == 2 || page == 3);
    if (mine[i] == out[i] || (!mark && mine[i] == theirs[i])) continue;
    out[i] = mine[i];
    // Byte 1300 lies on page 5, which is bank 1, page 1, so bit 5 is set. The 64 pages just fill
    // the result.
    pages |= uint64_t(1) << page;
  }
  return pages;
}

// Fills only what a directory holds: the extension settings, for one, keep their old values, so
// callers start from a zeroed record. Version and model come from the caller because they are
// stored in the identification block.
unsigned DirectoryToRecord(DeviceRecord& record, const uint8_t source[kDirectorySize], uint16_t version,
                           uint32_t model, const DefaultGasBlock& gases) {
  // The group headers are repaired on a copy first, as a received machine's
  // are, so that a damaged directory reads like the machine would use it.
  uint8_t directory[kDirectorySize];
  std::memcpy(directory, source, kDirectorySize);
  const uint8_t* gasBytes = reinterpret_cast<const uint8_t*>(&gases);
  for (unsigned bank = 0; bank < kBanks; ++bank) {
    uint8_t* h[4] = {Page(directory, bank, 0), Page(directory, bank, 1), Page(directory, bank, 2),
                     Page(directory, bank, 3)};
    unsigned stamped = StampDataVersion(h[0], h[1]);
    RepairGroupBlocks(h[0], h[1], h[2], h[3], h[0][4], h[0][5], h[0][6], stamped, gasBytes);
  }
  DeviceSettingsBlock& s = record.settings;
  uint8_t* sb = reinterpret_cast<uint8_t*>(&s);
  s.dataVersion = version;
  s.model = model;
  for (unsigned bank = 0; bank < kBanks; ++bank) {
    const uint8_t* p0 = Page(directory, bank, 0);
    const uint8_t* p1 = Page(directory, bank, 1);
    const uint8_t* p2 = Page(directory, bank, 2);
    const uint8_t* p3 = Page(directory, bank, 3);
    if (bank == 0) {
      std::memcpy(record.lines, p0 + 176, sizeof(record.lines));
      sb[0] = p0[0];
      sb[255] = p0[1];
      std::memcpy(sb + 1, p0 + 2, 5);
      sb[6] = p0[128];
      std::memcpy(s.name, p0 + 129, kMachineNameLength);

      // Page 1 counts as holding settings only if the gas text at byte 21 is there and bytes 8-15
      // are not the gas codes. RecordToImage puts a settings row over bytes 3-20, so codes still
      // found there point to a plain copy of the common page.
      if (std::memcmp(p1 + 21, "9Ar", 3) == 0 && std::memcmp(p1 + 8, gases.codes, 8) != 0) {
        for (const Move& m : kSettingsTexts) std::memcpy(sb + m.settings, p1 + m.page, m.length);
        s.createdVersion = TakeVersionText(p1 + kVersionText1);
        s.accessedVersion = TakeVersionText(p1 + kVersionText2);
      } else {
        std::wstring w = WeldTexts().Text(61253);
        std::string narrow = WeldTexts().ToAnsi(w.empty() ? L"unknown" : w);
        for (char* text : {s.factory, s.department, s.production, s.machineId, s.createdBy, s.accessedBy}) {
          // The fields have a fixed 30 bytes: shorter text is padded with spaces, longer text is
          // cut, and no closing zero is written.
          std::memset(text, ' ', 30);
          std::memcpy(text, narrow.data(), narrow.size() < 30 ? narrow.size() : 30);
        }
        s.createdVersion = s.accessedVersion = 0;
        s.createdStamp = s.accessedStamp = 0;
      }
      std::memset(s.mac, 0, 6);
      std::memset(s.ipv4, 0, 4);
      s.udpPort = 0;
      if (HasNetworkIdentity(model)) {
        std::memcpy(s.mac, p2 + 3, 6);
        std::memcpy(s.ipv4, p2 + 9, 4);
        s.udpPort = uint16_t(p2[13] << 8 | p2[14]);
      }
    }
    std::memcpy(&record.marks[bank * 4], p0 + kMasks, 16);
    std::memcpy(record.parts[bank][0], p0 + kEntries, kPartsPerGroup);
    std::memcpy(record.parts[bank][1], p1 + kEntries, kPartsPerGroup);
    std::memcpy(record.parts[bank][2], p2 + kEntries, kPartsPerGroup);
    std::memcpy(record.parts[bank][3], p3 + kEntries, kPartsPerGroup);
  }
  return 16;
}

void ImageToRecord(DeviceRecord& record, const uint8_t* image, const DefaultGasBlock& gases) {
  std::memset(&record, 0, sizeof(record));
  uint16_t version;
  uint32_t model;
  DataVersionAndModel(image + kIdent, &version, &model);
  uint8_t directory[kDirectorySize];
  for (unsigned bank = 0; bank < kBanks; ++bank)
    for (unsigned group = 0; group < 4; ++group)
      std::memcpy(Page(directory, bank, group), image + GroupOffset(bank, group), kBlock);
  DirectoryToRecord(record, directory, version, model, gases);
  uint32_t extension;
  std::memcpy(&extension, image + kExtensionFlag, 4);
  // With a zero flag the extension settings stay at the zeros set above.
  if (extension) {
    const uint8_t* e = image + kExtension;
    // BuildDeviceImage writes these six values back to the same offsets, so both lists must stay
    // in step.
    const uint8_t taken[6] = {e[0], e[5], e[6], e[7], e[8], e[10]};
    std::memcpy(record.settings.extension, taken, 6);
  }
}

// The short form is packed: 32768 + 256 + 4 + 256 = 33284 bytes. Each piece moves to its place in
// the full image, the identification from 32768 to 0x80000; the rest of image is not touched.
void ExpandShortImage(const uint8_t* shortImage, uint8_t* image) {
  std::memcpy(image, shortImage, kBankSize);
  std::memcpy(image + kIdent, shortImage + kBankSize, kBlock);
  std::memcpy(image + kExtensionFlag, shortImage + kBankSize + kBlock, 4);
  std::memcpy(image + kExtension, shortImage + kBankSize + kBlock + 4, kBlock);
}

int DeviceKindIcon(uint32_t model) {
  switch (model) {
    case 49: return 29;
    case 52: case 53: case 54: case 55: return 49;
    case 56: return 34;
    default: return 54;
  }
}

// These numbers are not model numbers: 120 gives icon 34 here but 54 in DeviceKindIcon.
int DeviceIdentIcon(uint8_t identKind) {
  switch (identKind) {
    case 66: case 121: return 54;
    case 118: case 119: return 49;
    case 120: return 34;
    default: return 39;
  }
}

uint32_t NormalizeReceivedPart(unsigned bank, unsigned group, unsigned partNumber, uint8_t record[256],
                               DeviceRecord* machine) {
  // Without a machine the marks go into this temporary and are lost, and both versions count as 0,
  // but the record is still adapted.
  DeviceRecord none{};
  DeviceRecord& m = machine ? *machine : none;
  if (m.settings.dataVersion > 617) return 617;
  unsigned settingsVersion = NormalizeVersionNumber(m.settings.accessedVersion);
  if (settingsVersion >= 2042) return 2042;
  if (IsTigProcess(record[14])) return 0;
  // Bank 2, group 3 uses mask 11; part number 1 sets bit 1.
  uint32_t& mask = m.marks[(group + 4 * bank) % kGroupKeys];
  uint32_t bit = 1u << (partNumber % 32);
  if (record[64]) mask |= bit;
  record[64] = 0;
  // From 2024 up to 2041 only byte 64 is adapted; older data also gets bytes 65-70 set to 5, and
  // the mask itself is returned instead of a rule number.
  if (settingsVersion >= 2024) return 2024;
  for (int i = 65; i <= 70; ++i) {
    if (record[i] != 5) {
      mask |= bit;
      record[i] = 5;
    }
  }
  return mask;
}
