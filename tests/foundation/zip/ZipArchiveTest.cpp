// The ZIP kit: its own archives read back, archives of Info-ZIP and Python
// (made at build time) read byte for byte, and the errors of damaged input.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zip/ZipArchive.h"
#include "tests/support/TestPaths.h"

using z4zip::ZipError;
using Bytes = std::vector<uint8_t>;

namespace {

// The password cases of the iz_*_pw.zip fixtures run against this text, so those archives must be
// made with exactly it; a change here needs the fixtures built anew.
const char kPassword[] = "Secret pass.word 7";

// Returns the whole file as bytes. A file that cannot be opened gives an empty vector and no test
// failure, so callers must notice that through a size check or a comparison.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& name) {
  return z4test::BinaryPath("zip-fixtures/" + name);
}

// A machine-image-like buffer: sparse 256-byte blocks with some fields.
Bytes DeviceImage(std::size_t size = 524804) {
  // The vector starts out zeroed, and whatever the loop skips stays zero, including a tail shorter
  // than a block: the default size is 2050 blocks and 4 bytes.
  Bytes b(size);
  // A fixed seed makes each call repeat the same sequence, so two calls with one size give equal
  // buffers.
  std::mt19937 rnd(11);
  for (std::size_t block = 0; block + 256 <= size; block += 256) {
    // About two blocks in three stay all zero.
    if (rnd() % 3) continue;
    // Fills 48 even offsets of the block with values below 64. Together with the zero blocks this
    // makes data that shrink well, which the round-trip test needs when it expects method 8.
    for (std::size_t k = 0; k < 96; k += 2) b[block + k] = static_cast<uint8_t>(rnd() % 64);
  }
  return b;
}

// Pseudo-random bytes from a fixed seed. Deflate cannot shrink them, so they serve as the payload
// that must end up stored.
Bytes Noise(std::size_t size) {
  Bytes b(size);
  std::mt19937 rnd(5);
  for (auto& x : b) x = static_cast<uint8_t>(rnd());
  return b;
}

// A memory archive with the given entries.
Bytes MakeArchive(const std::vector<std::pair<std::string, Bytes>>& entries, int level,
                  const std::string& password, const std::string& comment = std::string()) {
  // The checks here are EXPECT and not ASSERT because ASSERT returns without a value, which a
  // function returning Bytes does not allow. A failed step is recorded and the rest still runs.
  CZipArchive zip;
  EXPECT_TRUE(zip.CreateMemory());
  zip.SetPassword(password);
  if (!comment.empty()) EXPECT_TRUE(zip.SetGlobalComment(comment));
  for (const auto& [name, data] : entries)
    EXPECT_TRUE(zip.AddNewFile(data.data(), data.size(), name, level)) << zip.GetLastErrorText();
  // Close comes before DetachMemory, so that the bytes handed out are the finished archive.
  EXPECT_TRUE(zip.Close()) << zip.GetLastErrorText();
  return zip.DetachMemory();
}

// Opens bytes, extracts entry 0 and returns the error (None on success).
ZipError ExtractFirst(const Bytes& archive, const std::string& password, Bytes& out,
                      std::size_t maxSize = 1 << 24, std::string* text = nullptr) {
  CZipArchive zip;
  out.assign(3, 0xEE);  // must come back empty on failure
  if (!zip.OpenMemory(archive.data(), archive.size())) {
    // When opening fails, ExtractToMemory is never called, so the marker bytes are removed here.
    // Callers can then expect an empty buffer after either kind of failure.
    out.clear();
    if (text) *text = zip.GetLastErrorText();
    return zip.GetLastError();
  }
  zip.SetPassword(password);
  // The result is not looked at here because the caller gets the outcome as the error code.
  zip.ExtractToMemory(0, out, maxSize);
  if (text) *text = zip.GetLastErrorText();
  return zip.GetLastError();
}

