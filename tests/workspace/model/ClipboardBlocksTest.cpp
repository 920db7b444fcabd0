// The clipboard blocks of machines and parts: sizes, the identity a pasted
// machine takes over, and the part number a copied part takes in a group.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "welddata/record/GasTable.h"
#include "workspace/model/ClipboardBlocks.h"
#include "workspace/model/PartSlots.h"

using namespace itemflags;

namespace {

TEST(ClipboardBlocks, ShortBlocksAreRefusedAndFullOnesTaken) {
  std::vector<uint8_t> block(524804 + 16, 0x5A), image(524804, 0);
  for (size_t size : {size_t(0), size_t(256), size_t(524803)})
    EXPECT_FALSE(clipblock::TakeMachine(block.data(), size, image.data())) << size;
  EXPECT_FALSE(clipblock::TakeMachine(nullptr, 524804, image.data()));
  EXPECT_EQ(image[0], 0);  // nothing was copied
  // A block the clipboard rounded up is taken, with the identification it
  // was copied with (the firmware byte too).
  ASSERT_TRUE(clipblock::TakeMachine(block.data(), block.size(), image.data()));
  EXPECT_EQ(image[0x800B7], 0x5A);
  EXPECT_EQ(image[0x800B6], 0x5A);
  EXPECT_EQ(image[524803], 0x5A);

  PartRecord part{};
  part.undo = 7;
  EXPECT_FALSE(clipblock::TakePart(block.data(), 255, part));
  EXPECT_EQ(part.undo, 7u);
  block[0] = 1;
  block[255] = 2;
  ASSERT_TRUE(clipblock::TakePart(block.data(), 256, part));
  EXPECT_EQ(part.undo, 0u);
  EXPECT_EQ(part.index, 0);
  EXPECT_EQ(part.record.bytes[0], 1);
  EXPECT_EQ(part.record.bytes[255], 2);
}

TEST(ClipboardBlocks, FirmwareByteFollowsTheDataVersion) {
  const struct {
    uint16_t version;
    uint8_t firmware;
  } cases[] = {{0, 0},     {499, 0},   {500, 0},   {501, 1},  {600, 100},
               {640, 140}, {755, 255}, {756, 255}, {999, 255}};
  for (const auto& c : cases) EXPECT_EQ(clipblock::FirmwareByteOf(c.version), c.firmware) << c.version;
}

TEST(ClipboardBlocks, ReplacingAMachineKeepsItsIdentity) {
  const struct {
    uint32_t model;
    uint16_t version;
    uint8_t lastGroup;
  } cases[] = {{57, 640, 3}, {55, 700, 3}, {52, 0, 0}};
  for (const auto& c : cases) {
    DeviceRecord target{};
    const uint8_t address[3] = {1, 7, 1}, mac[6] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F},
                  ip[4] = {192, 168, 4, 9};
    std::memcpy(target.settings.address, address, 3);
    std::memcpy(target.settings.mac, mac, 6);
    std::memcpy(target.settings.ipv4, ip, 4);
    target.settings.udpPort = 0x1F91;
    target.settings.model = c.model;
    target.settings.dataVersion = c.version;
    std::vector<uint8_t> image(524804, 0xEE);
    clipblock::TakeIdentity(image.data(), target);
    // The bytes where the machine reads them.
    EXPECT_EQ(0, std::memcmp(&image[4], address, 3));
    EXPECT_EQ(0, std::memcmp(&image[0x4003], mac, 6));
    EXPECT_EQ(0, std::memcmp(&image[0x4009], ip, 4));
    EXPECT_EQ(image[0x400D], 0x1F);
    EXPECT_EQ(image[0x400E], 0x91);
    EXPECT_EQ(image[0x80080], uint8_t(c.model));
    EXPECT_EQ(image[0x80076], c.lastGroup);
    EXPECT_EQ(image[0x800B7], clipblock::FirmwareByteOf(c.version));
    EXPECT_EQ(image[3], 0xEE);
    EXPECT_EQ(image[7], 0xEE);
    if (c.version < 630) continue;
    // Read back as a machine: the same identity.
    DeviceRecord back{};
    ImageToRecord(back, image.data(), CurrentGasBlock());
    EXPECT_EQ(0, std::memcmp(back.settings.address, address, 3));
    EXPECT_EQ(0, std::memcmp(back.settings.mac, mac, 6));
    EXPECT_EQ(0, std::memcmp(back.settings.ipv4, ip, 4));
    // (Packed fields are read into values first.)
    const unsigned port = back.settings.udpPort, model = back.settings.model,
                   version = back.settings.dataVersion;
    EXPECT_EQ(port, 0x1F91u);
    EXPECT_EQ(model, c.model);
    EXPECT_EQ(version, c.version);
  }
}

TEST(PartSlots, ACopiedPartTakesTheFirstFreeNumberOfTheLeadingRun) {
  const struct {
    std::vector<unsigned> numbers;  // of the group's parts, in order
    unsigned expected;              // the new part's number
    int after;                      // position of the part it follows; -1 first, -2 last
  } cases[] = {
      {{1, 2, 4}, 3, 1}, {{}, 1, -2}, {{2, 3}, 1, -1}, {{1, 2, 3}, 4, 2}, {{1, 5}, 2, 0},
  };
  for (const auto& c : cases) {
    CWorkspaceModel m;
    m.BuildFixedShape();
    uint32_t pool = m.FindRoot(kDevicePool);
    DeviceRecord d{};
    uint32_t machine = m.Insert(kDevice | kDevicePool, &d, sizeof(d), pool, kTreeInsertLast, L"M", 49);
    uint32_t key = 0;
    uint32_t group = m.Insert(kGroup | kDevicePool, &key, 4, machine, kTreeInsertLast, L"G", 10);
    std::vector<uint32_t> parts;
    for (unsigned n : c.numbers) {
      PartRecord p{};
      p.index = uint8_t(n - 1);
      parts.push_back(m.Insert(kPart | kDevicePool, &p, sizeof(p), group, kTreeInsertLast, L"P", 11));
    }
    PartRecord fresh{};
    fresh.index = 77;
    uint32_t at = NextFreePartSlot(m, group, group, &fresh);
    EXPECT_EQ(fresh.index + 1u, c.expected);
    uint32_t want = c.after == -1   ? kTreeInsertFirst
                    : c.after == -2 ? kTreeInsertLast
                                    : parts[size_t(c.after)];
    EXPECT_EQ(at, want);
  }
  // A first child that is no part: number 1 at the start position.
  CWorkspaceModel m;
  m.BuildFixedShape();
  uint32_t pool = m.FindRoot(kPartPool);
  m.Insert(kPartFolder | kPartPool, nullptr, 0, pool, kTreeInsertLast, L"F", 12);
  PartRecord fresh{};
  fresh.index = 9;
  EXPECT_EQ(NextFreePartSlot(m, pool, pool, &fresh), kTreeInsertLast);
  EXPECT_EQ(fresh.index, 0);
}

}  // namespace
