/*
 * Decodes a PNG held in memory into RGBA with 8 bits a channel. DecodePngImage checks the header,
 * then walks the chunks to collect the palette, the transparent colour and the joined IDAT data.
 * After that the order is fixed: MakePasses works out the layout and the exact byte count,
 * InflateZlib fills one buffer, Unfilter restores each pass in place, and ConvertPass writes the
 * pixels to their final positions. DecodePng wraps this for callers who want a plain buffer, and
 * reduces every error to null.
 */
#include "foundation/png/Png.h"

#include <cstdlib>
#include <cstring>

#include "foundation/png/Inflate.h"

namespace z4png {
namespace {

uint32_t Be32(const uint8_t* p) {
  // The casts come before the shifts so that a high first byte does not run into the sign of an
  // int.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

struct Header {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
};

struct Palette {
  uint8_t rgba[256 * 4] = {};
  // Entries actually given by PLTE; ConvertPass refuses any index from here on.
  unsigned count = 0;
};

// The colour to be shown transparent, at the image's own sample depth. Grey images compare only r.
struct Key {
  bool defined = false;
  uint16_t r = 0, g = 0, b = 0;
};

int Channels(int colourType) {
  switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
  }
  return 0;
}

int CheckColour(int colourType, int depth) {
  switch (colourType) {
    case 0:
      return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 0 : kErrBitDepth;
    case 3:
      return (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 0 : kErrBitDepth;
    case 2:
    case 4:
    case 6:
      return (depth == 8 || depth == 16) ? 0 : kErrBitDepth;
  }
  return kErrColourType;
}

// One reduced image: the whole image, or one Adam7 pass.
struct Pass {
  // Pixel (x, y) of the pass belongs at (x0 + x * dx, y0 + y * dy) in the image; w and h count the
  // pass's own pixels.
  uint32_t x0, y0, dx, dy;
  uint32_t w, h;
  uint64_t lineBytes;  // without the filter byte
};

const uint32_t kAdamX0[7] = {0, 4, 0, 2, 0, 1, 0};
const uint32_t kAdamY0[7] = {0, 0, 4, 0, 2, 0, 1};
const uint32_t kAdamDx[7] = {8, 8, 4, 4, 2, 2, 1};
const uint32_t kAdamDy[7] = {8, 8, 8, 4, 4, 2, 2};

int MakePasses(const Header& h, int bpp, std::vector<Pass>& passes, uint64_t& total) {
  passes.clear();
  total = 0;
  auto add = [&](uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy) {
    Pass p{x0, y0, dx, dy, 0, 0, 0};
    // Rounds up, and the test keeps the unsigned subtraction from wrapping. With x0 4 and dx 8,
    // width 10 gives 13 / 8 = 1 column and width 4 gives none.
    p.w = h.width > x0 ? (h.width - x0 + dx - 1) / dx : 0;
    p.h = h.height > y0 ? (h.height - y0 + dy - 1) / dy : 0;
    // Lines are padded to whole bytes: 10 pixels of 1 bit take 17 / 8 = 2 bytes.
    p.lineBytes = (uint64_t(p.w) * bpp + 7) / 8;
    if (p.w == 0 || p.h == 0) {
      // A pass without pixels has no scanlines at all; a non-interlaced
      // image of width 0 still has its filter bytes.
      if (h.interlace) return;
    }
    total += uint64_t(p.h) * (1 + p.lineBytes);
    passes.push_back(p);
  };
  if (h.interlace) {
    for (int i = 0; i < 7; ++i) add(kAdamX0[i], kAdamY0[i], kAdamDx[i], kAdamDy[i]);
  } else {
    add(0, 0, 1, 1);
  }
  // Below this limit the later casts to size_t lose nothing, even in a 32-bit build.
  if (total > 0xFFFFFFFFull) return kErrImageTooLarge;
  return kPngOk;
}

uint8_t Paeth(int a, int b, int c) {
  // Picks the neighbour nearest to a + b - c, ties going to a, then b. For a 10, b 20, c 15 the
  // estimate is 15, so c is taken.
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Unfilters the scanlines of one pass in place; each line keeps its filter
// byte in front, the line before the first counts as zeros.
int Unfilter(uint8_t* data, const Pass& p, int byteDistance) {
  size_t stride = static_cast<size_t>(p.lineBytes) + 1;
  size_t n = static_cast<size_t>(p.lineBytes);
  for (uint32_t y = 0; y < p.h; ++y) {
    uint8_t* line = data + y * stride;
    // The line above is already restored, which the filters need; that is why lines are handled
    // from the top down.
    const uint8_t* prior = y > 0 ? line - stride + 1 : nullptr;
    uint8_t filter = line[0];
    uint8_t* cur = line + 1;
    if (filter > 4) return kErrFilterType;
    for (size_t i = 0; i < n; ++i) {
      // a is the byte to the left, b the one above, c the one above left. The first pixel of a
      // line has nothing to its left and counts it as 0.
      int a = i >= size_t(byteDistance) ? cur[i - byteDistance] : 0;
      int b = prior ? prior[i] : 0;
      int c = (prior && i >= size_t(byteDistance)) ? prior[i - byteDistance] : 0;
      switch (filter) {
        case 1: cur[i] = static_cast<uint8_t>(cur[i] + a); break;
        case 2: cur[i] = static_cast<uint8_t>(cur[i] + b); break;
        // The sum is formed as an int, so its carry survives the halving: 200 and 100 give 150.
        case 3: cur[i] = static_cast<uint8_t>(cur[i] + ((a + b) >> 1)); break;
        case 4: cur[i] = static_cast<uint8_t>(cur[i] + Paeth(a, b, c)); break;
        default: break;
      }
    }
  }
  return kPngOk;
}

// Sample x of a packed line, most significant bits first.
unsigned LowSample(const uint8_t* line, uint32_t x, int depth) {
  // At depth 2, sample 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4.
  uint64_t bit = uint64_t(x) * depth;
  unsigned byte = line[bit >> 3];
  unsigned shift = 8 - depth - static_cast<unsigned>(bit & 7);
  return (byte >> shift) & ((1u << depth) - 1);
}

int ConvertPass(const uint8_t* data, const Pass& p, const Header& h, const Palette& pal,
                const Key& key, uint8_t* rgba) {
  size_t stride = static_cast<size_t>(p.lineBytes) + 1;
  int depth = h.bitDepth;
  int channels = Channels(h.colourType);
  int sampleBytes = depth == 16 ? 2 : 1;
  for (uint32_t y = 0; y < p.h; ++y) {
    const uint8_t* line = data + y * stride + 1;
    uint32_t outY = p.y0 + y * p.dy;
    for (uint32_t x = 0; x < p.w; ++x) {
      uint32_t outX = p.x0 + x * p.dx;
      uint8_t* o = rgba + (size_t(outY) * h.width + outX) * 4;
      // Full samples (up to 16 bits) of this pixel.
      unsigned s[4] = {0, 0, 0, 0};
      if (depth < 8) {
        s[0] = LowSample(line, x, depth);
      } else {
        const uint8_t* px = line + size_t(x) * channels * sampleBytes;
        for (int c = 0; c < channels; ++c)
          s[c] = depth == 16 ? Be16(px + 2 * c) : px[c];
      }
      // 16-bit samples keep their upper byte; 8-bit ones pass unchanged.
      auto high = [&](unsigned v) { return static_cast<uint8_t>(depth == 16 ? v >> 8 : v); };
      switch (h.colourType) {
        case 0: {
          // Low depths are stretched to the full range: at depth 2 the value 2 becomes 2 * 255 / 3
          // = 170.
          uint8_t grey = depth < 8 ? static_cast<uint8_t>(s[0] * 255 / ((1u << depth) - 1)) : high(s[0]);
          o[0] = o[1] = o[2] = grey;
          // Compares the full sample, since two 16-bit greys can differ and still share an upper
          // byte.
          o[3] = (key.defined && s[0] == key.r) ? 0 : 255;
          break;
        }
        case 2:
          o[0] = high(s[0]);
          o[1] = high(s[1]);
          o[2] = high(s[2]);
          o[3] = (key.defined && s[0] == key.r && s[1] == key.g && s[2] == key.b) ? 0 : 255;
          break;
        case 3:
          // Without a PLTE chunk the count is 0, so the first pixel already fails here.
          if (s[0] >= pal.count) return depth == 8 ? kErrPaletteIndex8 : kErrPaletteIndexLow;
          std::memcpy(o, pal.rgba + s[0] * 4, 4);
          break;
        case 4:
          o[0] = o[1] = o[2] = high(s[0]);
          o[3] = high(s[1]);
          break;
        case 6:
          for (int c = 0; c < 4; ++c) o[c] = high(s[c]);
          break;
      }
    }
  }
  return kPngOk;
}

}  // namespace

int DecodePngImage(const uint8_t* in, size_t size, PngImage& image) {
  image = PngImage();
  if (!in || size == 0) return kErrEmptyInput;
  // 29 bytes reach through the interlace byte at in[28], the last header field read below.
  if (size < 29) return kErrInputTooShort;
  static const uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  if (std::memcmp(in, kSignature, 8) != 0) return kErrNoSignature;
  if (std::memcmp(in + 12, "IHDR", 4) != 0) return kErrFirstChunkNotIhdr;
  Header h;
  h.width = Be32(in + 16);
  h.height = Be32(in + 20);
  h.bitDepth = in[24];
  h.colourType = in[25];
  if (in[26] != 0) return kErrCompressionMethod;
  if (in[27] != 0) return kErrFilterMethod;
  if (in[28] > 1) return kErrInterlaceMethod;
  h.interlace = in[28];
  if (int e = CheckColour(h.colourType, h.bitDepth)) return e;
  if (uint64_t(h.width) * h.height * 4 > 0xFFFFFFFFull) return kErrImageTooLarge;

  Palette pal;
  Key key;
  std::vector<uint8_t> zdata;
  // The walk starts just after a 13-byte IHDR chunk; sizes in 64 bits so
  // that no length can wrap a bound.
  uint64_t pos = 33;
  for (;;) {
    // Running out of input before IEND ends here as an error, so the loop cannot go on without
    // end.
    if (pos + 8 >= size) return kErrNoRoomForChunk;
    const uint8_t* chunk = in + pos;
    uint32_t length = Be32(chunk);
    if (length > 2147483647u) return kErrChunkLengthTooBig;
    // Length, type, data and CRC must all lie inside the input.
    if (pos + 12 + length > size) return kErrChunkPastEnd;
    const uint8_t* type = chunk + 4;
    const uint8_t* body = chunk + 8;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      // Several IDAT chunks carry one zlib stream cut at arbitrary places, so they are joined
      // before inflating.
      zdata.insert(zdata.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0) return kErrPaletteLength;
      unsigned count = length / 3;
      if (count > 256) return kErrPaletteTooLong;
      pal.count = count;
      for (unsigned i = 0; i < count; ++i) {
        pal.rgba[i * 4 + 0] = body[i * 3 + 0];
        pal.rgba[i * 4 + 1] = body[i * 3 + 1];
        pal.rgba[i * 4 + 2] = body[i * 3 + 2];
        // Opaque until a tRNS chunk says otherwise.
        pal.rgba[i * 4 + 3] = 255;
      }
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (h.colourType == 3) {
        // A shorter list leaves the remaining entries opaque. A non-empty tRNS ahead of PLTE meets
        // a count of 0 and is refused.
        if (length > pal.count) return kErrPaletteAlphaTooLong;
        for (uint32_t i = 0; i < length; ++i) pal.rgba[i * 4 + 3] = body[i];
      } else if (h.colourType == 0) {
        if (length != 2) return kErrGreyKeyLength;
        key.defined = true;
        key.r = key.g = key.b = Be16(body);
      } else if (h.colourType == 2) {
        if (length != 6) return kErrRgbKeyLength;
        key.defined = true;
        key.r = Be16(body);
        key.g = Be16(body + 2);
        key.b = Be16(body + 4);
      } else {
        return kErrKeyForColourType;
      }
    } else if ((type[0] & 0x20) == 0) {
      return kErrUnknownCriticalChunk;  // also a second IHDR
    }
    // Length, type and CRC take four bytes each around the data. Ancillary chunks, marked by a
    // lower-case first letter, are skipped this way.
    pos += 12 + uint64_t(length);
  }

  int bpp = Channels(h.colourType) * h.bitDepth;
  std::vector<Pass> passes;
  uint64_t expected = 0;
  if (int e = MakePasses(h, bpp, passes, expected)) return e;
  std::vector<uint8_t> raw;
  // expected is also the output limit, so surplus data is an error too. With the next check raw
  // has exactly the size that the pass offsets rely on.
  if (int e = InflateZlib(zdata.data(), zdata.size(), raw, static_cast<size_t>(expected))) return e;
  if (raw.size() < expected) return kErrImageDataTooShort;

  // The filters look back one whole pixel but at least one byte: 1 bit gives 1, RGB with 16-bit
  // samples gives 6.
  int byteDistance = (bpp + 7) / 8;
  size_t offset = 0;
  for (const Pass& p : passes) {
    // The passes lie one after another in raw, and each starts its filtering afresh.
    if (int e = Unfilter(raw.data() + offset, p, byteDistance)) return e;
    offset += size_t(p.h) * (size_t(p.lineBytes) + 1);
  }
  image.rgba.assign(size_t(h.width) * h.height * 4, 0);
  offset = 0;
  for (const Pass& p : passes) {
    if (int e = ConvertPass(raw.data() + offset, p, h, pal, key, image.rgba.data())) {
      // Pixels converted before the error are dropped, so no partial image is handed out.
      image.rgba.clear();
      return e;
    }
    offset += size_t(p.h) * (size_t(p.lineBytes) + 1);
  }
  image.width = h.width;
  image.height = h.height;
  return kPngOk;
}

}  // namespace z4png

uint8_t* DecodePng(const uint8_t* data, size_t length, uint32_t& width, uint32_t& height) {
  z4png::PngImage image;
  if (z4png::DecodePngImage(data, length, image) != z4png::kPngOk) return nullptr;
  // An image with a side of 0 can decode without error, but here it counts as a failure.
  if (image.rgba.empty() || uint64_t(image.width) * image.height == 0) return nullptr;
  // Allocated with malloc, so the caller releases it with free.
  auto* out = static_cast<uint8_t*>(std::malloc(image.rgba.size()));
  if (!out) return nullptr;
  std::memcpy(out, image.rgba.data(), image.rgba.size());
  // Written only on success; after a null result the caller's values are unchanged.
  width = image.width;
  height = image.height;
  return out;
}