// Copies through memcpy because ZIP fields may lie at unaligned offsets. The value takes the
// host's byte order, which matches the format on little-endian machines. There is no range check:
// at + 4 must not exceed the buffer size.
uint32_t Read32(const Bytes& b, std::size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Write32(Bytes& b, std::size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// Offset of the first central directory record, from the end record.
std::size_t CentralDirOffset(const Bytes& b) {
  // Starts at size - 22, the last place where an end record with no comment fits, and walks back
  // to 0. With the 9-byte comment "a comment" the record is found at size - 31. The buffer must
  // hold at least 21 bytes, or the unsigned start wraps. The field at offset 16 is the directory's
  // start, which is an index into b only when nothing precedes the first entry.
  for (std::size_t p = b.size() - 22 + 1; p-- > 0;)
    if (Read32(b, p) == 0x06054b50) return Read32(b, p + 16);
  ADD_FAILURE() << "no end record";
  return 0;
}

}  // namespace

TEST(ZipRoundTrip, EveryLevelPasswordAndPayloadReadsBack) {
  const Bytes image = DeviceImage(), noise = Noise(5000), empty;
  const std::string text(3000, 'x');
  const Bytes textBytes(text.begin(), text.end());
  for (int level : {0, 1, 6, 9, -1}) {
    // The empty string stands for an archive without encryption, so each level runs once plain and
    // once encrypted.
    for (const std::string password : {"", kPassword}) {
      SCOPED_TRACE("level " + std::to_string(level) + " password '" + password + "'");
      // The order matters: the expected method below is chosen by index, with 0 and 3 as the
      // payloads that shrink and 1 and 2 as those that do not.
      std::vector<std::pair<std::string, Bytes>> entries = {
          {"V4o.dat", image}, {"noise", noise}, {"empty", empty}, {"dir/text.txt", textBytes}};
      // The comment contains a line break as CR and LF, so a text-mode conversion on the way would
      // show up.
      Bytes archive = MakeArchive(entries, level, password, "global\r\ncomment");
      CZipArchive zip;
      ASSERT_TRUE(zip.OpenMemory(archive.data(), archive.size())) << zip.GetLastErrorText();
      EXPECT_EQ(zip.GetGlobalComment(), "global\r\ncomment");
      EXPECT_EQ(zip.GetPrefixSize(), 0u);
      ASSERT_EQ(zip.GetCount(), entries.size());
      zip.SetPassword(password);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const Bytes& data = entries[i].second;
        CZipFileHeader h;
        ASSERT_TRUE(zip.GetFileInfo(i, h));
        EXPECT_EQ(h.m_name, entries[i].first);
        EXPECT_EQ(h.m_uncomprSize, data.size());
        EXPECT_EQ(h.IsEncrypted(), !password.empty());
        // Smart storing: data that do not shrink are stored.
        bool deflated = level != 0 && (i == 0 || i == 3);
        EXPECT_EQ(h.m_method, deflated ? 8 : 0) << h.m_name;
        EXPECT_EQ(zip.FindFile(entries[i].first), static_cast<long>(i));
        Bytes out;
        // The bound is exactly the entry's size, so a limit equal to the size must be accepted.
        // For the empty entry that means a limit of 0.
        ASSERT_TRUE(zip.ExtractToMemory(i, out, data.size())) << zip.GetLastErrorText();
        EXPECT_TRUE(out == data) << h.m_name;
      }
      EXPECT_EQ(zip.FindFile("missing"), -1);
    }
  }
}

