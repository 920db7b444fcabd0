// The cache files of older servers' device images, checked with Info-ZIP:
// what this program writes opens with `unzip -P`, and what `zip -P` writes
// is taken only with the right password and size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "server/older/PeerCache.h"
#include "server/older/PeerChannel.h"

using namespace older;

namespace {

namespace fs = std::filesystem;

// Saves and loads cache files in a temporary directory and sets the external zip and unzip
// programs against the two functions. One test saves an image, unpacks it with unzip and loads it
// back; the other lets zip build archives around V4o.dat and expects only the encrypted one of
// full size to load. Scratch names its directory by process id and empties it at both ends, so
// leftovers of an earlier run can't mix in.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("older_cache_" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
};

std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kPeerImageSize);
  // The product is cut to a byte, so values climb by 4 or 5 and wrap, as 31 at i = 7; a shifted
  // image would not compare equal.
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 / 7);
  return image;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int Shell(const std::string& command) {
  // Output is thrown away and only the status counts: 0 is success, so a missing zip or unzip
  // fails the asserts too.
  return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST(PeerCache, FileNameNamesServerPortAndCom) {
  EXPECT_EQ(PeerCacheFile("C:/Z4", "10.0.0.2", 5551, 3).generic_string(),
            "C:/Z4/Cache/Z4@10.0.0.2_05551_COM003.dat");
}

TEST(PeerCache, WrittenFileOpensWithInfoZip) {
  Scratch s;
  const std::string password = "a cache password";
  fs::path file = PeerCacheFile(s.dir, "10.0.0.2", 5551, 1);
  auto image = Image();
  ASSERT_TRUE(SavePeerCacheFile(file, image.data(), password));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  fs::path out = s.dir / "out";
  ASSERT_EQ(Shell("unzip -P '" + password + "' -d '" + out.string() + "' '" + file.string() + "'"), 0);
  EXPECT_EQ(ReadAll(out / "V4o.dat"), image);
  // A wrong password does not open it.
  EXPECT_NE(Shell("unzip -o -P wrong -d '" + (s.dir / "bad").string() + "' '" + file.string() + "'"), 0);
  std::vector<uint8_t> back;
  ASSERT_TRUE(LoadPeerCacheFile(file, password, back));
  EXPECT_EQ(back, image);
}

TEST(PeerCache, InfoZipFilesNeedTheRightPasswordAndSize) {
  Scratch s;
  const std::string password = "a cache password";
  auto write = [&](const char* name, size_t size) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before zip reads it.
    std::ofstream(s.dir / "V4o.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Image().data()), std::streamsize(size));
    return s.dir / name;
  };
  fs::path good = write("good.zip", kPeerImageSize);
  ASSERT_EQ(Shell("cd '" + s.dir.string() + "' && zip -q -9 -P '" + password + "' good.zip V4o.dat"), 0);
  std::vector<uint8_t> image;
  EXPECT_TRUE(LoadPeerCacheFile(good, password, image));
  EXPECT_EQ(image, Image());
  EXPECT_FALSE(LoadPeerCacheFile(good, "another password", image));
  // The vector still held the good image; a failed load has to leave it empty.
  EXPECT_TRUE(image.empty());

  // One byte short: the password is right, so only the size can refuse it.
  fs::path shorter = write("short.zip", kPeerImageSize - 1);
  ASSERT_EQ(Shell("cd '" + s.dir.string() + "' && zip -q -9 -P '" + password + "' short.zip V4o.dat"), 0);
  EXPECT_FALSE(LoadPeerCacheFile(shorter, password, image));

  fs::path plain = write("plain.zip", kPeerImageSize);
  ASSERT_EQ(Shell("cd '" + s.dir.string() + "' && zip -q -9 plain.zip V4o.dat"), 0);
  EXPECT_FALSE(LoadPeerCacheFile(plain, password, image));  // not encrypted

  EXPECT_FALSE(LoadPeerCacheFile(s.dir / "missing.dat", password, image));
  std::ofstream(s.dir / "junk.dat") << "not an archive";
  EXPECT_FALSE(LoadPeerCacheFile(s.dir / "junk.dat", password, image));
}

}  // namespace
