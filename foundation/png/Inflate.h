#pragma once
// zlib stream (RFC 1950) and deflate (RFC 1951) decompression with the PNG
// decoder's own error numbers (PngErrors.h).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace z4png {

// Inflates a raw deflate stream. The output never grows beyond maxOut bytes
// (error kErrImageDataTooLong); returns 0 or an error number.
int InflateDeflate(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t maxOut);

// Checks the two-byte zlib header and inflates what follows; the Adler-32
// trailer is not checked.
int InflateZlib(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t maxOut);

}  // namespace z4png
