#pragma once
// The one entry of a machine backup archive, made from a device image: "1"
// with the whole image for a machine with 16 banks, else "0" with bank 0's
// four pages followed by the extra settings block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace backup {

constexpr std::size_t kImageSize = 524804;
constexpr std::size_t kShortEntrySize = 33024;  // 32768 + the extra settings block
constexpr std::size_t kBankBytes = 32768;
constexpr std::size_t kIdentOffset = 524288;
constexpr std::size_t kExtraFlagOffset = 524544;
constexpr std::size_t kExtraOffset = 524548;

struct BackupEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};

bool ImageHas16Banks(const uint8_t* image);
// image holds kImageSize bytes.
BackupEntry MakeBackupEntry(const uint8_t* image);

}  // namespace backup