TEST(ZipRoundTrip, FileArchiveWithEntryFromFileAndFixedTime) {
  const std::string dir = z4test::ScratchDir();
  const Bytes image = DeviceImage();
  {
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the archive reads it.
    std::ofstream(dir + "/image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());
  }
  {
    // The inner scope ends the writing object before the same file is opened again for reading.
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(dir + "/a.zip", CZipArchive::zipCreate));
    zip.SetPassword(kPassword);
    // Set before the entries are added. DOS time stamps count seconds in steps of two, so the
    // second must be even to come back unchanged: 58 does, 59 could not.
    zip.SetEntryTime(z4zip::MakeDosStamp(2024, 4, 1, 13, 45, 58));
    ASSERT_TRUE(zip.AddNewFileFromPath(dir + "/image.bin", "1", 9)) << zip.GetLastErrorText();
    CZipMemFile mem(image.data(), 33024);
    ASSERT_TRUE(zip.AddNewFile(mem, "0", 9));
    ASSERT_TRUE(zip.Close()) << zip.GetLastErrorText();
  }
  CZipArchive zip;
  ASSERT_TRUE(zip.Open(dir + "/a.zip")) << zip.GetLastErrorText();
  ASSERT_EQ(zip.GetCount(), 2u);
  CZipFileHeader h;
  ASSERT_TRUE(zip.GetFileInfo(0, h));
  // Entries keep the order in which they were added, not the order of their names: "1" has index 0
  // and "0" has index 1.
  EXPECT_EQ(h.m_name, "1");
  EXPECT_EQ((std::vector<int>{h.Year(), h.Month(), h.Day(), h.Hour(), h.Minute(), h.Second()}),
            (std::vector<int>{2024, 4, 1, 13, 45, 58}));
  // The mask picks bit 0, encryption, and bit 3, sizes and CRC in a data descriptor after the
  // data. Only bit 0 may be set.
  EXPECT_EQ(h.m_flags & 0x0009, 0x0001);  // encrypted, no data descriptor
  zip.SetPassword(kPassword);
  CZipMemFile out;
  ASSERT_TRUE(zip.ExtractToMemory(1, out, 33024));
  EXPECT_TRUE(out.Bytes() == Bytes(image.begin(), image.begin() + 33024));
  // Read-only: nothing can be added.
  EXPECT_FALSE(zip.AddNewFile("x", 1, "x"));
  EXPECT_EQ(zip.GetLastError(), ZipError::ReadOnly);
}

TEST(ZipRoundTrip, EncryptionHeadersAreRandom) {
  const Bytes data = DeviceImage(33284);
  Bytes a = MakeArchive({{"V4o.dat", data}}, 9, kPassword);
  Bytes b = MakeArchive({{"V4o.dat", data}}, 9, kPassword);
  // Same data, name and level must give the same length. This also keeps the three-iterator
  // comparison below inside b.
  ASSERT_EQ(a.size(), b.size());
  // Bytes 30.. (after the 30-byte header and the 7-byte name) hold the header.
  EXPECT_FALSE(std::equal(a.begin() + 37, a.begin() + 48, b.begin() + 37));
}

TEST(ZipPeers, ReadsInfoZipAndPythonArchivesByteForByte) {
  std::ifstream list(FixturePath("fixtures.txt"));
  ASSERT_TRUE(list.good()) << "fixtures missing: " << FixturePath("fixtures.txt");
  std::string line;
  int archives = 0;
  // Each row holds an archive name, a password and a comment file, separated by tabs. A "-" in the
  // second or third column means none.
  while (std::getline(list, line)) {
    std::istringstream row(line);
    std::string name, password, commentFile;
    std::getline(row, name, '\t');
    std::getline(row, password, '\t');
    std::getline(row, commentFile, '\t');
    if (password == "-") password.clear();
    SCOPED_TRACE(name);
    ++archives;
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(FixturePath(name))) << zip.GetLastErrorText();
    if (commentFile != "-") {
      Bytes c = ReadFile(FixturePath(commentFile));
      EXPECT_EQ(zip.GetGlobalComment(), std::string(c.begin(), c.end()));
    }
    if (name == "sfx_prefix.zip") EXPECT_EQ(zip.GetPrefixSize(), 3072u);
    ASSERT_GE(zip.GetCount(), 2u);
    zip.SetPassword(password);
    for (std::size_t i = 0; i < zip.GetCount(); ++i) {
      CZipFileHeader h;
      ASSERT_TRUE(zip.GetFileInfo(i, h));
      EXPECT_EQ(h.IsEncrypted(), !password.empty()) << h.m_name;
      // The entry's name is also the path of its original in the fixture directory, so each entry
      // needs a file of that name beside the archives.
      Bytes expected = ReadFile(FixturePath(h.m_name));
      Bytes out;
      ASSERT_TRUE(zip.ExtractToMemory(i, out, 1 << 20)) << h.m_name << ": " << zip.GetLastErrorText();
      EXPECT_TRUE(out == expected) << h.m_name;
    }
  }
  // Keeps a shortened or empty list from passing unnoticed, since the loop would then check little
  // or nothing.
  EXPECT_GE(archives, 8);
}

