/*
 * Keeps a copy of a device's blocks in memory, so that some reads can be answered without the
 * device. StoreBlock files each block under the selected group, and GetImageBlock serves it again.
 * A cached image can replace the copy after IsCacheValid has compared its identifying fields with
 * the live ones; the directory and ident blocks already held survive that. The remaining functions
 * derive kinds, differences, packed times and file names from plain values.
 */
#include "devicelink/protocol/DeviceImage.h"

#include <cstdio>
#include <cstring>

#include "devicelink/protocol/BlockFraming.h"

const char kCacheEntryName[] = "V4o.dat";

// b[183] decides: 255 gives 'A', 130 to 254 the kind in b[128], 1 to 129 '6'. At 0, b[118]
// separates '4' from '5'.
uint32_t DeviceKindOf(const uint8_t b[256]) {
  uint8_t fw = b[183];
  if (fw > 254) return 'A';
  if (fw >= 1) return fw >= 130 ? b[128] : '6';
  return b[118] == 0 ? '4' : '5';
}

void CDeviceImage::Clear() {
  std::memset(m_bytes, 0, sizeof(m_bytes));
  m_group8Present = false;
}

StoreOutcome CDeviceImage::StoreBlock(const uint8_t data[256], uint8_t number, uint32_t portType) {
  StoreOutcome o;
  // Compares the full number: 0x98 is block 24 with the write bit, so it is stored below but does
  // not count as a read. Set before the port test, so ports without an image report it too.
  o.identRead = number == 24;
  if (portType == Z4_PORT_NETWORK || portType == Z4_PORT_ORBIT) return o;
  const uint8_t b = number & 0x7F;
  const uint8_t g = SelectedGroup();
  if (b == 24) {
    std::memcpy(Ident(), data, 256);
    o.stored = true;
  } else if (b >= 0x21 && b <= 0x3F) {
    if (g < 4) {
      std::memcpy(m_bytes + PartOffset(g, b - 0x20), data, 256);
      o.stored = true;
    }
  } else if (b == 0x20) {
    if (g < 4) {
      uint8_t* dir = m_bytes + PartOffset(g, 0);
      // Compared before the copy below overwrites the old name; only group 0 carries it.
      if (g == 0) o.nameChanged = std::memcmp(dir + kImageNameOffset, data + kImageNameOffset, kDeviceNameLength) != 0;
      std::memcpy(dir, data, 256);
      o.stored = true;
    } else if (g == 8) {
      std::memcpy(m_bytes + kImageGroup8Dir, data, 256);
      m_group8Present = true;
      o.stored = true;
    }
  }
  return o;
}

bool CDeviceImage::GetImageBlock(uint8_t out[256], uint8_t number, uint32_t portType, bool logging,
                                 uint32_t clockNow) const {
  if (portType == Z4_PORT_NETWORK || portType == Z4_PORT_ORBIT) return false;
  const uint8_t b = number & 0x7F;
  const uint8_t g = SelectedGroup();
  if (b == 24) {
    std::memcpy(out, Ident(), 256);
    // Both clock fields get the caller's time, since the stored values date from when the block
    // was read.
    PutU32(out + 184, clockNow);
    PutU32(out + 188, clockNow);
    // The block is filled in either way; FALSE only says that no firmware is known.
    return Firmware() != 0;
  }
  // Every block but 24 is served from the image only while logging.
  if (!logging) return false;
  if ((b >= 8 && b <= 15) || b == 25 || b == 26) {
    std::memset(out, 0, 256);
    return true;
  }
  if (b == 0x20) {
    if (g < 4) {
      std::memcpy(out, m_bytes + PartOffset(g, 0), 256);
      return true;
    }
    if (g == 8 && m_group8Present) {
      std::memcpy(out, m_bytes + kImageGroup8Dir, 256);
      return true;
    }
    return false;
  }
  if (b >= 0x21 && b <= 0x3F && g < 4) {
    std::memcpy(out, m_bytes + PartOffset(g, b - 0x20), 256);
    return true;
  }
  return false;
}

