/*
 * Converts profile values between their stored text and the bytes or integers the callers use; the
 * two binary functions undo each other.
 */
#include "foundation/profile/ProfileCodec.h"

namespace z4 {

std::string EncodeProfileBinary(const uint8_t* data, size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // The low nibble goes first: 0x1F is stored as "PB", 'A' + 15 and then 'A' + 1.
    out += char('A' + (data[i] & 15));
    out += char('A' + (data[i] >> 4));
  }
  return out;
}

std::vector<uint8_t> DecodeProfileBinary(std::string_view letters) {
  std::vector<uint8_t> out(letters.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint8_t(((letters[2 * i + 1] - 'A') << 4) + (letters[2 * i] - 'A'));
  return out;
}

int ParseProfileInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Unsigned arithmetic makes too many digits wrap instead of being undefined: "4294967295" gives
  // -1.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + uint32_t(text[i] - '0');
  return negative ? int(0u - value) : int(value);
}

}  // namespace z4
