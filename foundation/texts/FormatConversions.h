#pragma once
// The printf conversions of a format text, so that a translated format is
// used only with the arguments the program passes for its own text.
#include <string>

namespace z4 {

// The conversions in order, each as its length modifier and letter ("d",
// "ld", "s"; "*" for a width or precision taken from the arguments);
// "%%" is none. A conversion cut off by the end of the text counts as "?".
std::wstring FormatConversions(const std::wstring& format);

// Whether the candidate takes the same arguments as the reference.
bool SameFormatConversions(const std::wstring& candidate, const std::wstring& reference);

}  // namespace z4
