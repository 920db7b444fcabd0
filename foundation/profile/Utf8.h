#pragma once
// UTF-8 <-> UTF-16 for profile values. Malformed input becomes U+FFFD and
// never stops the conversion.
#include <string>
#include <string_view>

namespace z4 {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace z4
