#pragma once
// The MD5 message digest (RFC 1321). Plain code; the pool files and the
// automation objects carry its 32 lowercase hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <string>

class CMD5 {
 public:
  CMD5();
  // Feeds length bytes; may be called any number of times.
  void Update(const uint8_t* data, uint32_t length);
  // The compression function on one 64-byte block.
  void Transform(const uint8_t block[64]);
  // Pads, appends the bit count and writes the 16 digest bytes. Ends the digest:
  // the object must not be fed again afterwards.
  void FinalDigest(uint8_t digest[16]);
  // The digest as 32 lowercase hexadecimal digits in a new wide string
  // allocated with malloc; the caller frees it with free. NULL when out of memory.
  wchar_t* FinalHex();
  // The same digits as a narrow string.
  std::string FinalHexA();

 private:
  uint8_t m_block[64];
  uint32_t m_bitsLow;
  uint32_t m_bitsHigh;
  uint32_t m_state[4];
};

// Digest of one memory block in one call; the caller frees the result with free.
wchar_t* MD5String(const void* data, uint32_t length);
