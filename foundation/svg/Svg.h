#pragma once
// The program's SVG rasteriser: parses an SVG document and fills its shapes
// anti-aliased into an RGBA buffer. One user unit of the drawing becomes
// `scale` pixels; the buffer is the drawing's own size times the scale.
#include <cstdint>
#include <vector>

namespace z4svg {

struct RasterImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top-down, red, green, blue, alpha, not premultiplied
};

// Returns false when the text is no SVG document, has no size, or the
// scale gives no pixels.
bool Rasterize(const char* text, double scale, RasterImage& out);

}  // namespace z4svg

// The rasteriser as the image resources use it: text is NUL-terminated; the
// buffer (width x height x 4, freed with free()) or nullptr.
uint8_t* RasterizeSvg(const char* text, int& width, int& height, double scale);