// The traditional cipher's check of a password against an archive's first
// entry, written from the format's description and apart from the kit: true
// when the twelfth decrypted header byte is the entry's check value.
bool PassesCheckByte(const Bytes& archive, const std::string& password) {
  // One byte of the reflected CRC-32, bit by bit and without the usual inversions. The subtraction
  // turns the low bit into a full mask: a crc of 1 becomes 0xEDB88320, a crc of 2 simply becomes
  // 1.
  auto crcByte = [](uint32_t crc, uint8_t c) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    return crc;
  };
  // The format fixes these start values; the password is then mixed in byte by byte before
  // anything is decrypted.
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  // The order of the three steps is part of the cipher: k1 uses the new k0, and k2 uses the top
  // byte of the new k1.
  auto update = [&](uint8_t c) {
    k0 = crcByte(k0, c);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = crcByte(k2, static_cast<uint8_t>(k1 >> 24));
  };
  for (char c : password) update(static_cast<uint8_t>(c));
  const uint16_t flags = static_cast<uint16_t>(archive[6] | archive[7] << 8);
  // With flag bit 3 set, the check value is the high byte of the time field at 10, so byte 11.
  // Otherwise it is the high byte of the CRC field at 14, so byte 17.
  const uint8_t expected = (flags & 0x0008) ? archive[11] : archive[17];  // time or CRC, high byte
  // The data start after the fixed 30 bytes, the name and the extra field, whose lengths are
  // little-endian at 26 and 28. A 7-byte name without an extra field gives 37.
  const std::size_t header = 30 + (archive[26] | archive[27] << 8) + (archive[28] | archive[29] << 8);
  uint8_t plain = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    // Only 16 bits are kept, so the product on the next line fits into 32 bits. Its second byte is
    // the key stream byte.
    const uint32_t t = (k2 | 2) & 0xFFFF;
    plain = static_cast<uint8_t>(archive[header + i] ^ ((t * (t ^ 1)) >> 8));
    // The keys advance with the decrypted byte, not the encrypted one; otherwise all following
    // bytes would come out wrong. After the loop, plain holds the twelfth byte.
    update(plain);
  }
  return plain == expected;
}

TEST(ZipPeers, WrongPasswordOnInfoZipArchiveWithDataDescriptors) {
  // Info-ZIP writes encrypted entries with data descriptors: the check byte is
  // the time's high byte, not the CRC's. Its encryption header is random, so
  // one wrong password in 256 passes the check byte: the wrong passwords here
  // are chosen by an independent check, and one that passes must still be
  // refused by the data's CRC.
  for (const char* name : {"iz_deflate_pw.zip", "iz_store_pw.zip", "iz_stream_pw.zip"}) {
    SCOPED_TRACE(name);
    Bytes archive = ReadFile(FixturePath(name)), out;
    // An unreadable fixture comes back empty, and PassesCheckByte indexes the archive without
    // range checks, so this must stop the test first.
    ASSERT_GT(archive.size(), 64u);
    // Proves the independent check on the right password before it is used to sort the wrong ones.
    ASSERT_TRUE(PassesCheckByte(archive, kPassword));
    std::string failing, passing;
    // Ends as soon as one candidate of each kind is known. At one pass in 256, the 4096 tries
    // bring about 16 passing candidates on average, so a miss is very unlikely but possible.
    for (int i = 0; i < 4096 && (failing.empty() || passing.empty()); ++i) {
      // The lower-case first letter differs from the real password, so no candidate can be the
      // right one.
      const std::string candidate = "secret pass.word " + std::to_string(i);
      (PassesCheckByte(archive, candidate) ? passing : failing) = candidate;
    }
    ASSERT_FALSE(failing.empty());
    EXPECT_EQ(ExtractFirst(archive, failing, out), ZipError::WrongPassword) << failing;
    EXPECT_TRUE(out.empty());
    // Finding no passing candidate is chance and not an error, so this part is skipped then.
    if (!passing.empty()) {
      std::string text;
      const ZipError e = ExtractFirst(archive, passing, out, 1 << 24, &text);
      EXPECT_TRUE(e == ZipError::CrcMismatch || e == ZipError::Damaged) << passing << ": " << text;
      EXPECT_TRUE(out.empty());
    }
    // An absent password must be told apart from a wrong one.
    EXPECT_EQ(ExtractFirst(archive, "", out), ZipError::PasswordRequired);
    EXPECT_EQ(ExtractFirst(archive, kPassword, out), ZipError::None);
  }
}

