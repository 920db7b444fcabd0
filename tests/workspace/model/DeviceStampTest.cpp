// The "Last accessed" stamp and a new machine's creation fields, on the
// settings block's own byte offsets.
#include <gtest/gtest.h>

#include <cstring>

#include "workspace/model/DeviceStamp.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

TEST(DeviceStamp, WritesTimeUserAndVersionAtTheirBytes) {
  struct Case {
    const char* user;
    const char* stored;  // what the 30-byte field holds
  } cases[] = {
      {"welder", "welder"},
      {"", ""},
      {"a-user-name-of-exactly-30-char", "a-user-name-of-exactly-30-char"},
      {"a-user-name-longer-than-thirty-bytes", "a-user-name-longer-than-thirty"},
  };
  for (const Case& c : cases) {
    DeviceSettingsBlock s;
    std::memset(&s, 0xEE, sizeof(s));  // an earlier, longer stamp
    devicestamp::StampAccess(s, {0x12345678u, c.user, 2101});
    const auto* b = reinterpret_cast<const uint8_t*>(&s);
    EXPECT_EQ(U32(b + 11), 0x12345678u) << c.user;
    EXPECT_EQ(U16(b + 235), 2101) << c.user;
    char field[31] = {};
    std::memcpy(field, b + 195, 30);
    EXPECT_STREQ(field, c.stored);
    for (size_t i = std::strlen(c.stored); i < 30; ++i) EXPECT_EQ(b[195 + i], 0) << c.user << " byte " << i;
    // Nothing else moves: the creation fields and the neighbours keep their bytes.
    for (size_t i : {size_t(7), size_t(10), size_t(165), size_t(194), size_t(225), size_t(233), size_t(234),
                     size_t(237)})
      EXPECT_EQ(b[i], 0xEE) << c.user << " byte " << i;
  }
}

TEST(DeviceStamp, CreationTakesTheAccessStamp) {
  DeviceSettingsBlock s{};
  devicestamp::StampAccess(s, {0xA1B2C3D4u, "creator", 2042});
  devicestamp::CopyAccessToCreation(s);
  const auto* b = reinterpret_cast<const uint8_t*>(&s);
  EXPECT_EQ(U32(b + 7), 0xA1B2C3D4u);
  EXPECT_EQ(std::memcmp(b + 165, b + 195, 30), 0);
  EXPECT_EQ(std::memcmp(b + 165, "creator", 7), 0);
  EXPECT_EQ(U16(b + 233), 2042);
}

}  // namespace
