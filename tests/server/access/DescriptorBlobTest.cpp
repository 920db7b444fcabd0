// The stored rights descriptor: written as Windows lays it out, read back
// whole, and every damaged or crafted block refused.
#include <gtest/gtest.h>

#include <cstring>

#include "server/access/AccessRights.h"
#include "server/access/DescriptorBlob.h"

using namespace rights;

namespace {

// S-1-1-0 granted 0xFFFF: the bytes Windows' own writer gives for "D:(A;;0xffff;;;WD)".
const std::vector<uint8_t> kWorldFullControl = {
    0x01, 0x00, 0x04, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0, 0, 0,  // header
    0x02, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00,                          // ACL
    0x00, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0x00, 0x00,                          // ACE
    0x01, 0x01, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0};                            // S-1-1-0

// S-1-5-21-0-0-0-1000: 8 bytes of head and five sub-authorities of 4 bytes make 28. The last one
// is 0x3E8, low byte first.
Sid UserSid() { return {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 3, 0, 0}; }

}  // namespace

TEST(DescriptorBlob, DefaultIsWorldFullControlInWindowsLayout) {
  // Compared byte for byte, so the order of the parts and the unused fields are fixed too, not
  // only what the entries mean.
  EXPECT_EQ(WriteDescriptor(DefaultDacl()), kWorldFullControl);
  auto dacl = ReadDescriptorDacl(kWorldFullControl.data(), kWorldFullControl.size());
  ASSERT_TRUE(dacl);
  EXPECT_EQ(*dacl, DefaultDacl());
}

TEST(DescriptorBlob, OwnerAndGroupFollowTheDacl) {
  const Sid owner = UserSid(), group = WorldSid();
  // The deny entry stands first and must come back first, since the order of entries decides an
  // access check.
  Dacl dacl{{kAceDenied, 0, kRightLoggingOnOff, BuiltinAdministratorsSid()},
            {kAceAllowed, 0, kRightEditSecurity | kRightLogSettings, owner}};
  std::vector<uint8_t> sd = WriteDescriptor(dacl, &owner, &group);
  SdRelativeHeader h;
  std::memcpy(&h, sd.data(), sizeof h);
  EXPECT_EQ(h.daclOffset, 20u);
  // Header 20, ACL header 8, then each entry as 8 bytes and its SID: 8 + 16 for Administrators and
  // 8 + 28 for the user. The owner thus starts at 88, the group at 88 + 28 = 116, and the 12-byte
  // world SID ends the block at 128.
  EXPECT_EQ(h.ownerOffset, 20u + 8 + (8 + 16) + (8 + 28));
  EXPECT_EQ(h.groupOffset, h.ownerOffset + owner.size());
  EXPECT_EQ(sd.size(), h.groupOffset + group.size());
  auto back = ReadDescriptorDacl(sd.data(), sd.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, dacl);
}

TEST(DescriptorBlob, EveryCutOfAFileIsRefused) {
  const Sid owner = UserSid();
  std::vector<uint8_t> sd = WriteDescriptor(DefaultDacl(), &owner, &owner);
  // Owner and group lie behind the DACL, so the longer cuts leave the DACL whole and must still be
  // refused. The full length is left out because it is valid.
  for (size_t n = 0; n < sd.size(); ++n) EXPECT_FALSE(ReadDescriptorDacl(sd.data(), n)) << n;
  EXPECT_FALSE(ReadDescriptorDacl(nullptr, 0));
}

