#pragma once
// Export texts as the bytes of a UTF-16 little-endian file: the byte-order
// mark first, every character as it is (CR LF stays CR LF, nothing is
// translated). wchar_t is 16 bits on Windows and 32 bits natively; characters
// above U+FFFF become surrogate pairs either way.
#include <string>

namespace z4::listexport {

std::string Utf16LeWithBom(const std::wstring& text);

// Number of UTF-16 code units of the text (the width the text table uses).
std::size_t Utf16Length(const std::wstring& text);

}  // namespace z4::listexport
