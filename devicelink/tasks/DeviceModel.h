#pragma once
// What the task handlers read from a device's identification block and how
// they address its blocks. Plain code.
#include <cstdint>
#include <string>
#include <vector>

struct DeviceModelInfo {
  uint16_t version;  // 0, 500 + firmware byte, or 999
  uint32_t kind;     // device kind character
};

DeviceModelInfo DeviceModel(const uint8_t ident[256]);

// Identification bytes.
namespace ident {
constexpr int kCurrentPart = 82;
constexpr int kCurrentBank = 115;
constexpr int kPagesMinusOne = 118;
constexpr int kKind = 128;
constexpr int kAddressing = 150;  // bit 1 = 16 banks
constexpr int kFirmware = 183;    // below 100 = old firmware
constexpr int kClock = 184;       // u32 device seconds
constexpr int kAck0 = 192;
constexpr int kAck1 = 193;
inline bool Extended(const uint8_t* b) { return (b[kAddressing] & 2) != 0; }
inline int Banks(const uint8_t* b) { return Extended(b) ? 16 : 1; }
inline int Pages(const uint8_t* b) { return (b[kPagesMinusOne] > 3 ? 3 : b[kPagesMinusOne]) + 1; }
inline bool OldFirmware(const uint8_t* b) { return b[kFirmware] < 100; }
}  // namespace ident

// The page byte of block byte B of bank b, page g on a device with or
// without extended addressing (part and header blocks of banks above 0).
uint8_t TaskPageByte(uint8_t blockByte, int bank, int page, bool extended);

// FALSE for the codes after which a transfer is tried again (0, 2, 6, 13).
bool IsFatalError(unsigned code);

// The progress text's name of a block, in the language in force; empty for
// blocks without one.
std::wstring DescribeBlock(uint8_t blockByte, int page, bool useGroups);
// The six labels of a language in order: welding data, measurement values
// (%d), intermediate, error page (%d), group and part (%d, %d), seam (%d). A
// label that is empty, missing or takes other arguments than the built-in
// one keeps the built-in label; an empty list brings all of them back.
void SetBlockLabels(const std::vector<std::wstring>& labels);
std::vector<std::wstring> BuiltInBlockLabels();

// Every 256 bytes 0, or every 0xFF, at bytes 0-7 and 248-255.
bool IsEmptyRecord(const uint8_t* record);