TEST(DescriptorBlob, CraftedFilesAreRefused) {
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Each case overwrites one field of the valid 48-byte block. Its ACL has 28 bytes, so 0x1D
  // claims one too many; its entry has 20, so 0x15 does the same. A group at 0x2C, or 44, leaves 4
  // bytes, fewer than the 8 with which a SID begins. Five sub-authorities would need 28 bytes
  // where the entry holds 12.
  const Case cases[] = {
      {"descriptor revision", 0, {2}},
      {"absolute descriptor", 3, {0x00}},
      {"no DACL flag", 2, {0x00}},
      {"DACL offset 0", 16, {0, 0, 0, 0}},
      {"DACL offset inside the header", 16, {8, 0, 0, 0}},
      {"DACL offset past the end", 16, {0xF0, 0xFF, 0xFF, 0xFF}},
      {"owner past the end", 4, {0xFF, 0, 0, 0}},
      {"group inside nowhere", 8, {0x2C, 0, 0, 0}},
      {"ACL revision", 20, {7}},
      {"ACL larger than the file", 22, {0x1D, 0x00}},
      {"ACL smaller than its header", 22, {0x04, 0x00}},
      {"more ACEs than bytes", 24, {0x02, 0x00}},
      {"ACE larger than the ACL", 30, {0x15, 0x00}},
      {"ACE too small for a SID", 30, {0x0C, 0x00}},
      {"audit ACE type", 28, {0x02}},
      {"object ACE type", 28, {0x05}},
      {"SID revision", 36, {0x02}},
      {"SID sub-authorities past the ACE", 37, {0x05}},
  };
  for (const Case& c : cases) {
    // A fresh copy each time, so that one case's damage does not hide the next.
    std::vector<uint8_t> sd = kWorldFullControl;
    std::memcpy(sd.data() + c.offset, c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(ReadDescriptorDacl(sd.data(), sd.size())) << c.what;
  }
  // Starts with a valid descriptor, so the length alone is the reason to refuse it.
  std::vector<uint8_t> huge(kMaxStoredBytes + 1, 0);
  std::memcpy(huge.data(), kWorldFullControl.data(), kWorldFullControl.size());
  EXPECT_FALSE(ReadDescriptorDacl(huge.data(), huge.size())) << "oversized";
}

TEST(DescriptorBlob, EmptyDaclIsKeptAndTooManyEntriesAreNotWritten) {
  // An empty DACL grants nobody anything. It must read back as an empty list, distinct from the
  // missing result that stands for a refused block.
  std::vector<uint8_t> sd = WriteDescriptor({});
  auto back = ReadDescriptorDacl(sd.data(), sd.size());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
  // 2000 entries of 36 bytes are 72000 bytes, more than the 16-bit size field of an ACL can state,
  // so the writer returns nothing.
  EXPECT_TRUE(WriteDescriptor(Dacl(2000, Ace{kAceAllowed, 0, 1, UserSid()})).empty());
}

TEST(AccessRights, GenericBitsMapToFullControlOrNothing) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{kGenericAll, 0xFFFF},          {kGenericRead | kGenericWrite | kGenericExecute, 0},
               {kGenericRead | 0x10, 0x10},    {0x1F, 0x1F},
               {kGenericAll | 0x10000, 0x1FFFF}};
  // Generic all becomes the sixteen bits 0xFFFF, the other generic bits are dropped, and bits that
  // are not generic pass through: generic all with 0x10000 gives 0x1FFFF.
  for (const Case& c : cases) EXPECT_EQ(MapServerRights(c.in), c.out) << std::hex << c.in;
  Dacl mapped = MapDaclGenerics({{kAceAllowed, 0, kGenericAll, WorldSid()}});
  EXPECT_EQ(mapped[0].mask, 0xFFFFu);
}

TEST(AccessRights, NamesInTableOrder) {
  // The ids run with the bits from 64206 for bit 0, so 0x10, bit 4, is 64210. A bit without a
  // name, such as 0x20, adds nothing.
  EXPECT_EQ(RightNameIds(kRightLoggingOnOff), std::vector<uint16_t>{64210});
  EXPECT_EQ(RightNameIds(0x1F), (std::vector<uint16_t>{64206, 64207, 64208, 64209, 64210}));
  EXPECT_TRUE(RightNameIds(0x20).empty());
}
