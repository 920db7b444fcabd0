// MD5 of files of random sizes; md5sum checks the digests afterwards
// (peer_checks.py runs "md5sum -c" on the manifest written here).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/md5/Md5.h"
#include "tests/foundation/PeerDir.h"

TEST(Md5Files, DigestsOfRandomSizedFilesForMd5sum) {
  const std::wstring dir = peer::Dir("md5");
  std::mt19937 rng(GetTickCount());
  std::ofstream manifest(std::filesystem::path(dir + L"\\MD5SUMS"), std::ios::binary);
  // Fixed sizes around the padding boundary, then random ones.
  std::vector<size_t> sizes = {0, 55, 56, 64, 65};
  for (int i = 0; i < 12; ++i) sizes.push_back(rng() % 300000);
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<uint8_t> data(sizes[i]);
    for (auto& b : data) b = uint8_t(rng());
    const std::string name = "sample" + std::to_string(i) + ".bin";
    {
      std::ofstream f(std::filesystem::path(dir) / name, std::ios::binary);
      f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    // Fed in uneven pieces, as a file is read.
    CMD5 md5;
    size_t at = 0;
    while (at < data.size()) {
      size_t piece = std::min<size_t>(data.size() - at, 1 + rng() % 5000);
      md5.Update(data.data() + at, uint32_t(piece));
      at += piece;
    }
    wchar_t* hex = md5.FinalHex();
    ASSERT_NE(hex, nullptr);
    std::string digest(hex, hex + 32);
    std::free(hex);
    manifest << digest << "  " << name << "\n";
  }
}
