#pragma once
// The fixed parts of the ZIP records as they lie in the file (all fields
// little-endian). Names, extra fields and comments follow them.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace z4zip {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndOfCentralDirSignature = 0x06054b50;
constexpr uint32_t kZip64EndLocatorSignature = 0x07064b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

// General purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8Name = 0x0800;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

#pragma pack(push, 1)
struct LocalFileHeader {
  uint32_t signature;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t modTime;
  uint16_t modDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
};
static_assert(sizeof(LocalFileHeader) == 30);

struct CentralFileHeader {
  uint32_t signature;
  uint16_t versionMadeBy;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t modTime;
  uint16_t modDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskNumberStart;
  uint16_t internalAttributes;
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;
};
static_assert(sizeof(CentralFileHeader) == 46);

struct EndOfCentralDir {
  uint32_t signature;
  uint16_t diskNumber;
  uint16_t centralDirDisk;
  uint16_t entriesOnDisk;
  uint16_t entriesTotal;
  uint32_t centralDirSize;
  uint32_t centralDirOffset;
  uint16_t commentLength;
};
static_assert(sizeof(EndOfCentralDir) == 22);

struct Zip64EndLocator {
  uint32_t signature;
  uint32_t zip64EndDisk;
  uint64_t zip64EndOffset;
  uint32_t totalDisks;
};
static_assert(sizeof(Zip64EndLocator) == 20);
#pragma pack(pop)

// The records are read and written through byte copies, so that no field is
// ever accessed unaligned; the fields are stored little-endian as on x86.
template <class Record>
Record ReadRecord(const uint8_t* at) {
  Record r;
  std::memcpy(&r, at, sizeof(Record));
  return r;
}

// MS-DOS date and time stamps of an entry.
struct DosStamp {
  uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
};

// The stamp of a local calendar time; years outside 1980-2107 are clamped.
DosStamp MakeDosStamp(int year, int month, int day, int hour, int minute, int second);
// The stamp of the computer's local time now.
DosStamp DosStampNow();

}  // namespace z4zip
