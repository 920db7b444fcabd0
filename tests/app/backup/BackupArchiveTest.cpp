// The archive writer and the backup password setting. The archives land in
// the build tree, where check_written_archives.py reads them with Python's
// zipfile.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backup/BackupDevice.h"
#include "app/backup/BackupPassword.h"
#include "resources/ResourceIds.h"
#include "tests/support/TestPaths.h"

namespace {

std::filesystem::path Folder() {
  std::filesystem::path p = z4test::BinaryPath("tests/app/backup/archives");
  std::filesystem::create_directories(p);
  return p;
}

// Blocks of their own content, compressible as machine memory is.
std::vector<uint8_t> Image(bool sixteenBanks) {
  // Sixteen banks of 32768 bytes make 524288; the other 516 bytes follow them. Bit 0x02 of byte
  // 150 in that tail marks a sixteen-bank machine.
  std::vector<uint8_t> image(524804);
  // Each 256-byte block starts with 32 bytes of its own number, kept to eight bits, and goes on
  // with a short repeating ramp. The added 3 makes the two images differ: block 5 starts with 5 in
  // one and with 8 in the other.
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = i % 256 < 32 ? uint8_t(i / 256 + (sixteenBanks ? 3 : 0)) : uint8_t(i % 7);
  // The pattern overwrote the marking byte too, so the bit is set or cleared after the loop.
  if (sixteenBanks)
    image[524288 + 150] |= 0x02;
  else
    image[524288 + 150] &= uint8_t(~0x02);
  return image;
}

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete on
  // return.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The stored value as raw bytes; empty when the key or the value is missing. The first query asks
// for the size only, the second fills the string.
std::string RegistryBlob() {
  HKEY key;
  std::string blob;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZNT\\Z4Tool\\Server", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return blob;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, L"BackupPassword", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    blob.resize(size);
    RegQueryValueExW(key, L"BackupPassword", nullptr, &type, reinterpret_cast<BYTE*>(&blob[0]), &size);
  }
  RegCloseKey(key);
  return blob;
}

}  // namespace

TEST(BackupArchive, OneAndSixteenBankImagesUnderTheDefaultAndAChangedPassword) {
  // An empty password means the default one. It also clears what an earlier run may have stored.
  ASSERT_TRUE(SetBackupPassword(""));
  EXPECT_EQ(GetBackupPassword(), "W.E.B.T hat nie Zx7 Format");
  const std::filesystem::path dir = Folder();
  for (bool sixteen : {false, true}) {
    const std::vector<uint8_t> image = Image(sixteen);
    const std::wstring name = sixteen ? L"sixteen" : L"one";
    Save(dir / (name + L".image"), image);
    // 0 means written; a failure is the id of the message text, as the refusals in the next test
    // show. The image is saved beside its archive for a comparison.
    EXPECT_EQ(WriteBackupArchive((dir / (name + L".z4b")).c_str(), image.data()), 0u);
  }

  const std::string secret = "Another secret 42";
  ASSERT_TRUE(SetBackupPassword(secret));
  EXPECT_EQ(GetBackupPassword(), secret);
  const std::string blob = RegistryBlob();
  EXPECT_FALSE(blob.empty());
  EXPECT_EQ(blob.find(secret), std::string::npos);  // never in clear
  EXPECT_EQ(WriteBackupArchive((dir / L"changed.z4b").c_str(), Image(false).data()), 0u);
  // Going back to the default removes the stored value instead of storing the default, and leaves
  // no changed password to later tests.
  ASSERT_TRUE(SetBackupPassword(""));
  EXPECT_EQ(RegistryBlob(), "");
  EXPECT_EQ(GetBackupPassword(), "W.E.B.T hat nie Zx7 Format");
}

TEST(BackupArchive, NoImageOrNoPathIsRefusedAndNothingIsLeftBeside) {
  const std::filesystem::path dir = Folder();
  EXPECT_EQ(WriteBackupArchive((dir / L"none.z4b").c_str(), nullptr), UINT(IDS_BACKUP_INTERNAL_ERROR));
  EXPECT_EQ(WriteBackupArchive(L"", Image(false).data()), UINT(IDS_BACKUP_WRITE_ERROR));
  // The writer does not create a missing folder; the check at the end holds it to that.
  EXPECT_EQ(WriteBackupArchive((dir / L"missing folder" / L"x.z4b").c_str(), Image(false).data()),
            UINT(IDS_BACKUP_WRITE_ERROR));
  EXPECT_FALSE(std::filesystem::exists(dir / L"none.z4b"));
  EXPECT_FALSE(std::filesystem::exists(dir / L"missing folder"));
}
