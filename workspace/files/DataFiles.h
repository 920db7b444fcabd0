#pragma once
// The files that machines take besides their parameter memory, as the
// workspace reads them before sending: the Orbit's 2-MB data image, the
// 64-KB data file of V4o and V4ar machines (inside a larger image in a
// password-protected archive, or for the V4o also as a plain file) and V4ar
// firmware updates (a firmware image and a second image in one archive).
// Plain code over the file's bytes: every entry's declared size is checked
// before anything is inflated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace datafiles {

constexpr size_t kDataFileSize = 0x10000;
constexpr size_t kOrbitImageSize = 0x200000;
constexpr size_t kFirmwareSize = 0x20000;
constexpr size_t kSecondImageSize = 0x10000;
// Where the version byte lies in a data file.
constexpr size_t kVersionByte = 0x5FF;
// The largest data image an archive entry may declare, and the largest
// file read at all (a firmware update is a self-extracting program).
constexpr size_t kLargestDataImage = 0x200000;
constexpr size_t kLargestFile = 16u << 20;
// The product code of V4ar firmware.
constexpr int kV4arProductCode = 77;

// The three passwords of these files: settings of the computer, without a
// default; each is named on the command line that sets it
// ("Z4Tool /SETPASSWORD ORBITDATA").
enum class Password { kOrbitData, kV4arData, kFirmware };
const char* PasswordSwitchName(Password password);

enum class Verdict {
  kFits,         // the file holds what the machine takes
  kInvalidFile,  // no archive, wrong password, damaged, missing or short entry, other version
  kInvalidSize,  // the Orbit image entry is not encrypted or not of its size
};

// The data version a version byte gives: 500 + b for b of 1-254, else 0
// (also when at lies outside the bytes).
uint16_t VersionAt(const uint8_t* data, size_t size, size_t at);
// Where a machine of the model keeps its data file in the image of an
// archive (0x40000 for models 54 and 55, 0x50000 for model 56); 0 for a
// machine that takes no data file.
size_t DataFileOffset(uint32_t model);
// The password of a model's data archives: the Orbit data password for the
// V4o (model 54), the V4ar data password for models 55 and 56.
Password DataFilePassword(uint32_t model);
// An Orbit data file's name (path and extension ignored) starts with "ORB",
// whatever the case.
bool IsOrbitFileName(const std::wstring& path);

// The firmware image's version (a.bc as a * 100 + b * 10 + c; 0 when
// neither place holds one) and product code (two digits; -1 when none).
struct FirmwareFields {
  int version = 0;
  int productCode = -1;
};
FirmwareFields ReadFirmwareFields(const uint8_t* image, size_t size);
// "6.18" for 618.
std::string FirmwareVersionText(int version);

struct OrbitFile {
  Verdict verdict = Verdict::kInvalidFile;
  std::string comment;         // the archive's description
  std::vector<uint8_t> image;  // 0x200000 bytes when it fits
};
OrbitFile ReadOrbitFile(const uint8_t* bytes, size_t size, std::string_view password);

struct DataFile {
  Verdict verdict = Verdict::kInvalidFile;
  uint16_t version = 0;       // of the data file found (0: none)
  std::vector<uint8_t> file;  // the 64 KB when it fits the machine
};
// The data file for a machine of the model and data version: from the
// archive's first entry, or (model 54 only) the plain 65536-byte file.
DataFile ReadDataFile(const uint8_t* bytes, size_t size, uint32_t model, uint16_t machineVersion,
                      std::string_view password);

struct Firmware {
  Verdict verdict = Verdict::kInvalidFile;
  FirmwareFields fields;
  std::vector<uint8_t> firmware;  // entry 0: 0x20000 bytes
  std::vector<uint8_t> second;    // entry 1, or entry 4 for weld numbers: 0x10000 bytes
};
// withSecond: the second image is read too (else only the firmware, as the
// dialog shows it).
Firmware ReadFirmware(const uint8_t* bytes, size_t size, std::string_view password, bool weldNumber,
                      bool withSecond);

}  // namespace datafiles