TEST(ZipOpen, DataInFrontOfTheFirstEntry) {
  const Bytes data = DeviceImage(40000);
  Bytes archive = MakeArchive({{"a", data}, {"b", Noise(100)}}, 9, kPassword);
  for (std::size_t stubSize : {1u, 512u, 70000u}) {
    // The offsets inside the archive were written before the stub was put in front, so they are
    // all too small by stubSize and the reader has to make up for it. The repeated filler byte
    // cannot form a record signature.
    Bytes sfx(stubSize, 0x4D);
    sfx.insert(sfx.end(), archive.begin(), archive.end());
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenMemory(sfx.data(), sfx.size())) << zip.GetLastErrorText();
    EXPECT_EQ(zip.GetPrefixSize(), stubSize);
    zip.SetPassword(kPassword);
    Bytes out;
    ASSERT_TRUE(zip.ExtractToMemory(0, out, data.size())) << zip.GetLastErrorText();
    EXPECT_TRUE(out == data);
  }
}

TEST(ZipErrors, DamagedAndTruncatedArchivesGiveClearErrors) {
  const Bytes data = DeviceImage(60000);
  // The comment's 9 bytes put the 22-byte end record at size - 31. Two cases below count on that:
  // the one that keeps only the last 31 bytes, and the one that overwrites the directory size at
  // offset 12 of the record. Another comment length means changing both.
  const Bytes deflated = MakeArchive({{"V4o.dat", data}}, 9, "", "a comment");
  const Bytes stored = MakeArchive({{"V4o.dat", data}}, 0, "");
  const Bytes encrypted = MakeArchive({{"V4o.dat", data}}, 9, kPassword);
  // The fixed local header and the 7 characters of "V4o.dat"; the entry has to keep a name of that
  // length.
  const std::size_t dataStart = 30 + 7;
  struct Case {
    const char* what;
    // Names the archive to copy, and its address also decides which password the loop uses.
    const Bytes* base;
    std::function<void(Bytes&)> damage;
    std::vector<ZipError> expected;  // any of these
  };
  // Makes a damage function for one byte. XOR with a nonzero value changes the byte whatever it
  // held, so the damage cannot be without effect.
  auto flip = [](std::size_t at) { return [at](Bytes& b) { b[at] ^= 0x55; }; };
  const std::vector<Case> cases = {
      {"cut in the middle", &deflated, [](Bytes& b) { b.resize(b.size() / 2); }, {ZipError::Truncated}},
      {"last byte missing", &deflated, [](Bytes& b) { b.pop_back(); }, {ZipError::Truncated}},
      {"end record only",
       &deflated,
       [](Bytes& b) { b.erase(b.begin(), b.end() - 31); },
       {ZipError::Truncated, ZipError::Damaged}},
      {"empty file", &deflated, [](Bytes& b) { b.clear(); }, {ZipError::NotAnArchive}},
      {"not an archive", &deflated, [](Bytes& b) { b.assign(100, 'a'); }, {ZipError::NotAnArchive}},
      {"deflate data changed", &deflated, flip(dataStart + 20), {ZipError::Damaged, ZipError::CrcMismatch}},
      {"stored data changed", &stored, flip(dataStart + 1000), {ZipError::CrcMismatch}},
      {"encrypted data changed",
       &encrypted,
       flip(dataStart + 500),
       {ZipError::Damaged, ZipError::CrcMismatch}},
      {"stored CRC changed",
       &deflated,
       [](Bytes& b) {
         // The CRC stands at offset 16 of the central record and 14 of the local header. Both get
         // the same change, so the headers still agree and only the check of the extracted data
         // can object.
         std::size_t cd = CentralDirOffset(b);
         Write32(b, cd + 16, Read32(b, cd + 16) ^ 1);
         Write32(b, 14, Read32(b, 14) ^ 1);
       },
       {ZipError::CrcMismatch}},
      {"declared size smaller than the data",
       &deflated,
       [](Bytes& b) {
         // The uncompressed size stands at offset 24 of the central record and 22 of the local
         // header. Both say 1000 while the data expand to 60000, so the mismatch appears only
         // during decompression.
         std::size_t cd = CentralDirOffset(b);
         Write32(b, cd + 24, 1000);
         Write32(b, 22, 1000);
       },
       {ZipError::Damaged}},
      {"declared size larger than the data",
       &deflated,
       [](Bytes& b) {
         // The opposite case: the data end after 60000 bytes although both headers promise 70000.
         std::size_t cd = CentralDirOffset(b);
         Write32(b, cd + 24, 70000);
         Write32(b, 22, 70000);
       },
       {ZipError::Damaged}},
      {"local header differs", &deflated, [](Bytes& b) { Write32(b, 22, 1234); }, {ZipError::Damaged}},
      {"local header lost", &deflated, flip(0), {ZipError::Damaged}},
      {"compressed size beyond the archive",
       &deflated,
       [](Bytes& b) {
         // The compressed size stands at offset 20 of the central record and 18 of the local
         // header. Both are changed, so the error must come from the missing data and not from
         // differing headers.
         std::size_t cd = CentralDirOffset(b);
         Write32(b, cd + 20, 0x7FFFFFF0);
         Write32(b, 18, 0x7FFFFFF0);
       },
       {ZipError::Truncated}},
      {"central record broken",
       &deflated,
       [](Bytes& b) { b[CentralDirOffset(b)] ^= 1; },
       {ZipError::Damaged}},
      {"entry offset beyond the directory",
       &deflated,
       [](Bytes& b) {
         // Offset 42 of the central record tells where the entry's local header starts.
         std::size_t cd = CentralDirOffset(b);
         Write32(b, cd + 42, 0x00FFFFFF);
       },
       {ZipError::Damaged}},
      {"directory size beyond the file",
       &deflated,
       [](Bytes& b) { Write32(b, b.size() - 9 - 22 + 12, 0x7FFFFFFF); },
       {ZipError::Damaged}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Damages a copy, because several cases share one base archive.
    Bytes damaged = *c.base, out;
    c.damage(damaged);
    std::string text;
    // The limit of 1048576 lies above every uncompressed size declared in the cases, 70000
    // included, so TooLarge cannot hide the expected error.
    ZipError e = ExtractFirst(damaged, c.base == &encrypted ? kPassword : "", out, 1 << 20, &text);
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), e), c.expected.end())
        << "got " << static_cast<int>(e) << ": " << text;
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(text.empty());
  }
}

