// Header checksum and MD5: byte-level code, also run natively with sanitizers.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/checksum/PacketChecksum.h"
#include "foundation/md5/Md5.h"

namespace {

// Independent restatement of the rule: rotate right, add, skip one index.
uint8_t ReferenceChecksum(const std::vector<uint8_t>& b, size_t skip) {
  // The sum starts at 1, so a header of zeros does not give zero. The skipped index is passed over
  // entirely, without even a rotation, which differs from treating it as a zero byte.
  unsigned s = 1;
  for (size_t i = 0; i < b.size(); ++i)
    if (i != skip) s = (((s >> 1) | ((s & 1) << 7)) + b[i]) & 0xFF;
  return uint8_t(s);
}

std::string Hex(const wchar_t* w) {
  std::string s;
  // A null pointer gives an empty string.
  for (; w && *w; ++w) s += char(*w);
  return s;
}

}  // namespace

TEST(PacketChecksum, KnownHeaders) {
  uint8_t zeros[27] = {};
  // 26 of the 27 bytes count, each rotating the 1 once. After 24 rotations it is 1 again, and two
  // more give 0x80 and 0x40.
  EXPECT_EQ(PacketChecksum(zeros, 27, 2), 0x40);
  uint8_t end[27];
  // By hand: 1 rotates to 0x80, plus 0x01 is 0x81; that rotates to 0xC0, plus 0xA0 is 0x60 in
  // eight bits. The 24 zeros after it rotate the sum three full turns, back to 0x60.
  BuildEndThreadHeader(end);
  EXPECT_EQ(end[0], 0x01);
  EXPECT_EQ(end[1], 0xA0);
  EXPECT_EQ(end[2], 0x60);
  for (int i = 3; i < 27; ++i) EXPECT_EQ(end[i], 0) << i;
  // The checksum byte itself does not enter the sum.
  end[2] = 0x99;
  EXPECT_EQ(PacketChecksum(end, 27, 2), 0x60);
  // With no bytes the start value comes back.
  EXPECT_EQ(PacketChecksum(zeros, 0, 2), 1);
}

TEST(PacketChecksum, MatchesReferenceOnRandomHeaders) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> h(27);
    for (auto& b : h) b = uint8_t(rng());
    EXPECT_EQ(PacketChecksum(h.data(), h.size(), 2), ReferenceChecksum(h, 2));
    // One changed byte outside the checksum field changes the sum.
    std::vector<uint8_t> g = h;
    // The index runs from 5 to 24 and so never meets the checksum at 2. Rotating and adding can
    // both be undone, so a single changed byte cannot cancel out later.
    g[5 + round % 20] ^= 0x01;
    EXPECT_NE(PacketChecksum(g.data(), g.size(), 2), PacketChecksum(h.data(), h.size(), 2));
  }
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    wchar_t* hex = MD5String(c.text, uint32_t(std::strlen(c.text)));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(Hex(hex), c.digest) << '"' << c.text << '"';
    // The digest text is allocated for the caller, who releases it with free.
    std::free(hex);
  }
}

TEST(Md5, PiecewiseFeedingGivesSameDigest) {
  std::mt19937 rng(11);
  // Lengths around the padding boundary and several blocks long.
  for (size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4097u}) {
    std::vector<uint8_t> data(length);
    for (auto& b : data) b = uint8_t(rng());
    CMD5 whole;
    whole.Update(data.data(), uint32_t(data.size()));
    const std::string expected = whole.FinalHexA();
    // 63 keeps shifting against the 64-byte blocks, and 200 spans several at once. For length 0
    // the loop makes no Update call, which must equal one call with zero bytes.
    for (size_t piece : {1u, 63u, 200u}) {
      CMD5 parts;
      for (size_t at = 0; at < data.size(); at += piece)
        parts.Update(data.data() + at, uint32_t(std::min(piece, data.size() - at)));
      EXPECT_EQ(parts.FinalHexA(), expected) << "length " << length << " piece " << piece;
    }
  }
}

TEST(Md5, MillionAs) {
  std::vector<uint8_t> a(1000000, 'a');
  CMD5 md5;
  // 1000000 is exactly 15625 blocks of 64 bytes, so the padding takes a block of its own.
  md5.Update(a.data(), uint32_t(a.size()));
  EXPECT_EQ(md5.FinalHexA(), "7707d6ae4e027c70eea2a935c2296f21");
}
