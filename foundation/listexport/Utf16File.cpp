/*
 * Encodes wide text as UTF-16 bytes, low byte first, and counts the units a text takes, without
 * the byte-order mark. Both walk the text by the same ranges, so the count matches the encoded
 * length.
 */
#include "foundation/listexport/Utf16File.h"

#include <cstdint>

namespace z4::listexport {

namespace {

void PutUnit(std::string& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::string Utf16LeWithBom(const std::wstring& text) {
  std::string out;
  out.reserve(2 + text.size() * 2);
  PutUnit(out, 0xFEFF);
  for (wchar_t ch : text) {
    const std::uint32_t c = static_cast<std::uint32_t>(ch);
    if (c > 0x10FFFF) {
      PutUnit(out, 0xFFFD);
    } else if (c > 0xFFFF) {
      // U+1F600 gives v = 0xF600 and the pair 0xD83D, 0xDE00.
      const std::uint32_t v = c - 0x10000;
      PutUnit(out, 0xD800 | (v >> 10));
      PutUnit(out, 0xDC00 | (v & 0x3FF));
    } else {
      PutUnit(out, c);
    }
  }
  return out;
}

std::size_t Utf16Length(const std::wstring& text) {
  std::size_t n = 0;
  for (wchar_t ch : text) {
    const std::uint32_t c = static_cast<std::uint32_t>(ch);
    n += (c > 0xFFFF && c <= 0x10FFFF) ? 2 : 1;
  }
  return n;
}

}  // namespace z4::listexport