TEST(ZipErrors, PasswordsAndSizeBound) {
  const Bytes data = DeviceImage(33284);
  const Bytes archive = MakeArchive({{"V4o.dat", data}}, 9, kPassword);
  Bytes out;
  std::string text;
  // The check byte of the traditional encryption lets about one wrong password
  // in 256 through (the header bytes are random); the data checks refuse it.
  const ZipError wrong = ExtractFirst(archive, "wrong", out, 1 << 20, &text);
  EXPECT_TRUE(wrong == ZipError::WrongPassword || wrong == ZipError::CrcMismatch ||
              wrong == ZipError::Damaged)
      << static_cast<int>(wrong) << ": " << text;
  if (wrong == ZipError::WrongPassword) {
    // The message is checked only in this branch, because a password that slips past the check
    // byte fails later with another error.
    EXPECT_NE(text.find("wrong password"), std::string::npos) << text;
  }
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ExtractFirst(archive, "", out), ZipError::PasswordRequired);
  // The bound is checked against the declared size before decompressing.
  EXPECT_EQ(ExtractFirst(archive, kPassword, out, 33283), ZipError::TooLarge);
  EXPECT_TRUE(out.empty());
  // The limit is inclusive: 33284 bytes pass with a limit of 33284, while one less was refused
  // above.
  EXPECT_EQ(ExtractFirst(archive, kPassword, out, 33284), ZipError::None);
  EXPECT_TRUE(out == data);
  // A password given for an unencrypted entry is not needed and does no harm.
  EXPECT_EQ(ExtractFirst(MakeArchive({{"x", data}}, 9, ""), "any", out), ZipError::None);
  EXPECT_TRUE(out == data);
}

