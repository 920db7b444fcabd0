/*
 * Gives the number limits of the PLC fields, parses typed numbers and turns fetched bytes into
 * texts, in plain functions that share no state.
 */
#include "protolog/dialogs/PlcLimits.h"

#include <cwchar>

namespace plclimits {

Range StartRange(int areaIndex) {
  switch (areaIndex) {
    case 1:
    case 4:
    case 5:
    case 6:
      return {0, 255, 3};
    case 2:
    case 3:
      return {0, 127, 3};
    default:
      return {0, 2047, 4};
  }
}

Range LengthRange(int areaIndex) {
  switch (areaIndex) {
    case 1:
    case 4:
      return {1, 255, 3};
    case 2:
    case 3:
      return {1, 127, 3};
    case 5:
    case 6:
      return {1, 1, 1};
    default:
      return {1, 2047, 4};
  }
}

Range DbRange() {
  return {1, 255, 4};
}

int Clamp(int value, const Range& range) {
  return value < range.low ? range.low : value > range.high ? range.high : value;
}

// Skips leading spaces, takes one minus sign and stops at the first character that is no digit, so
// " -12x" gives -12.
int ParseNumber(const std::wstring& text) {
  long long value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = i < text.size() && text[i] == L'-';
  if (negative) ++i;
  // Digits are ignored once value has reached 1000000, which keeps the result within an int:
  // "123456789" gives 1234567.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    if (value < 1000000) value = value * 10 + (text[i] - L'0');
  return static_cast<int>(negative ? -value : value);
}

// The bytes 0x41 0x0A give "41 0a ", "065 010 " and "A."; a count of zero gives three empty texts.
DataTexts FormatData(const uint8_t* bytes, int count) {
  DataTexts texts;
  for (int i = 0; i < count; ++i) {
    wchar_t piece[8];
    std::swprintf(piece, 8, L"%02x ", bytes[i]);
    texts.hex += piece;
    std::swprintf(piece, 8, L"%03d ", bytes[i]);
    texts.dec += piece;
    texts.ascii += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<wchar_t>(bytes[i]) : L'.';
  }
  return texts;
}

}  // namespace plclimits
