/*
 * Runs a stream cipher on three 32-bit keys that the password initialises. Each byte is XORed with
 * KeyByte, then its plaintext goes through Update, so the keys depend on everything processed so
 * far. Entry header and data must therefore pass in order through one object.
 */
#include "foundation/zip/ZipCrypto.h"

#include <array>

namespace z4zip {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32Step(uint32_t crc, uint8_t b) {
  return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

TraditionalCipher::TraditionalCipher(std::string_view password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

uint8_t TraditionalCipher::KeyByte() const {
  // Masking to 16 bits keeps the product below within 32 bits.
  uint32_t t = (m_key2 | 2) & 0xFFFF;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void TraditionalCipher::Update(uint8_t plain) {
  m_key0 = Crc32Step(m_key0, plain);
  m_key1 = (m_key1 + (m_key0 & 0xFF)) * 134775813u + 1;
  m_key2 = Crc32Step(m_key2, static_cast<uint8_t>(m_key1 >> 24));
}

void TraditionalCipher::Encrypt(uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Saved before the in-place overwrite, because Update needs the plaintext, not the ciphertext.
    uint8_t plain = data[i];
    data[i] = plain ^ KeyByte();
    Update(plain);
  }
}

void TraditionalCipher::Decrypt(uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t plain = data[i] ^ KeyByte();
    data[i] = plain;
    Update(plain);
  }
}

}  // namespace z4zip
