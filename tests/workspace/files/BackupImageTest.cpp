// The restore's reader of backup archives, over archives made by Info-ZIP
// (backup_fixtures.py): the two entry sizes become the image sent; an
// unencrypted entry, another password, a size of the port cache's short
// image and bytes that are no archive are refused with their verdict.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/workspace/files/Fixtures.h"
#include "workspace/files/BackupImage.h"
#include "workspace/model/MachineImage.h"

using backupimage::Verdict;

namespace {

const char kPassword[] = "W.E.B.T hat nie Zx7 Format";

std::vector<uint8_t> Archive(const std::string& name) { return Fixture("backups/" + name + ".z4b"); }
std::vector<uint8_t> Entry(const std::string& name) { return Fixture("backups/" + name + ".bin"); }

backupimage::Restored Read(const std::string& name, const char* password = kPassword) {
  std::vector<uint8_t> bytes = Archive(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return backupimage::ImageFromArchive(bytes.data(), bytes.size(), password);
}

TEST(BackupImage, RefusesWhatIsNoBackupOfThisProgram) {
  struct Case {
    const char* archive;
    const char* password;
    Verdict verdict;
  } cases[] = {
      {"unencrypted", kPassword, Verdict::kInvalidFile},
      {"otherpassword", kPassword, Verdict::kInvalidFile},
      {"short", "another password", Verdict::kInvalidFile},
      {"cachesize", kPassword, Verdict::kInvalidSize},
      {"notzip", kPassword, Verdict::kInvalidFile},
  };
  for (const Case& c : cases) {
    backupimage::Restored r = Read(c.archive, c.password);
    EXPECT_EQ(r.verdict, c.verdict) << c.archive;
    EXPECT_TRUE(r.image.empty()) << c.archive;
  }
}

TEST(BackupImage, AWholeImageIsSentAsItIs) {
  backupimage::Restored r = Read("whole");
  ASSERT_EQ(r.verdict, Verdict::kImage);
  EXPECT_EQ(r.image, Entry("whole"));
}

TEST(BackupImage, AShortEntryFillsBankZeroAndBothBlocksWithItsLast256Bytes) {
  for (const char* name : {"short", "renamed"}) {  // the first entry, whatever its name
    backupimage::Restored r = Read(name);
    ASSERT_EQ(r.verdict, Verdict::kImage) << name;
    ASSERT_EQ(r.image.size(), machineimage::kSize);
    const std::vector<uint8_t> entry = Entry(name);
    const uint8_t* extension = entry.data() + machineimage::kBankSize;
    EXPECT_EQ(0, std::memcmp(r.image.data(), entry.data(), machineimage::kBankSize)) << name;
    EXPECT_EQ(0, std::memcmp(r.image.data() + machineimage::kIdent, extension, 256)) << name;
    EXPECT_EQ(0, std::memcmp(r.image.data() + machineimage::kExtension, extension, 256)) << name;
    uint32_t flag = 0;
    std::memcpy(&flag, r.image.data() + machineimage::kExtensionFlag, 4);
    EXPECT_EQ(flag, 1u);
    // Everything else is zero: banks 1-15 are not sent from such a backup.
    for (size_t i = machineimage::kBankSize; i < machineimage::kIdent; ++i)
      if (r.image[i]) FAIL() << name << " byte " << i;
  }
}

TEST(BackupImage, ADamagedArchiveIsRefusedWithoutAnImage) {
  std::vector<uint8_t> bytes = Archive("short");
  ASSERT_GT(bytes.size(), 200u);
  for (size_t cut : {bytes.size() / 2, bytes.size() - 30, size_t(40)}) {
    backupimage::Restored r = backupimage::ImageFromArchive(bytes.data(), cut, kPassword);
    EXPECT_NE(r.verdict, Verdict::kImage) << cut;
  }
  std::vector<uint8_t> flipped = bytes;
  flipped[100] ^= 0x5A;  // inside the compressed data
  EXPECT_EQ(backupimage::ImageFromArchive(flipped.data(), flipped.size(), kPassword).verdict, Verdict::kInvalidFile);
}

}  // namespace
