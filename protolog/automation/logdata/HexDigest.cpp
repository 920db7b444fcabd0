/*
 * Turns bytes into hex text with their MD5 digest behind it, and reads such text back. Both
 * directions run the digest over the raw bytes, not over the hex digits, through one helper.
 * Decoding fills a local buffer and hands it to the caller once the digest has matched.
 */
#include "protolog/automation/logdata/HexDigest.h"

#include "foundation/md5/Md5.h"

namespace z4::automation {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

std::string Digest(const uint8_t* data, size_t size) {
  CMD5 md5;
  // The digest is fed in pieces: its length parameter is 32-bit.
  while (size > 0) {
    const uint32_t piece = size > 0x40000000u ? 0x40000000u : uint32_t(size);
    md5.Update(data, piece);
    data += piece;
    size -= piece;
  }
  return md5.FinalHexA();
}

}  // namespace

std::string HexWithDigest(const uint8_t* data, size_t size) {
  std::string text;
  text.reserve(size * 2 + 32);
  for (size_t i = 0; i < size; ++i) {
    text += kUpperHex[data[i] >> 4];
    text += kUpperHex[data[i] & 15];
  }
  return text + Digest(data, size);
}

bool DecodeHexWithDigest(const char16_t* text, size_t length, std::vector<uint8_t>& out) {
  if (!text || length < 33) return false;
  // The digest is found from the end of the text, so an odd length leaves one character unread: 35
  // gives n = 1, with the pair at 0 and 1 and the digest from 3.
  const size_t n = (length - 32) / 2;
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = uint8_t(high * 16 + low);
  }
  const std::string digest = Digest(bytes.data(), bytes.size());
  const char16_t* given = text + length - 32;
  for (size_t i = 0; i < 32; ++i)
    if (given[i] != char16_t(uint8_t(digest[i]))) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace z4::automation
