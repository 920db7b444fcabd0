#pragma once
// Value forms of the profile: integers as decimal text, binary data as two
// letters per byte ('A' + low nibble, then 'A' + high nibble).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace z4 {

std::string EncodeProfileBinary(const uint8_t* data, size_t count);
// An odd last letter is ignored; letters outside 'A'..'P' decode as the
// arithmetic gives them (the stored form never holds any).
std::vector<uint8_t> DecodeProfileBinary(std::string_view letters);

// The platform's reading of an integer value: leading blanks, an optional
// sign, decimal digits up to the first other character; no digits give 0.
int ParseProfileInt(std::string_view text);

}  // namespace z4
