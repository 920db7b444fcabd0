#pragma once
// The text form that log messages and part records travel in: two
// upper-case hex digits per byte, then the 32 lower-case hex digits of the
// bytes' MD5 digest. Plain code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace z4::automation {

std::string HexWithDigest(const uint8_t* data, size_t size);

// Decodes a text of that form (hex digits in either case, the digest in
// lower case exactly; a lone character before the digest is ignored).
// False, with out untouched, for a text that does not decode or whose
// digest does not match.
bool DecodeHexWithDigest(const char16_t* text, size_t length, std::vector<uint8_t>& out);

}  // namespace z4::automation
