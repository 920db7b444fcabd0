#pragma once
// Anti-aliased scanline filling of outlines onto a premultiplied canvas.
#include <cstdint>
#include <vector>

#include "foundation/svg/Geometry.h"

namespace z4svg {

enum class FillRule { kNonZero, kEvenOdd };

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;  // straight, 0..1
};

class Canvas {
 public:
  Canvas(int width, int height);
  // Fills the outline by the rule and blends it source-over.
  void Fill(const Outline& outline, FillRule rule, Colour colour);
  // Straight 8-bit RGBA, top-down; fully transparent pixels are all zero.
  std::vector<uint8_t> ToRgba() const;

 private:
  int m_w, m_h;
  std::vector<float> m_px;  // premultiplied r, g, b, a per pixel
};

}  // namespace z4svg
