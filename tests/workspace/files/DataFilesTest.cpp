// The readers of data files, Orbit data files and firmware updates over
// files made by Info-ZIP's zip (datafile_fixtures.py): what each machine
// is sent, and the refusals of the files that do not fit, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/workspace/files/Fixtures.h"
#include "workspace/files/DataFiles.h"

using datafiles::Verdict;

namespace {

// The readers take the password as an argument, so a row can hand a file the wrong one. Rows that
// open an encrypted fixture need the exact text it was encrypted with.
const char kOrbit[] = "Orbit data password of tests";
const char kV4ar[] = "V4ar data password of tests";
const char kFirmware[] = "Firmware password for tests";

// Gives an empty vector when the fixture can't be opened. The loops below assert non-empty bytes
// first, because a missing file would otherwise pass as a correctly refused one.
std::vector<uint8_t> File(const std::string& name) {
  return Fixture("datafiles/" + name);
}

TEST(DataFiles, VersionBytesFileNamesAndFirmwareFields) {
  // 0x600 bytes make 0x5FF the last valid index, where the version byte is put.
  uint8_t b[0x600] = {};
  const struct {
    uint8_t value;
    // A byte from 1 to 254 counts up from 500, so 118 gives 618. Both 0 and 255 mean no version
    // and give 0.
    uint16_t version;
  } versions[] = {{0, 0}, {1, 501}, {118, 618}, {254, 754}, {255, 0}};
  for (auto v : versions) {
    b[0x5FF] = v.value;
    EXPECT_EQ(datafiles::VersionAt(b, sizeof b, 0x5FF), v.version) << int(v.value);
  }
  EXPECT_EQ(datafiles::VersionAt(b, 0x5FF, 0x5FF), 0) << "outside the bytes";
  // Models 54 and 55 share an offset and 56 lies 0x10000 higher. 0 marks a model that takes no
  // data file, like 57 in the table further down.
  EXPECT_EQ(datafiles::DataFileOffset(54), 0x40000u);
  EXPECT_EQ(datafiles::DataFileOffset(55), 0x40000u);
  EXPECT_EQ(datafiles::DataFileOffset(56), 0x50000u);
  EXPECT_EQ(datafiles::DataFileOffset(57), 0u);
  EXPECT_EQ(datafiles::DataFilePassword(54), datafiles::Password::kOrbitData);
  EXPECT_EQ(datafiles::DataFilePassword(56), datafiles::Password::kV4arData);

  // Only the last path component counts, after either kind of slash. It has to begin with ORB in
  // any case, and needs no extension.
  for (const wchar_t* name : {L"ORB0.bin", L"C:\\data\\orb2 block.BIN", L"x/Orbit.bin", L"ORB"})
    EXPECT_TRUE(datafiles::IsOrbitFileName(name)) << name;
  // A folder called ORB doesn't count, nor does ORB later in the name.
  for (const wchar_t* name : {L"OR.bin", L"C:\\ORB\\data.bin", L"xORB.bin", L""})
    EXPECT_FALSE(datafiles::IsOrbitFileName(name)) << name;

  // Each field has a first place and a fallback: version at 514, then 20; code at 506, then 12. In
  // the second row "x.18" is no version, so "5.07" gives 507, and "77012x" is not all digits, so
  // "540000" gives 54, its first two digits. With both places bad, the version is 0 and the code
  // -1.
  struct Field {
    const char* at514;  // 4 bytes at 514 (version) and 6 at 506 (code): "-" for none
    const char* at20;
    const char* at506;
    const char* at12;
    int version, code;
  } fields[] = {
      {"6.18", "5.00", "770123", "540000", 618, 77},
      {"x.18", "5.07", "77012x", "540000", 507, 54},
      {"6,18", "5.0x", "x70123", "54000x", 0, -1},
      {"0.05", "-", "-", "099999", 5, 9},
  };
  for (const Field& f : fields) {
    // The filler is neither digit nor dot, so a place left unwritten can't be read as a version or
    // code.
    std::vector<uint8_t> fw(0x20000, 'z');
    // Copies without the terminating zero, so the bytes after a field stay filler.
    auto put = [&](size_t at, const char* s) {
      if (std::strcmp(s, "-")) std::memcpy(fw.data() + at, s, std::strlen(s));
    };
    put(514, f.at514), put(20, f.at20), put(506, f.at506), put(12, f.at12);
    const datafiles::FirmwareFields got = datafiles::ReadFirmwareFields(fw.data(), fw.size());
    EXPECT_EQ(got.version, f.version) << f.at514;
    EXPECT_EQ(got.productCode, f.code) << f.at506;
  }
  EXPECT_EQ(datafiles::ReadFirmwareFields(nullptr, 0).version, 0);
  // 18 bytes end exactly after the six digits at 12, while the first place at 506 lies beyond the
  // end.
  const std::vector<uint8_t> ones(18, '1');
  EXPECT_EQ(datafiles::ReadFirmwareFields(ones.data(), ones.size()).productCode, 11)
      << "the second place of a short image";
  // The last two digits are padded with a zero, so 5 becomes "0.05" and not "0.5".
  EXPECT_EQ(datafiles::FirmwareVersionText(618), "6.18");
  EXPECT_EQ(datafiles::FirmwareVersionText(5), "0.05");
  EXPECT_EQ(datafiles::FirmwareVersionText(0), "0.00");
}

TEST(DataFiles, OrbitDataFiles) {
  const struct {
    const char* file;
    const char* password;
    Verdict verdict;
    // Whether the archive comment is expected. It doesn't depend on the password or the verdict:
    // ORB0test.bin keeps it under the wrong password, and ORBsmall.bin despite its size.
    bool described;
  } cases[] = {
      {"ORB0test.bin", kOrbit, Verdict::kFits, true},
      {"ORBsmall.bin", kOrbit, Verdict::kInvalidSize, true},
      {"ORBplain.bin", kOrbit, Verdict::kInvalidSize, false},
      {"ORBother.bin", kOrbit, Verdict::kInvalidFile, false},
      {"ORB0test.bin", kV4ar, Verdict::kInvalidFile, true},
      {"Z618plain.bin", kOrbit, Verdict::kInvalidFile, false},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = File(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const datafiles::OrbitFile got = datafiles::ReadOrbitFile(bytes.data(), bytes.size(), c.password);
    EXPECT_EQ(got.verdict, c.verdict) << c.file;
    // zip -z keeps the lines with CR LF.
    EXPECT_EQ(got.comment, c.described ? "Orbit Z4 data\r\nRelease 3.1 for the test line" : "") << c.file;
    // One row fits, so the expected file is fixed by name. Another fitting row would need its own.
    if (c.verdict == Verdict::kFits)
      EXPECT_EQ(got.image, File("ORB0test.expect"));
    else
      EXPECT_TRUE(got.image.empty()) << c.file;
  }
  EXPECT_EQ(datafiles::ReadOrbitFile(nullptr, 0, kOrbit).verdict, Verdict::kInvalidFile);
}

TEST(DataFiles, DataFilesFitTheirMachineAlone) {
  const struct {
    const char* file;
    uint32_t model;
    uint16_t machine;
    // Given by the row and not taken from DataFilePassword, so that a model can be tried with the
    // other model's password.
    const char* password;
    bool fits;
    // A refusal can still report a version: Z617v4ar.bin gives 617 to a machine at 618. 0 means
    // none was found, and is checked too.
    int found;  // the version found; -1: whatever the bytes there give
  } cases[] = {
      {"Z618v4ar.bin", 55, 618, kV4ar, true, 618},
      {"Z617v4ar.bin", 55, 618, kV4ar, false, 617},  // one version off
      {"Z618v4ar.bin", 55, 618, kOrbit, false, 0},   // the V4o's password
      {"Z618v4ar.bin", 56, 618, kV4ar, false, -1},   // model 56 keeps it further up
      {"Z618m56.bin", 56, 618, kV4ar, true, 618},
      {"Z618short.bin", 55, 618, kV4ar, false, 0},    // ends before its version byte
      {"Z618short56.bin", 56, 618, kV4ar, false, 0},  // holds the version but not the 64 KB
      {"Z618huge.bin", 55, 618, kV4ar, false, 0},     // declares more than any machine's image
      {"Z618v4o.bin", 54, 618, kOrbit, true, 618},
      {"Z618plain.bin", 54, 618, kOrbit, true, 618},  // a plain file, V4o only
      {"Z618plain.bin", 55, 618, kV4ar, false, 0},
      {"Z618plain.bin", 54, 617, kOrbit, false, 618},
      {"Z650v4ar.bin", 55, 650, kV4ar, true, 650},
      {"Z618v4ar.bin", 57, 618, kV4ar, false, 0},  // takes no data file
      {"Z618v4ar.bin", 55, 0, kV4ar, false, 0},    // a machine without data version
      {"ORB0test.bin", 54, 618, kOrbit, false, -1},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = File(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const datafiles::DataFile got =
        datafiles::ReadDataFile(bytes.data(), bytes.size(), c.model, c.machine, c.password);
    const std::string label = std::string(c.file) + " model " + std::to_string(c.model);
    EXPECT_EQ(got.verdict, c.fits ? Verdict::kFits : Verdict::kInvalidFile) << label;
    if (c.found >= 0) EXPECT_EQ(got.version, c.found) << label;
    // Swaps the four characters of ".bin" for ".expect", so Z618v4ar.bin is compared with
    // Z618v4ar.expect. A fitting row needs a name with a four-character ending.
    if (c.fits)
      EXPECT_EQ(got.file, File(std::string(c.file, std::strlen(c.file) - 4) + ".expect")) << label;
    else
      EXPECT_TRUE(got.file.empty()) << label;
  }
}

TEST(DataFiles, FirmwareUpdates) {
  const struct {
    const char* file;
    const char* password;
    // Selects which form of the second image is returned; the two are compared with different
    // expected files below.
    bool weldNumber;
    bool fits;
    // Read from the firmware itself, so they can be known although the file is refused, as for
    // Z46noentry1.exe. 0 and -1 mean that none were read.
    int version, code;
  } cases[] = {
      {"Z46update.exe", kFirmware, false, true, 618, 77},
      {"Z46update.exe", kFirmware, true, true, 618, 77},
      {"Z46stub.exe", kFirmware, false, true, 618, 77},  // behind a program stub
      {"Z46stubA.exe", kFirmware, true, true, 618, 77},  // the same with its offsets adjusted
      {"Z46noentry1.exe", kFirmware, false, false, 618, 77},
      {"Z46noentry1.exe", kFirmware, true, false, 618, 77},
      {"Z46long.exe", kFirmware, false, false, 0, -1},
      {"Z46shortsecond.exe", kFirmware, false, false, 618, 77},
      {"Z46other.exe", kFirmware, false, true, 507, 54},
      {"Z46otherpw.exe", kFirmware, false, false, 0, -1},
      {"Z618v4ar.bin", kFirmware, false, false, 0, -1},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = File(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    // The last argument demands the second image, which is why Z46noentry1.exe is refused in this
    // loop.
    const datafiles::Firmware got =
        datafiles::ReadFirmware(bytes.data(), bytes.size(), c.password, c.weldNumber, true);
    const std::string label = std::string(c.file) + (c.weldNumber ? " weld numbers" : "");
    EXPECT_EQ(got.verdict, c.fits ? Verdict::kFits : Verdict::kInvalidFile) << label;
    EXPECT_EQ(got.fields.version, c.version) << label;
    EXPECT_EQ(got.fields.productCode, c.code) << label;
    // Fitting rows share one pair of expected files, so a new fitting fixture must carry the same
    // second image as Z46update.exe. Of the firmware only the size is checked here.
    if (c.fits) {
      EXPECT_EQ(got.firmware.size(), datafiles::kFirmwareSize) << label;
      EXPECT_EQ(got.second, File(c.weldNumber ? "Z46update.welded" : "Z46update.second")) << label;
    }
  }
  // The firmware's content is compared byte for byte here, with the second image not demanded.
  const std::vector<uint8_t> update = File("Z46update.exe");
  EXPECT_EQ(datafiles::ReadFirmware(update.data(), update.size(), kFirmware, false, false).firmware,
            File("Z46update.expect"));
  // The dialog shows the version of an archive without its second image.
  const std::vector<uint8_t> lone = File("Z46noentry1.exe");
  EXPECT_EQ(datafiles::ReadFirmware(lone.data(), lone.size(), kFirmware, false, false).verdict,
            Verdict::kFits);
}

}  // namespace
