/*
 * Converts text one code point at a time: each is decoded from one form, checked, and then encoded
 * in the other. Input that forms no valid code point yields U+FFFD, and decoding goes on behind
 * it. Neither direction keeps any state between calls.
 */
#include "foundation/profile/Utf8.h"

namespace z4 {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; the caller sees to that. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    Append(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = (unsigned char)bytes[i];
    char32_t c;
    int extra;
    // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80, and is rejected.
    char32_t min;
    if (b < 0x80) { c = b; extra = 0; min = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; min = 0x10000; }
    else { out.push_back(0xFFFD); ++i; continue; }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= bytes.size() || ((unsigned char)bytes[j] & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | ((unsigned char)bytes[j] & 0x3F);
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // A complete but forbidden sequence is skipped whole. A broken one is skipped up to the byte
      // that broke it, which is then decoded afresh: E2 82 41 gives U+FFFD and "A".
      i = ok ? j : i + 1;
      if (!ok) while (i < bytes.size() && ((unsigned char)bytes[i] & 0xC0) == 0x80 && i < j) ++i;
      continue;
    }
    i = j;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

}  // namespace z4
