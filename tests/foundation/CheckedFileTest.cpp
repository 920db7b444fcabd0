// Checked data files on real files; the files of the round trip are also
// read by an independent Python reader afterwards (peer_checks.py).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/datafile/CheckedDataFile.h"
#include "tests/foundation/PeerDir.h"
#include "tests/support/TestPaths.h"

namespace {

// Writes checked data files to disk, then reads them back whole, damaged or under wrong terms.
// Scratch gives the path of a throwaway file, while the round trip uses a peer folder and lists
// its files in a manifest there. FileBytes and PutBytes go round the checked functions, so the
// tests see the raw bytes, trailer included, and can plant broken ones. Pattern supplies the data.
// In the failure test, bytes read before a refused write are compared with those found after it.
std::wstring Scratch(const std::wstring& name) {
  const std::string dir = z4test::ScratchDir();
  return std::wstring(dir.begin(), dir.end()) + L"\\" + name;
}

std::vector<uint8_t> FileBytes(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

void PutBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The same seed gives the same bytes on every run, because the sequence of std::mt19937 is fixed
// by the standard; the cast keeps the low byte of each number.
std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

}  // namespace

TEST(CheckedDataFile, RoundTripsAndPeerFiles) {
  const std::wstring dir = peer::Dir("checked");
  struct Case {
    const wchar_t* name;
    std::vector<uint8_t> data;
    DWORD tag;
  } cases[] = {
      {L"part.z4b", Pattern(256, 1), kCheckedTagPart},
      {L"pool33024.bin", Pattern(33024, 2), kCheckedTagPoolImage},
      {L"pool33284_ff.bin", std::vector<uint8_t>(33284, 0xFF), kCheckedTagPoolImage},
      {L"empty_part.z4b", {}, kCheckedTagPart},
      {L"variable.bin", [] { auto v = Pattern(104, 3); v[0] = 100; v[1] = v[2] = v[3] = 0; return v; }(),
       kCheckedTagVariable},
      {L"plain.bin", Pattern(77, 4), kCheckedNoTrailer},
  };
  // One line per file: name, tag (-1 for a file without trailer) and the size of the data without
  // the trailer.
  std::ofstream manifest(std::filesystem::path(dir + L"\\manifest.txt"));
  for (const Case& c : cases) {
    const std::wstring path = dir + L"\\" + c.name;
    ASSERT_TRUE(WriteCheckedFile(path.c_str(), c.data.data(), DWORD(c.data.size()), c.tag));
    // The writer goes through a file named path + ".tmp"; after a success it must be gone.
    EXPECT_EQ(GetFileAttributesW((path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // Tagged data grows by 12 bytes: 256 become 268 and the empty part still makes a file of 12,
    // while the 77 plain bytes stay 77.
    const size_t trailer = c.tag == kCheckedNoTrailer ? 0 : 12;
    EXPECT_EQ(FileBytes(path).size(), c.data.size() + trailer);

    // One byte more than the data, so that the empty case too has a real buffer to pass.
    std::vector<uint8_t> back(c.data.size() + 1);
    EXPECT_TRUE(ReadCheckedFile(path.c_str(), back.data(), int(c.data.size()), c.tag));
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), back.begin()));
    // The capacity is measured against the data, not the file: 257 is enough for the part although
    // its file has 268 bytes.
    EXPECT_TRUE(ReadCheckedFile(path.c_str(), back.data(), -1, c.tag, DWORD(back.size())));

    // A preset that matches no case, so a size that is never stored shows up, also where 0 is
    // expected.
    DWORD size = 12345;
    // The caller owns the returned block and releases it with free. Empty data still gives a
    // non-null block, as null means failure.
    BYTE* loaded = LoadCheckedFile(path.c_str(), &size, c.tag);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(size, c.data.size());
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), loaded));
    std::free(loaded);

    // Narrowing character by character works only because the names are plain ASCII.
    std::string n(c.name, c.name + wcslen(c.name));
    manifest << n << ' ' << long(c.tag == kCheckedNoTrailer ? -1 : long(c.tag)) << ' '
             << c.data.size() << '\n';
  }
}

