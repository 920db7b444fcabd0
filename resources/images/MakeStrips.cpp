// Build tool (runs on the build machine): rasterises the icon drawings into
// the image strips and the single images of the program's resources.
//   make_strips OUTDIR EYE-ON.svg EYE-OFF.svg ICON0.svg ... ICON68.svg
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/svg/Svg.h"

namespace {

const int kSizes[] = {16, 22, 32, 48, 64};

// PNG stores its numbers with the high byte first: 1104 (0x450) becomes 00 00 04 50.
void Put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  Put32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Expects w * h * 4 bytes in rgba, rows from the top without padding.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Each PNG row starts with a filter byte; 0 means the pixels follow unfiltered.
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgba[size_t(y) * w * 4]), size_t(w) * 4);
  }
  // Goes in as the room in z and comes back from compress2 as the bytes used, hence the resize
  // below.
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK)
    return false;
  z.resize(size);
  // The explicit lengths here and for the header bytes matter: the header's zeros would otherwise
  // end the string early.
  std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  // Eight bits per channel, colour type 6 (RGB with alpha), then standard compression and
  // filtering, no interlacing.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  std::ofstream f(path, std::ios::binary);
  f << png;
  return f.good();
}

bool Render(const std::string& path, int size, z4svg::RasterImage& img) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  // The drawings are meant to be 24 units square, so size 16 scales by 2/3. Any other result is
  // refused, because it would not fit its cell in the strip.
  if (!z4svg::Rasterize(s.str().c_str(), size / 24.0, img) || img.width != size || img.height != size) {
    std::fprintf(stderr, "make_strips: %s does not give %dx%d\n", path.c_str(), size, size);
    return false;
  }
  return true;
}

// The disabled look: the luminance, lightened, with the alpha kept.
void ToGrey(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // The weights add up to 1000, so the result stays within 0 to 255.
    int lum = (rgba[i] * 299 + rgba[i + 1] * 587 + rgba[i + 2] * 114) / 1000;
    // Squeezes the luminance into 96 to 224. Pure red has 76, which gives 96 + 38 = 134.
    uint8_t g = static_cast<uint8_t>(96 + lum * 128 / 255);
    rgba[i] = rgba[i + 1] = rgba[i + 2] = g;
  }
}

}  // namespace

// Returns 2 for too few arguments and 1 at the first drawing or file that fails; images written
// before that stay in OUTDIR.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_strips OUTDIR EYE-ON EYE-OFF ICON...\n");
    return 2;
  }
  std::string out = argv[1];
  const char* eyes[2][2] = {{argv[2], "eye-outline.png"}, {argv[3], "eye-off-outline.png"}};
  for (auto& e : eyes) {
    z4svg::RasterImage img;
    if (!Render(e[0], 24, img) || !WritePng(out + "/" + e[1], 24, 24, img.rgba)) return 1;
  }
  // The order of the arguments fixes the indexes in images.h: argv[4] becomes image 0.
  int count = argc - 4;
  for (int size : kSizes) {
    int w = size * count;
    std::vector<uint8_t> strip(size_t(w) * size * 4, 0);
    for (int i = 0; i < count; ++i) {
      z4svg::RasterImage img;
      if (!Render(argv[4 + i], size, img)) return 1;
      // Copies one pixel row at a time into the icon's cell. With 69 icons of size 16 the strip is
      // 1104 wide, so row 1 of icon 2 starts at byte (1104 + 32) * 4 = 4544.
      for (int y = 0; y < size; ++y)
        std::copy(img.rgba.begin() + size_t(y) * size * 4, img.rgba.begin() + size_t(y + 1) * size * 4,
                  strip.begin() + (size_t(y) * w + size_t(i) * size) * 4);
    }
    if (!WritePng(out + "/imglist_" + std::to_string(size) + ".png", w, size, strip)) return 1;
    // Changes the strip in place, so the coloured one has to be written first.
    ToGrey(strip);
    if (!WritePng(out + "/imglistgy_" + std::to_string(size) + ".png", w, size, strip)) return 1;
  }
  return 0;
}