void CDeviceImage::TakeCachedImage(const uint8_t cached[kDeviceImageSize]) {
  uint8_t keep[3][256];
  // Saved first because the full copy overwrites all three blocks; they hold what the device
  // itself reported.
  std::memcpy(keep[0], m_bytes, 256);
  std::memcpy(keep[1], m_bytes + kImageGroupStride, 256);
  std::memcpy(keep[2], Ident(), 256);
  std::memcpy(m_bytes, cached, kDeviceImageSize);
  std::memcpy(m_bytes, keep[0], 256);
  std::memcpy(m_bytes + kImageGroupStride, keep[1], 256);
  std::memcpy(Ident(), keep[2], 256);
}

namespace {
struct Field {
  uint16_t offset;
  uint16_t length;
};
// Offsets within the image; all lie in the directories of groups 0 and 1.
constexpr Field kIdentFields[] = {
    {7, 1},     {96, 1},    {97, 31},   {129, 30},  {159, 16},  {8195, 18}, {8225, 30},
    {8255, 30}, {8285, 4},  {8289, 31}, {8321, 30}, {8351, 4},  {8355, 4},  {8359, 4},
    {8363, 4},  {8368, 30}, {8398, 30}, {8428, 4},  {8432, 4},  {8436, 2},  {8438, 4},
    {8442, 4},  {8446, 2},
};
}  // namespace

bool IsCacheValid(const uint8_t cached[kDeviceImageSize], const uint8_t live[kDeviceImageSize]) {
  for (const Field& f : kIdentFields)
    if (std::memcmp(cached + f.offset, live + f.offset, f.length) != 0) return false;
  return true;
}

bool PartDiffers(const uint8_t nb[256], const uint8_t ob[256]) {
  if (std::memcmp(nb, ob, 256) == 0) return false;
  // Bytes 14 and 15 choose which other bytes may be ignored, so a change in either is a difference
  // at once.
  if (nb[15] != ob[15] || nb[14] != ob[14]) return true;
  uint8_t c[256];
  // Differences that do not count are removed by copying the old value into c; what still differs
  // at the end is a real change.
  std::memcpy(c, nb, 256);
  if (c[15] == 1) {
    c[17] = ob[17];
    if (c[14] <= 2) c[25] = ob[25];
    else if (c[14] == 3 || c[14] == 6 || c[14] == 7) c[129] = ob[129];
  }
  if (std::memcmp(c, ob, 256) == 0) return false;
  c[162] = uint8_t((c[162] & 0xF0) | (ob[162] & 0x0F));
  c[161] = uint8_t((c[161] & 0x80) | (ob[161] & 0x7F));
  c[123] = uint8_t((c[123] & ~0x21) | (ob[123] & 0x21));
  // Bit 2 is ignored only together with bit 3: 0x08 against 0x04 counts as equal, 0x04 against
  // 0x00 as a change.
  if ((c[123] ^ ob[123]) & 0x08) c[123] = uint8_t((c[123] & ~0x0C) | (ob[123] & 0x0C));
  // Likewise byte 125 is ignored only when bit 4 differs.
  if ((c[123] ^ ob[123]) & 0x10) {
    c[123] = uint8_t((c[123] & ~0x10) | (ob[123] & 0x10));
    c[125] = ob[125];
  }
  return std::memcmp(c, ob, 256) != 0;
}

uint32_t PackDeviceDateTime(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute) {
  // Larger units sit in higher bits, so packed values sort by time. Hour 10, minute 30 gives 10 *
  // 64 + 30 = 670. Masks keep an oversized value out of its neighbour: hour 32 becomes 0.
  return (minute & 0x3F) | (hour & 0x1F) << 6 | (day & 0x1F) << 11 | (month & 0x0F) << 16 |
         uint32_t(year & 0xFFF) << 20;
}

void DeviceCacheFileName(unsigned com, char out[16]) {
  // The remainder keeps the number to three digits, so 12 characters and the end fit in 16 bytes.
  // Ports 7 and 1007 share Z4COM007.dat.
  std::snprintf(out, 16, "Z4COM%03u.dat", com % 1000);
}