TEST(CheckedDataFile, RefusesShortTruncatedAndWrongFiles) {
  const std::wstring part = Scratch(L"part.z4b");
  auto data = Pattern(256, 9);
  ASSERT_TRUE(WriteCheckedFile(part.c_str(), data.data(), 256, kCheckedTagPart));
  std::vector<uint8_t> buffer(40000);
  // The right size asked with the pool tag, a too large size, the wrong tag.
  EXPECT_FALSE(ReadCheckedFile(part.c_str(), buffer.data(), 33024, kCheckedTagPoolImage));
  EXPECT_FALSE(ReadCheckedFile(part.c_str(), buffer.data(), 256, kCheckedTagPoolImage));
  EXPECT_EQ(LoadCheckedFile(part.c_str(), nullptr, kCheckedTagPoolImage), nullptr);
  EXPECT_TRUE(ReadCheckedFile(part.c_str(), buffer.data(), 256, kCheckedTagPart));
  // Without a capacity, "the whole file" is refused: the buffer has no size.
  EXPECT_FALSE(ReadCheckedFile(part.c_str(), buffer.data(), -1, kCheckedTagPart));
  // One byte less than the 256 bytes of data.
  EXPECT_FALSE(ReadCheckedFile(part.c_str(), buffer.data(), -1, kCheckedTagPart, 255));

  // 256 data bytes and the 12 of the trailer; the cases below damage copies of it, with offsets
  // from 256 on falling in the trailer.
  const std::vector<uint8_t> good = FileBytes(part);
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  } damages[] = {
      {"one data byte changed", [&] { auto b = good; b[17] ^= 0x40; return b; }()},
      {"trailer cut off", std::vector<uint8_t>(good.begin(), good.begin() + 256)},
      {"truncated trailer", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"shorter than a trailer", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
      {"empty", {}},
      {"sum wrong", [&] { auto b = good; b[256 + 8] ^= 1; return b; }()},
      {"length wrong", [&] { auto b = good; b[256 + 4] ^= 1; return b; }()},
  };
  const std::wstring bad = Scratch(L"bad.z4b");
  // Each case overwrites the same file, and all three ways of reading must refuse it: with a fixed
  // size, as a whole into a buffer, and into a block of its own.
  for (const Damage& d : damages) {
    PutBytes(bad, d.bytes);
    EXPECT_FALSE(ReadCheckedFile(bad.c_str(), buffer.data(), 256, kCheckedTagPart)) << d.what;
    EXPECT_FALSE(ReadCheckedFile(bad.c_str(), buffer.data(), -1, kCheckedTagPart, 40000))
        << d.what;
    EXPECT_EQ(LoadCheckedFile(bad.c_str(), nullptr, kCheckedTagPart), nullptr) << d.what;
  }
  EXPECT_FALSE(ReadCheckedFile(Scratch(L"missing.bin").c_str(), buffer.data(), 1, 2));
  EXPECT_EQ(LoadCheckedFile(Scratch(L"missing.bin").c_str(), nullptr, 2), nullptr);

  // Plain data: n < 0 reads the whole file without any check.
  PutBytes(bad, {1, 2, 3});
  // Three bytes fit a capacity of exactly 3; with 2 the read is refused rather than cut short.
  EXPECT_TRUE(ReadCheckedFile(bad.c_str(), buffer.data(), -1, kCheckedNoTrailer, 3));
  EXPECT_FALSE(ReadCheckedFile(bad.c_str(), buffer.data(), -1, kCheckedNoTrailer, 2));
}

TEST(CheckedDataFile, FailedWriteKeepsTheGoodFile) {
  const std::wstring path = Scratch(L"keep.z4b");
  auto data = Pattern(256, 5);
  ASSERT_TRUE(WriteCheckedFile(path.c_str(), data.data(), 256, kCheckedTagPart));
  // Taken with the trailer, so the comparisons below cover the whole file and not just its data.
  const std::vector<uint8_t> before = FileBytes(path);
  auto other = Pattern(256, 6);

  // The temporary file cannot be created (a folder stands in its place).
  ASSERT_TRUE(CreateDirectoryW((path + L".tmp").c_str(), nullptr));
  EXPECT_FALSE(WriteCheckedFile(path.c_str(), other.data(), 256, kCheckedTagPart));
  EXPECT_EQ(FileBytes(path), before);
  // Without this the next write would fail for the same reason as the last, and the check for a
  // left-over .tmp would find the folder.
  RemoveDirectoryW((path + L".tmp").c_str());

  // The target cannot be replaced (another handle holds it unshared): failure,
  // the old file as it was and no .tmp left.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteCheckedFile(path.c_str(), other.data(), 256, kCheckedTagPart));
  // Must come before FileBytes, which could not open the file while this handle shares nothing.
  CloseHandle(held);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(GetFileAttributesW((path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

  // No folder: nothing written.
  EXPECT_FALSE(WriteCheckedFile(Scratch(L"no\\such\\dir.bin").c_str(), data.data(), 256, 2));
  // A null pointer is refused when the size is not zero.
  EXPECT_FALSE(WriteCheckedFile(path.c_str(), nullptr, 5, 2));
}
