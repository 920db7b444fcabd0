// libFuzzer target: any input is decoded or refused, never read or written
// out of bounds.
#include <cstdlib>

#include "foundation/png/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  z4png::PngImage image;
  int e = z4png::DecodePngImage(data, size, image);
  if (e == 0 && image.rgba.size() != size_t(image.width) * image.height * 4) abort();
  if (e != 0 && !image.rgba.empty()) abort();
  return 0;
}
