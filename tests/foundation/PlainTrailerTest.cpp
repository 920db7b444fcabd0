// The checked-file trailer: encode and verify.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/datafile/CheckedTrailer.h"

TEST(CheckedTrailer, SumsAndEncoding) {
  std::vector<uint8_t> ff(33284, 0xFF);
  EXPECT_EQ(CheckedByteSum(ff.data(), ff.size()), 33284u * 255u);
  // 16843010 bytes of 0xFF sum past 2^32 and wrap.
  std::vector<uint8_t> big(16843010, 0xFF);
  EXPECT_EQ(CheckedByteSum(big.data(), big.size()), uint32_t(uint64_t(big.size()) * 255u));

  uint8_t t[12];
  const uint8_t data[3] = {1, 2, 250};
  EncodeCheckedTrailer(t, 2, data, 3);
  const uint8_t expected[12] = {2, 0, 0, 0, 3, 0, 0, 0, 253, 0, 0, 0};
  EXPECT_EQ(0, memcmp(t, expected, 12));
}

TEST(CheckedTrailer, VerifyRefusesEveryMismatch) {
  std::vector<uint8_t> data(256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  uint8_t t[12];
  EncodeCheckedTrailer(t, kCheckedTagPart, data.data(), 256);
  EXPECT_TRUE(VerifyCheckedTrailer(t, kCheckedTagPart, data.data(), 256));
  EXPECT_FALSE(VerifyCheckedTrailer(t, kCheckedTagPoolImage, data.data(), 256));  // wrong tag
  EXPECT_FALSE(VerifyCheckedTrailer(t, kCheckedTagPart, data.data(), 255));       // wrong length
  data[100] ^= 0x10;
  EXPECT_FALSE(VerifyCheckedTrailer(t, kCheckedTagPart, data.data(), 256));       // wrong sum

  // Empty data with tag 2 is valid: tag 2, length 0, sum 0.
  EncodeCheckedTrailer(t, kCheckedTagPart, nullptr, 0);
  EXPECT_TRUE(VerifyCheckedTrailer(t, kCheckedTagPart, nullptr, 0));
}

TEST(CheckedTrailer, VariableBlockNeedsItsInnerLength) {
  struct Case {
    std::vector<uint8_t> data;
    bool ok;
  } cases[] = {
      {{3, 0, 0, 0, 9, 8, 7}, true},     // L = 3, n = 7
      {{0, 0, 0, 0}, true},              // L = 0, n = 4
      {{4, 0, 0, 0, 9, 8, 7}, false},    // L says 4, only 3 follow
      {{1, 0, 0}, false},                // shorter than its length word
  };
  for (const Case& c : cases) {
    uint8_t t[12];
    EncodeCheckedTrailer(t, kCheckedTagVariable, c.data.data(), uint32_t(c.data.size()));
    EXPECT_EQ(VerifyCheckedTrailer(t, kCheckedTagVariable, c.data.data(), uint32_t(c.data.size())),
              c.ok)
        << c.data.size();
  }
}
