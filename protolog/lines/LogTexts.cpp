/*
 * Turns format texts and fixed byte fields into the text pieces of the log lines. Both formatters
 * walk the format once, copy plain characters and replace the conversions they know; what they
 * don't know is copied through as it stands. FormatNumber hands swprintf a conversion it has
 * rebuilt and bounded itself, while FormatCalendarTime writes its digits directly. No state is
 * kept between calls.
 */
#include "protolog/lines/LogTexts.h"

#include <cwchar>

namespace z4::protolog {

namespace {
// The widest field and the most digits a conversion of a text may ask for.
constexpr unsigned kMaxNumberField = 32;
}  // namespace

std::wstring FormatNumber(const std::wstring& format, int value) {
  std::wstring out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    // A conversion: flags, width, precision, then the letter. The text never
    // decides how much is written: width and precision are cut to what a
    // number of the lines needs.
    std::size_t j = i + 1;
    std::wstring conversion = L"%";
    // wcschr also finds the terminating NUL of its set, hence the separate test for a zero
    // character.
    while (j < format.size() && format[j] && std::wcschr(L"-+ #0", format[j]) && conversion.size() < 6)
      conversion += format[j++];
    // Digits past the limit are still consumed but no longer added, so n stays below 330 and
    // cannot overflow; 500 stops at 50 and comes back as 32.
    auto number = [&]() {
      unsigned n = 0;
      for (; j < format.size() && format[j] >= L'0' && format[j] <= L'9'; ++j)
        if (n <= kMaxNumberField) n = n * 10 + unsigned(format[j] - L'0');
      return n > kMaxNumberField ? kMaxNumberField : n;
    };
    const bool hasWidth = j < format.size() && format[j] >= L'1' && format[j] <= L'9';
    const unsigned width = hasWidth ? number() : 0;
    if (hasWidth) conversion += std::to_wstring(width);
    if (j < format.size() && format[j] == L'.') {
      ++j;
      conversion += L'.';
      conversion += std::to_wstring(number());
    }
    if (j < format.size() && format[j] && std::wcschr(L"diuxX", format[j])) {
      conversion += format[j];
      wchar_t buffer[2 * kMaxNumberField + 16];
      const int n = std::swprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), conversion.c_str(), value);
      if (n >= 0) out.append(buffer, std::size_t(n));
      i = j;
    } else {
      // i still stands on the percent sign, so the loop goes on with the characters right behind
      // it: %s comes out as %s.
      out += L'%';  // not a number conversion: shown as written
    }
  }
  return out;
}

std::wstring FormatCalendarTime(const std::wstring& format, const CalendarTime& t) {
  constexpr std::size_t kMaxLength = 128;
  std::wstring out;
  auto two = [&](int v) {
    out += wchar_t(L'0' + (v / 10) % 10);
    out += wchar_t(L'0' + v % 10);
  };
  for (std::size_t i = 0; i < format.size() && out.size() < kMaxLength; ++i) {
    if (format[i] != L'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
      case L'Y':
        out += std::to_wstring(t.year);
        break;
      case L'y':
        two(t.year % 100);
        break;
      case L'm':
        two(t.month);
        break;
      case L'd':
        two(t.day);
        break;
      case L'H':
        two(t.hour);
        break;
      case L'M':
        two(t.minute);
        break;
      case L'S':
        two(t.second);
        break;
      case L'%':
        out += L'%';
        break;
      default:
        out += L'%';
        out += format[i];
    }
  }
  // One step can append several characters, such as a four-digit year at length 127, so the loop's
  // own limit does not hold the text to 128.
  if (out.size() > kMaxLength) out.resize(kMaxLength);
  return out;
}

std::wstring FieldText(const uint8_t* field, std::size_t size) {
  std::wstring out;
  for (std::size_t i = 0; i < size && field[i]; ++i) out += wchar_t(field[i]);
  return out;
}

}  // namespace z4::protolog
