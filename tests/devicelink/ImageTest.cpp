// The device image, block storing and serving, and the cache rules.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/DeviceImage.h"

namespace {

// Tests the in-memory device image: telling the kind of device, filing blocks, serving them again,
// and judging an older copy. StoreBlock takes the selected group from block 24, and that group
// decides where later part blocks go or whether they are dropped, so the tests store block 24
// before any part. The cache tests change single bytes to find which of them count when a cached
// image or part is compared. The images are allocated on the heap, which keeps them off the stack.
TEST(DeviceKind, FromIdentBlock) {
  // The kind byte starts to count at an fw of 130: with 'B' in it, 129 still gives '6' and 130
  // gives 'B'. At an fw of 0 the model byte decides, 1 for '5' and 0 for '4'.
  struct Case {
    uint8_t fw, model, kindByte;
    uint32_t kind;
  } cases[] = {
      {255, 0, 0, 'A'}, {1, 0, 'B', '6'}, {129, 1, 'B', '6'}, {130, 1, 'B', 'B'},
      {0, 1, 0, '5'},   {0, 0, 0, '4'},
  };
  for (const Case& c : cases) {
    uint8_t b[256] = {};
    b[183] = c.fw;
    b[118] = c.model;
    b[128] = c.kindByte;
    EXPECT_EQ(DeviceKindOf(b), c.kind) << int(c.fw);
  }
}

TEST(DeviceImage, StoreByGroup) {
  auto img = std::make_unique<CDeviceImage>();
  uint8_t ident[256] = {};
  // Byte 192 of the identification block names the selected group.
  ident[192] = 2;
  EXPECT_TRUE(img->StoreBlock(ident, 24, Z4_PORT_USB).identRead);
  EXPECT_EQ(img->SelectedGroup(), 2);
  uint8_t part[256];
  std::memset(part, 0x55, 256);
  EXPECT_TRUE(img->StoreBlock(part, 0x25, Z4_PORT_USB).stored);
  // Block 0x25 is 0x20 plus part 5, filed under group 2 because that group is selected.
  EXPECT_EQ(img->Bytes()[CDeviceImage::PartOffset(2, 5)], 0x55);
  // A write (bit 7) stores too, but is no identification read.
  EXPECT_FALSE(img->StoreBlock(ident, 0x98, Z4_PORT_USB).identRead);

  // Group 5 selected: part 5 leaves the image unchanged.
  ident[192] = 5;
  img->StoreBlock(ident, 24, Z4_PORT_USB);
  // A full copy lets the test prove that the refused blocks changed no byte of the image.
  auto before = std::make_unique<CDeviceImage>(*img);
  EXPECT_FALSE(img->StoreBlock(part, 0x25, Z4_PORT_USB).stored);
  EXPECT_FALSE(img->StoreBlock(part, 0x20, Z4_PORT_USB).stored);
  EXPECT_EQ(std::memcmp(img->Bytes(), before->Bytes(), kDeviceImageSize), 0);

  // Group 8's directory is marked present.
  ident[192] = 8;
  img->StoreBlock(ident, 24, Z4_PORT_USB);
  // Block 0x20 was refused for group 5 but is accepted for group 8.
  EXPECT_TRUE(img->StoreBlock(part, 0x20, Z4_PORT_USB).stored);
  EXPECT_TRUE(img->Group8Present());

  // Network and Orbit ports store nothing.
  auto other = std::make_unique<CDeviceImage>();
  // Even block 24, which a USB port stores, is refused here.
  EXPECT_FALSE(other->StoreBlock(part, 24, Z4_PORT_NETWORK).stored);
  EXPECT_FALSE(other->StoreBlock(part, 0x21, Z4_PORT_ORBIT).stored);
}

TEST(DeviceImage, NameChangeIsNoticed) {
  auto img = std::make_unique<CDeviceImage>();
  uint8_t dir[256] = {};
  std::memcpy(dir + 129, "Robot 1", 7);
  // The name at byte 129 differs from the empty image at first; storing the same directory again
  // changes nothing.
  EXPECT_TRUE(img->StoreBlock(dir, 0x20, Z4_PORT_PRO2LOG).nameChanged);
  EXPECT_FALSE(img->StoreBlock(dir, 0x20, Z4_PORT_PRO2LOG).nameChanged);
}

TEST(DeviceImage, ServeInLoggingMode) {
  auto img = std::make_unique<CDeviceImage>();
  // This byte must not be 0, or block 24 is refused, as the end of the test shows.
  img->Ident()[183] = 150;
  img->Ident()[192] = 1;
  img->Bytes()[CDeviceImage::PartOffset(1, 7)] = 0x77;
  uint8_t out[256];
  // Block 24 is served with logging off too, while part 0x27 needs it on. Block 7 is refused even
  // then, and so is port type 3, although types 5 and 6 are served.
  struct Case {
    uint8_t block;
    bool logging;
    uint32_t type;
    bool ok;
  } cases[] = {
      {24, false, 6, true}, {0x27, true, 6, true}, {0x27, false, 6, false}, {9, true, 6, true},
      {25, true, 6, true},  {7, true, 6, false},  {24, true, 3, false},     {0x20, true, 5, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(img->GetImageBlock(out, c.block, c.type, c.logging, 4242), c.ok) << int(c.block);
  img->GetImageBlock(out, 0x27, 6, true, 0);
  // Block 0x27 is part 7 of the selected group 1.
  EXPECT_EQ(out[0], 0x77);
  img->GetImageBlock(out, 24, 6, true, 4242);
  // The time passed in goes into both clock fields of the block served.
  EXPECT_EQ(GetU32(out + 184), 4242u);
  EXPECT_EQ(GetU32(out + 188), 4242u);
  img->Ident()[183] = 0;
  EXPECT_FALSE(img->GetImageBlock(out, 24, 6, true, 1));
}

TEST(PortCache, IdentificationFields) {
  auto live = std::make_unique<CDeviceImage>();
  for (size_t i = 0; i < kDeviceImageSize; ++i) live->Bytes()[i] = uint8_t(i * 31);
  auto cached = std::make_unique<CDeviceImage>(*live);
  EXPECT_TRUE(IsCacheValid(cached->Bytes(), live->Bytes()));
  cached->Bytes()[CDeviceImage::PartOffset(2, 9) + 40] ^= 1;  // a part differs: still valid
  EXPECT_TRUE(IsCacheValid(cached->Bytes(), live->Bytes()));
  // Several of these offsets are the last or first byte of a compared range, with a neighbour in
  // the next loop that does not count: 7 and 8, 127 and 128, 174 and 175, 8195 and 8194, 8447 and
  // 8448.
  for (size_t off : {7, 96, 127, 129, 174, 8195, 8285, 8288, 8447}) {
    // A new copy each time keeps the difference down to one byte.
    auto c = std::make_unique<CDeviceImage>(*live);
    c->Bytes()[off] ^= 0x10;
    EXPECT_FALSE(IsCacheValid(c->Bytes(), live->Bytes())) << off;
  }
  for (size_t off : {8, 128, 175, 8194, 8288 + 1 - 1 + 32, 8448}) {
    auto c = std::make_unique<CDeviceImage>(*live);
    c->Bytes()[off] ^= 0x10;
    EXPECT_TRUE(IsCacheValid(c->Bytes(), live->Bytes())) << off;
  }
}

TEST(PortCache, HitKeepsTheFreshIdentBlock) {
  auto live = std::make_unique<CDeviceImage>();
  live->Ident()[183] = 152;
  live->Bytes()[5] = 1;
  auto cached = std::make_unique<CDeviceImage>();
  // The fill value shows which bytes were taken from the cached image.
  std::memset(cached->Bytes(), 0xEE, kDeviceImageSize);
  live->TakeCachedImage(cached->Bytes());
  // The values just read from the device win over the cache; the parts checked below come from the
  // cache.
  EXPECT_EQ(live->Ident()[183], 152);
  EXPECT_EQ(live->Bytes()[5], 1);
  EXPECT_EQ(live->Bytes()[CDeviceImage::PartOffset(0, 1)], 0xEE);
  EXPECT_EQ(live->Bytes()[CDeviceImage::PartOffset(3, 31)], 0xEE);
}

TEST(PortCache, PartComparison) {
  uint8_t old[256];
  for (int i = 0; i < 256; ++i) old[i] = uint8_t(i);
  // Bytes 15 and 14 choose the rules tested below, such as passing over bytes 17 and 25.
  old[15] = 1;
  old[14] = 2;
  // Flips bits in one byte of a fresh copy, so the calls do not affect each other.
  auto changed = [&](int at, uint8_t xorMask) {
    uint8_t n[256];
    std::memcpy(n, old, 256);
    n[at] ^= xorMask;
    return PartDiffers(n, old);
  };
  EXPECT_FALSE(changed(0, 0));
  EXPECT_TRUE(changed(15, 1));
  EXPECT_TRUE(changed(14, 1));
  EXPECT_FALSE(changed(17, 0xFF));   // byte 17 passed over when byte 15 is 1
  EXPECT_FALSE(changed(25, 0xFF));   // and byte 25 for kinds 0-2
  EXPECT_TRUE(changed(129, 0xFF));   // but not byte 129
  // The low four bits of byte 162 are ignored and bit 4 counts; in byte 161 bit 7 counts and the
  // rest is ignored.
  EXPECT_FALSE(changed(162, 0x0F));
  EXPECT_TRUE(changed(162, 0x10));
  EXPECT_FALSE(changed(161, 0x7F));
  EXPECT_TRUE(changed(161, 0x80));
  EXPECT_FALSE(changed(123, 0x21));
  // Byte 123 holds 0x7B, so its bits 3 and 2 are 10. The mask 0x0C turns them into 01, which
  // counts as equal, while 0x04 in the next line makes them 11, which counts as a change.
  EXPECT_FALSE(changed(123, 0x0C));
  EXPECT_TRUE(changed(123, 0x04));
  EXPECT_TRUE(changed(100, 0x01));
}

TEST(PortCache, NamesAndDate) {
  // The name takes 12 characters and the closing zero, so 16 bytes are enough.
  char name[16];
  DeviceCacheFileName(5, name);
  EXPECT_STREQ(name, "Z4COM005.dat");
  EXPECT_STREQ(kCacheEntryName, "V4o.dat");
  // The fields are packed from the low end: minute in 6 bits, hour in 5, day in 5, month in 4, and
  // the year in the 12 bits left. Packed values therefore sort by time.
  uint32_t v = PackDeviceDateTime(2026, 12, 15, 4, 30);
  EXPECT_EQ(v & 0x3F, 30u);
  EXPECT_EQ((v >> 6) & 0x1F, 4u);
  EXPECT_EQ((v >> 11) & 0x1F, 15u);
  EXPECT_EQ((v >> 16) & 0x0F, 12u);
  EXPECT_EQ(v >> 20, 2026u);
}

}  // namespace
