#pragma once
// The program's PNG decoder: every colour type and bit depth of the PNG
// standard, Adam7 interlacing, tRNS transparency; always 8-bit RGBA out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/png/PngErrors.h"

namespace z4png {

struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4, rows top-down, not premultiplied
};

// Decodes a PNG held in memory; returns 0 or the error number (PngErrors.h).
int DecodePngImage(const uint8_t* data, size_t length, PngImage& image);

}  // namespace z4png

// The decoder as the image resources use it: an RGBA buffer (allocated with
// malloc, the caller frees it with free()) and its size, or nullptr for any
// error or for an image without pixels.
uint8_t* DecodePng(const uint8_t* data, size_t length, uint32_t& width, uint32_t& height);
