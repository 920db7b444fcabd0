#pragma once
// What a file brought into the workspace holds, decided from its bytes
// alone before anything changes: a machine or a part saved as a checked
// data file, a gas table block, a device pool or a part pool file (the pool
// its records belong in), or why it is refused. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace importfile {

enum class Kind { kRefused, kMachine, kPart, kGases, kDevicePool, kPartPool };

struct Detected {
  Kind kind = Kind::kRefused;
  unsigned textId = 0;  // refused: the text that says why
  // kMachine: the 33284-byte short image (its firmware byte set to the
  // program's own); kPart: the 256-byte record; kGases: u32 byte count and
  // the 9-byte entries it counts.
  std::vector<uint8_t> data;
};

// Refusal texts.
constexpr unsigned kTextInvalidFileSize = 64156;
constexpr unsigned kTextInvalidFile = 64162;
constexpr unsigned kTextBackupArchive = 64492;  // "%s" is the file
constexpr unsigned kTextByteSum = 64530;
constexpr unsigned kTextDigest = 64531;
constexpr unsigned kTextTruncated = 64532;
constexpr unsigned kTextGasCount = 64533;
constexpr unsigned kTextMixedPool = 64534;
constexpr unsigned kTextEmpty = 64535;

// partPoolName: the file is named like a part pool ("PartPool.bin",
// "PtPreset.bin"), which decides an older-format file whose size fits both
// pools.
Detected DetectImport(const uint8_t* data, size_t size, bool partPoolName = false);

}  // namespace importfile