TEST(ZipErrors, MisuseAndFiles) {
  // One object goes through the whole test, so each step also shows that the failures before it
  // left the object usable.
  CZipArchive zip;
  EXPECT_FALSE(zip.Open(z4test::ScratchDir() + "/missing.zip"));
  EXPECT_EQ(zip.GetLastError(), ZipError::FileOpen);
  EXPECT_FALSE(zip.Open(z4test::ScratchDir() + "/no/such/dir/a.zip", CZipArchive::zipCreate));
  EXPECT_EQ(zip.GetLastError(), ZipError::FileOpen);
  EXPECT_FALSE(zip.AddNewFile("x", 1, "x"));
  EXPECT_EQ(zip.GetLastError(), ZipError::NotOpen);
  Bytes out;
  EXPECT_FALSE(zip.ExtractToMemory(0, out, 10));
  EXPECT_EQ(zip.GetLastError(), ZipError::NotOpen);
  // Closing when nothing is open counts as success.
  EXPECT_TRUE(zip.Close());

  ASSERT_TRUE(zip.CreateMemory());
  // The refused second call must leave the first archive open, since the steps below still add to
  // it.
  EXPECT_FALSE(zip.CreateMemory());
  EXPECT_EQ(zip.GetLastError(), ZipError::AlreadyOpen);
  // An entry needs a name.
  EXPECT_FALSE(zip.AddNewFile("x", 1, ""));
  EXPECT_EQ(zip.GetLastError(), ZipError::InvalidArgument);
  // Level 10 is just above 9, the highest deflate level.
  EXPECT_FALSE(zip.AddNewFile("x", 1, "x", 10));
  EXPECT_EQ(zip.GetLastError(), ZipError::InvalidArgument);
  // The end record stores the comment's length in 16 bits, so 65535 is the longest possible and
  // 65536 must be refused.
  EXPECT_FALSE(zip.SetGlobalComment(std::string(65536, 'c')));
  EXPECT_EQ(zip.GetLastError(), ZipError::InvalidArgument);
  EXPECT_TRUE(zip.SetGlobalComment(std::string(65535, 'c')));
  EXPECT_FALSE(zip.AddNewFileFromPath(z4test::ScratchDir() + "/missing.bin", "m"));
  EXPECT_EQ(zip.GetLastError(), ZipError::FileOpen);
  EXPECT_TRUE(zip.AddNewFile("x", 1, "x"));
  EXPECT_TRUE(zip.Close());
  Bytes archive = zip.DetachMemory();
  ASSERT_TRUE(zip.OpenMemory(archive.data(), archive.size()));
  // With the longest comment the end record starts 65557 bytes before the end, the farthest back a
  // reader has to search.
  EXPECT_EQ(zip.GetGlobalComment().size(), 65535u);
  // Index 1 is the first one past the end: only "x" was added, and the refused additions left no
  // entries behind.
  EXPECT_FALSE(zip.ExtractToMemory(1, out, 10));
  EXPECT_EQ(zip.GetLastError(), ZipError::NoSuchEntry);
  ASSERT_TRUE(zip.ExtractToMemory(0, out, 1));
  EXPECT_EQ(out, Bytes{'x'});
}
