// The port cache file: written and read back, and every archive that must
// count as no cache.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/cache/PortCache.h"
#include "foundation/zip/ZipArchive.h"
#include "tests/support/TestPaths.h"

namespace {

// Saves a device image to a cache file, reads it back, and hands the reader files that it must
// refuse. A cache file is a ZIP archive with one encrypted entry, so the tests also open or build
// such archives directly with CZipArchive. Each test has its own folder under the scratch
// directory and so meets no other test's files. A refused read gives a null pointer, which is why
// the tests check the result before looking at its bytes.
const char kPassword[] = "K.T.O.M ab yef Quenvlad7";

std::vector<uint8_t> Image() {
  std::vector<uint8_t> img(kDeviceImageSize);
  // The i >> 8 term makes neighbouring 256-byte blocks differ: byte 0 is 0 and byte 256 is 1. With
  // i * 7 alone the blocks would be identical, and a swapped block would go unnoticed.
  for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + (i >> 8));
  return img;
}

std::filesystem::path Folder(const char* name) {
  std::filesystem::path d = std::filesystem::path(z4test::ScratchDir()) / name;
  // This also succeeds when the folder is left over from an earlier run.
  std::filesystem::create_directories(d);
  return d;
}

TEST(PortCache, PathAndRoundTrip) {
  // The program folder itself may be missing too.
  const std::filesystem::path folder = Folder("roundtrip") / "program";
  const std::filesystem::path file = DeviceCacheFile(folder, 7);
  // The port number is padded to three digits, so 7 becomes 007.
  EXPECT_EQ(file, folder / "Cache" / "Z4COM007.dat");
  const std::vector<uint8_t> img = Image();
  ASSERT_TRUE(SaveCacheFile(file, img.data(), kPassword));  // makes the Cache folder
  // The image is written under a temporary name and then moved, so nothing with that name may
  // remain after a good save.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  std::unique_ptr<uint8_t[]> back = ReadCacheFile(file, kPassword);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back.get(), img.data(), img.size()), 0);
  EXPECT_FALSE(ReadCacheFile(file, "another password"));
  EXPECT_FALSE(ReadCacheFile(folder / "Cache" / "Z4COM008.dat", kPassword));

  // One encrypted, deflated entry under the fixed name.
  CZipArchive zip;
  ASSERT_TRUE(zip.Open(file));
  ASSERT_EQ(zip.GetCount(), 1u);
  CZipFileHeader info;
  ASSERT_TRUE(zip.GetFileInfo(0, info));
  EXPECT_EQ(info.m_name, "V4o.dat");
  EXPECT_TRUE(info.IsEncrypted());
  // 8 is the ZIP format's number for deflate.
  EXPECT_EQ(info.m_method, 8);
}

TEST(PortCache, ArchivesThatAreNoCache) {
  const std::filesystem::path folder = Folder("ignored");
  const std::vector<uint8_t> img = Image();
  struct Case {
    const char* what;
    const char* password;  // "" = entry not encrypted
    size_t size;
  } cases[] = {
      {"not encrypted", "", kDeviceImageSize},
      {"one byte short", kPassword, kDeviceImageSize - 1},
      {"one byte long", kPassword, kDeviceImageSize + 1},
  };
  std::vector<uint8_t> big(img);
  // The extra byte lets the "one byte long" case read kDeviceImageSize + 1 bytes without running
  // past the buffer.
  big.push_back(0);
  for (const Case& c : cases) {
    const std::filesystem::path file = folder / (std::string(c.what) + ".dat");
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(file, CZipArchive::zipCreate));
    zip.SetPassword(c.password);
    // The entry name is right in every case, so the size or the missing encryption must be what
    // makes the reader refuse.
    ASSERT_TRUE(zip.AddNewFile(big.data(), c.size, "V4o.dat", 9));
    // Closing completes the archive on disk before the reader opens it.
    ASSERT_TRUE(zip.Close());
    EXPECT_FALSE(ReadCacheFile(file, kPassword)) << c.what;
  }
  // Not an archive at all.
  const std::filesystem::path junk = folder / "junk.dat";
  // The text starts with the letters that open a ZIP signature, so a look at the first two bytes
  // would not be enough to refuse it. The unnamed stream closes at the end of the statement,
  // before the read.
  std::ofstream(junk, std::ios::binary) << "PK this is not a zip";
  EXPECT_FALSE(ReadCacheFile(junk, kPassword));
}

TEST(PortCache, InterruptedSaveIsReplacedByTheNext) {
  const std::filesystem::path folder = Folder("interrupted");
  const std::filesystem::path file = DeviceCacheFile(folder, 3);
  std::vector<uint8_t> img = Image();
  ASSERT_TRUE(SaveCacheFile(file, img.data(), kPassword));
  // A save that stopped before the move left its temporary file behind.
  std::ofstream(file.string() + ".tmp", std::ios::binary) << "half written";
  // Without write permission the old file is read-only, and the next save must still be able to
  // replace it.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // One changed byte tells the new image from the old one; otherwise a save that left the old file
  // in place would pass.
  img[100] ^= 0xFF;
  ASSERT_TRUE(SaveCacheFile(file, img.data(), kPassword));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  std::unique_ptr<uint8_t[]> back = ReadCacheFile(file, kPassword);
  ASSERT_TRUE(back);
  EXPECT_EQ(back[100], img[100]);
}

}  // namespace
