#pragma once
// The traditional PKWARE encryption of ZIP entries: a stream cipher keyed by
// the password, preceded in each entry by a 12-byte encryption header whose
// last byte lets a reader check the password.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace z4zip {

constexpr std::size_t kEncryptionHeaderSize = 12;

class TraditionalCipher {
 public:
  explicit TraditionalCipher(std::string_view password);

  void Encrypt(uint8_t* data, std::size_t n);
  void Decrypt(uint8_t* data, std::size_t n);

 private:
  uint8_t KeyByte() const;
  void Update(uint8_t plain);

  uint32_t m_key0 = 0x12345678;
  uint32_t m_key1 = 0x23456789;
  uint32_t m_key2 = 0x34567890;
};

// CRC-32 (the ZIP polynomial) of one byte folded into crc, without the
// pre- and post-inversion: the step the cipher's keys use.
uint32_t Crc32Step(uint32_t crc, uint8_t b);

}  // namespace z4zip
