/*
 * Computes a digest over input that arrives in pieces. Update counts the bits, gathers bytes in
 * m_block and passes each full 64-byte block to Transform, which folds it into m_state.
 * FinalDigest feeds padding and the bit count through the same path and then writes out the state;
 * the hexadecimal forms build on it, so an object gives one result only.
 */
#include "foundation/md5/Md5.h"

#include <cstdlib>
#include <cstring>

namespace {

// n must lie in 1 to 31, as a shift by 32 is undefined; the table below uses 4 to 23.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step shift amounts and the sine-derived constants of the four rounds.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

}  // namespace

CMD5::CMD5() : m_block{}, m_bitsLow(0), m_bitsHigh(0) {
  m_state[0] = 0x67452301;
  m_state[1] = 0xEFCDAB89;
  m_state[2] = 0x98BADCFE;
  m_state[3] = 0x10325476;
}

void CMD5::Update(const uint8_t* data, uint32_t length) {
  // Returns before memcpy could see a null pointer that comes with length 0.
  if (length == 0) return;
  // The fill of m_block is not stored but derived from the bit count: 80 bits mean 10 bytes.
  uint32_t used = (m_bitsLow >> 3) & 63;
  uint32_t low = m_bitsLow + (length << 3);
  // A smaller sum means the low word wrapped, so one is carried. The three bits that length << 3
  // loses are added to the high word by the next line.
  if (low < m_bitsLow) ++m_bitsHigh;
  m_bitsHigh += length >> 29;
  m_bitsLow = low;

  uint32_t room = 64 - used;
  uint32_t i = 0;
  // With 10 bytes held and 100 new ones, 54 fill the block, no further whole block follows, and
  // the last 46 are kept for later.
  if (length >= room) {
    std::memcpy(m_block + used, data, room);
    Transform(m_block);
    for (i = room; i + 63 < length; i += 64) Transform(data + i);
    used = 0;
  }
  std::memcpy(m_block + used, data + i, length - i);
}

// Changes only m_state, not the bit count. Words are put together byte by byte, so neither
// alignment nor the machine's byte order matters.
void CMD5::Transform(const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) |
           (uint32_t(block[i * 4 + 2]) << 16) | (uint32_t(block[i * 4 + 3]) << 24);
  }
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each 16 steps use another mixing function and another order of the words: step 16 takes word
    // 81 & 15 = 1, step 32 takes 101 & 15 = 5.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rol(a + f + kSine[i] + x[g], kShift[i]);
    a = t;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void CMD5::FinalDigest(uint8_t digest[16]) {
  // The count is saved first, because the padding itself goes through Update and changes it.
  uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = uint8_t(m_bitsLow >> (8 * i));
    bits[4 + i] = uint8_t(m_bitsHigh >> (8 * i));
  }
  static const uint8_t kPad[64] = {0x80};
  uint32_t used = (m_bitsLow >> 3) & 63;
  // Fills up to 56 bytes modulo 64, leaving 8 for the bit count. 10 bytes held need 46; 60 held
  // need 60, which ends in the next block. The length is 1 to 64, so kPad suffices.
  uint32_t padLen = used < 56 ? 56 - used : 120 - used;
  Update(kPad, padLen);
  Update(bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = uint8_t(m_state[i] >> (8 * j));
}

std::string CMD5::FinalHexA() {
  static const char kHex[] = "0123456789abcdef";
  uint8_t digest[16];
  FinalDigest(digest);
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 15];
  }
  return out;
}

wchar_t* CMD5::FinalHex() {
  std::string hex = FinalHexA();
  // 32 digits and the terminating zero.
  wchar_t* out = static_cast<wchar_t*>(std::malloc(33 * sizeof(wchar_t)));
  if (!out) return nullptr;
  for (int i = 0; i < 32; ++i) out[i] = wchar_t(hex[i]);
  out[32] = 0;
  return out;
}

wchar_t* MD5String(const void* data, uint32_t length) {
  CMD5 md5;
  md5.Update(static_cast<const uint8_t*>(data), length);
  return md5.FinalHex();
}
