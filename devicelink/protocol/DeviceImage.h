#pragma once
// The memory image of the machine on a port (33284 bytes) as the serial
// layer keeps it, and the rules of the port cache. Plain code.
#include <cstddef>
#include <cstdint>

constexpr size_t kDeviceImageSize = 33284;
constexpr size_t kImageGroupStride = 8192;
constexpr size_t kImageGroup8Dir = 32768;
constexpr size_t kImageIdent = 33028;
constexpr size_t kImageNameOffset = 129;  // device name in group 0's directory
constexpr size_t kDeviceNameLength = 30;
extern const char kCacheEntryName[];      // "V4o.dat"

// Device kinds (character codes) derived from block 24.
uint32_t DeviceKindOf(const uint8_t ident[256]);

struct StoreOutcome {
  bool stored = false;
  bool identRead = false;    // block 24 read: kind and clock base to take
  bool nameChanged = false;  // group 0's directory brought a new device name
};

class CDeviceImage {
 public:
  CDeviceImage() { Clear(); }
  void Clear();

  uint8_t* Bytes() { return m_bytes; }
  const uint8_t* Bytes() const { return m_bytes; }
  uint8_t* Ident() { return m_bytes + kImageIdent; }
  const uint8_t* Ident() const { return m_bytes + kImageIdent; }
  uint8_t SelectedGroup() const { return m_bytes[kImageIdent + 192]; }
  void SetSelectedGroup(uint8_t g) { m_bytes[kImageIdent + 192] = g; }
  uint8_t Firmware() const { return m_bytes[kImageIdent + 183]; }
  bool Group8Present() const { return m_group8Present; }
  void SetGroup8Present(bool p) { m_group8Present = p; }

  // Where a part (1..31) or directory (part 0) of group 0..3 lies.
  static size_t PartOffset(unsigned group, unsigned part) { return (group * 32 + part) * 256; }

  // Stores a block a framing moved. blockNumber carries the write bit for a
  // write; a read of exactly 24 counts as an identification read.
  StoreOutcome StoreBlock(const uint8_t data[256], uint8_t blockNumber, uint32_t portType);

  // Serves a block in logging mode; clockNow = the machine's clock now.
  bool GetImageBlock(uint8_t out[256], uint8_t blockNumber, uint32_t portType, bool loggingMode,
                     uint32_t clockNow) const;

  // Takes a matching cached image, but keeps the blocks just read from the
  // machine (block 24 and the directories of groups 0 and 1).
  void TakeCachedImage(const uint8_t cached[kDeviceImageSize]);

 private:
  uint8_t m_bytes[kDeviceImageSize];
  bool m_group8Present = false;
};

// TRUE when every identification field of two images is equal.
bool IsCacheValid(const uint8_t cached[kDeviceImageSize], const uint8_t live[kDeviceImageSize]);

// TRUE when a part read anew differs from its cached copy in a way worth
// reporting (fields the machine changes by itself are passed over).
bool PartDiffers(const uint8_t newBlock[256], const uint8_t oldBlock[256]);

// Local time packed as minute (bits 0-5), hour (6-10), day (11-15), month
// (16-19), year (20-31).
uint32_t PackDeviceDateTime(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute);

// "Z4COM%03d.dat" (the folder is the caller's).
void DeviceCacheFileName(unsigned com, char out[16]);
