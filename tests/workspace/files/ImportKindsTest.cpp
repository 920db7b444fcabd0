// What a file to import holds, over the files import_fixtures.py wrote from
// the formats' tables: every kind taken with its data, every damaged file
// refused with the text that says why.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/workspace/files/Fixtures.h"
#include "workspace/files/ImportKinds.h"
#include "workspace/model/MachineImage.h"

using importfile::Kind;

namespace {

TEST(ImportKinds, EachFileIsTakenAsItsKindOrRefusedWithItsReason) {
  const struct {
    const char* file;
    Kind kind;
    unsigned textId;  // refused: why
    size_t dataSize;  // taken as a checked file: the bytes handed on
  } cases[] = {
      {"machine_33024.z4b", Kind::kMachine, 0, 33284},
      {"machine_33284.z4b", Kind::kMachine, 0, 33284},
      {"part.z4b", Kind::kPart, 0, 256},
      {"gases.z4b", Kind::kGases, 0, 4 + 18},
      {"devices.z4b", Kind::kDevicePool, 0, 0},
      {"exported.z4b", Kind::kDevicePool, 0, 0},
      {"parts.z4b", Kind::kPartPool, 0, 0},
      {"Z4Pool.bin", Kind::kDevicePool, 0, 0},
      {"PartPool.bin", Kind::kPartPool, 0, 0},
      {"bad_sum.z4b", Kind::kRefused, importfile::kTextByteSum, 0},
      {"bad_digest.z4b", Kind::kRefused, importfile::kTextDigest, 0},
      {"truncated.z4b", Kind::kRefused, importfile::kTextTruncated, 0},
      // Cut inside a checked file: no trailer, and no pool's size either.
      {"truncated_machine.z4b", Kind::kRefused, importfile::kTextInvalidFileSize, 0},
      {"bad_size.z4b", Kind::kRefused, importfile::kTextInvalidFileSize, 0},
      {"bad_part_size.z4b", Kind::kRefused, importfile::kTextInvalidFileSize, 0},
      {"gas_count.z4b", Kind::kRefused, importfile::kTextGasCount, 0},
      {"gas_empty.z4b", Kind::kRefused, importfile::kTextEmpty, 0},
      {"mixed.z4b", Kind::kRefused, importfile::kTextMixedPool, 0},
      {"empty.z4b", Kind::kRefused, importfile::kTextEmpty, 0},
      {"odd_size.bin", Kind::kRefused, importfile::kTextInvalidFileSize, 0},
      {"backup.z4b", Kind::kRefused, importfile::kTextBackupArchive, 0},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = Fixture(std::string("imports/") + c.file);
    ASSERT_TRUE(!bytes.empty() || std::strcmp(c.file, "empty.z4b") == 0) << c.file;
    const importfile::Detected d = importfile::DetectImport(bytes.data(), bytes.size());
    EXPECT_EQ(d.kind, c.kind) << c.file;
    EXPECT_EQ(d.textId, c.textId) << c.file;
    if (c.dataSize) EXPECT_EQ(d.data.size(), c.dataSize) << c.file;
  }
}

TEST(ImportKinds, AMachineGetsTheProgramsFirmwareByteAndKeepsItsExtensionWhenItHasOne) {
  using namespace machineimage;
  for (const char* file : {"machine_33024.z4b", "machine_33284.z4b"}) {
    const std::vector<uint8_t> bytes = Fixture(std::string("imports/") + file);
    const importfile::Detected d = importfile::DetectImport(bytes.data(), bytes.size());
    ASSERT_EQ(d.data.size(), kShortSize) << file;
    EXPECT_EQ(d.data[kBankSize + kIdentFirmware], kFirmwareWritten) << file;
    // Bank 0 and the rest of the identification block as in the file.
    EXPECT_EQ(std::memcmp(d.data.data(), bytes.data(), kBankSize + kIdentFirmware), 0) << file;
    uint32_t flag;
    std::memcpy(&flag, d.data.data() + kBankSize + kBlock, 4);
    const bool full = bytes.size() == kShortSize + 12;
    EXPECT_EQ(flag, full ? 1u : 0u) << file;
    EXPECT_EQ(d.data[kShortSize - 1], full ? 255 : 0) << file;
  }
}

TEST(ImportKinds, AnOlderFileNamedLikeAPartPoolIsOneWhateverItsSize) {
  std::vector<uint8_t> parts(32768, 0x20);  // 128 parts, or one machine
  EXPECT_EQ(importfile::DetectImport(parts.data(), parts.size()).kind, Kind::kDevicePool);
  EXPECT_EQ(importfile::DetectImport(parts.data(), parts.size(), true).kind, Kind::kPartPool);
}

TEST(ImportKinds, AGasCountNotOfWholeEntriesTakesTheWholeOnesWithinTheData) {
  // Count 13 over 13 bytes: one whole entry, and the count handed on says so.
  std::vector<uint8_t> data(4 + 13, 'x');
  const uint32_t count = 13;
  std::memcpy(data.data(), &count, 4);
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  const uint32_t trailer[3] = {3, uint32_t(data.size()), sum};
  data.insert(data.end(), reinterpret_cast<const uint8_t*>(trailer),
              reinterpret_cast<const uint8_t*>(trailer) + 12);
  const importfile::Detected d = importfile::DetectImport(data.data(), data.size());
  ASSERT_EQ(d.kind, Kind::kGases);
  ASSERT_EQ(d.data.size(), 13u);
  uint32_t handed;
  std::memcpy(&handed, d.data.data(), 4);
  EXPECT_EQ(handed, 9u);
}

}  // namespace
