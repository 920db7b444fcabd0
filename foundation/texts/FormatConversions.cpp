/*
 * Reduces a printf format to the list of arguments it consumes, so that two formats can be
 * compared as plain strings. Flags and literal widths or precisions are dropped because they take
 * no argument.
 */
#include "foundation/texts/FormatConversions.h"

namespace z4 {
namespace {

bool IsFlag(wchar_t c) {
  return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0';
}
bool IsLength(wchar_t c) {
  return c == L'h' || c == L'l' || c == L'L' || c == L'q' || c == L'j' || c == L'z' || c == L't' ||
         c == L'I' || c == L'w';
}
bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

}  // namespace

std::wstring FormatConversions(const std::wstring& format) {
  std::wstring out;
  const size_t n = format.size();
  for (size_t i = 0; i < n; ++i) {
    if (format[i] != L'%') continue;
    if (++i < n && format[i] == L'%') continue;
    while (i < n && IsFlag(format[i])) ++i;
    auto number = [&] {
      if (i < n && format[i] == L'*') {
        out += L"*,";
        ++i;
      }
      while (i < n && IsDigit(format[i])) ++i;
    };
    number();
    if (i < n && format[i] == L'.') {
      ++i;
      number();
    }
    std::wstring spec;
    // Digits belong to the modifier only after an I: "%-5.*I64d" loses the flag and the 5, gives
    // "*," for the precision and then "I64d,".
    while (i < n && (IsLength(format[i]) || (spec.find(L'I') != std::wstring::npos && IsDigit(format[i]))))
      spec += format[i++];
    spec += i < n ? format[i] : L'?';
    out += spec + L",";
  }
  return out;
}

bool SameFormatConversions(const std::wstring& candidate, const std::wstring& reference) {
  return FormatConversions(candidate) == FormatConversions(reference);
}

}  // namespace z4
