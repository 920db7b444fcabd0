#pragma once
// A machine's memory as one byte image (16 banks of 4 groups of 32 blocks,
// the identification block, the extension flag and block), its short form,
// the group directory and the conversions between an image and a
// DeviceRecord. Plain code.
#include <cstddef>
#include <cstdint>

#include "welddata/record/WeldRecord.h"
#include "workspace/model/Records.h"

namespace machineimage {
constexpr size_t kSize = 0x80204;  // 524804
constexpr size_t kBankSize = 32768;
constexpr size_t kGroupSize = 8192;
constexpr size_t kBlock = 256;
constexpr size_t kIdent = 0x80000;
constexpr size_t kExtensionFlag = 0x80100;
constexpr size_t kExtension = 0x80104;
constexpr size_t kShortSize = 33284;
constexpr size_t kDirectorySize = 16384;
constexpr size_t kDirectoryBank = 1024;
// Identification bytes.
constexpr size_t kIdentLastGroup = 118;
constexpr size_t kIdentModel = 128;
constexpr size_t kIdentFlags = 150;  // bit 0x02: 16 banks
constexpr size_t kIdentFirmware = 183;
constexpr size_t kIdentKind = 253;
constexpr uint8_t kSixteenBanks = 0x02;
// Directory page bytes.
constexpr size_t kEntries = 97;  // 31 part entries, bit 7 = used
constexpr size_t kMasks = 159;   // page 0: four u32 adjusted-parts masks
constexpr uint8_t kFirmwareWritten = 100;  // firmware byte of images the program builds

inline size_t GroupOffset(unsigned bank, unsigned group) { return bank * kBankSize + group * kGroupSize; }
inline size_t PartOffset(unsigned bank, unsigned group, unsigned index) {
  return GroupOffset(bank, group) + (index + 1) * kBlock;
}
}  // namespace machineimage

// Data version and model number from the identification block.
void DataVersionAndModel(const uint8_t ident[256], uint16_t* version, uint32_t* model);

// The 16384-byte group directory of a record; msCounter gives bytes 7 and 96
// of the common page.
void RecordToImage(const DeviceRecord& record, uint8_t directory[machineimage::kDirectorySize],
                   uint32_t msCounter, const DefaultGasBlock& gases);
// The directory to send to a machine, or to build its image on, when what
// the machine holds is known: held (its group directory as last read from it
// or written to it), with only the bytes replaced in which the record's own
// directory differs from the directory of the record read back from held, so
// that no byte the record does not change changes, and the difference marks,
// which are the record's; the counter bytes 7 and 96 stay the machine's. version and model: those of the
// machine's identification block. Returns the pages that differ from held (bit 4 x bank + page).
uint64_t RecordOntoHeld(const DeviceRecord& record, const uint8_t held[machineimage::kDirectorySize],
                        uint16_t version, uint32_t model, const DefaultGasBlock& gases,
                        uint8_t out[machineimage::kDirectorySize]);
// Fills a record from a directory; 16.
unsigned DirectoryToRecord(DeviceRecord& record, const uint8_t directory[machineimage::kDirectorySize],
                           uint16_t version, uint32_t model, const DefaultGasBlock& gases);
// A record from a whole image.
void ImageToRecord(DeviceRecord& record, const uint8_t* image, const DefaultGasBlock& gases);
// The short form (bank 0, identification, extension flag and block) into a
// zeroed full image.
void ExpandShortImage(const uint8_t* shortImage, uint8_t* image);

// Tree images of machines: by model number, and by identification byte 253.
int DeviceKindIcon(uint32_t model);
int DeviceIdentIcon(uint8_t identKind);

// The directory entry of a part record: used, kind, mode bits.
inline uint8_t PartEntry(const uint8_t* record) {
  return uint8_t(0x80 | (record[14] & 0x0F) | ((record[15] & 7) << 4));
}

// Adapts a received part of older machine data (bytes 64-70) and marks it
// in the machine's adjusted-parts mask; the code of the rule that applied.
uint32_t NormalizeReceivedPart(unsigned bank, unsigned group, unsigned partNumber, uint8_t record[256],
                               DeviceRecord* machine);
