/*
 * Creates 32-bit bitmaps for alpha blending from PNG and SVG resources. Decoders deliver top-down
 * RGBA, which is converted into the premultiplied, bottom-up BGRA of the bitmap. GetSvgBitmap
 * keeps converted pixels in g_svgImages by name and scale, so a repeated request skips rasterizing
 * and conversion and only copies them into a new bitmap.
 */
#include "foundation/imaging/BlendBitmap.h"

#include <cstdlib>
#include <cstring>

#include "foundation/imaging/SvgImageCache.h"
#include "foundation/png/Png.h"
#include "foundation/svg/Svg.h"

HBITMAP CreateDib32(HDC dc, int width, int height, void** bits) {
  // Cleared first, so the caller sees null after any failure.
  if (bits) *bits = nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;  // bottom-up
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  bi.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
  HDC screen = dc ? dc : GetDC(nullptr);
  void* mem = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &mem, nullptr, 0);
  // Only a DC obtained here is released; the caller's stays untouched.
  if (!dc) ReleaseDC(nullptr, screen);
  if (bits) *bits = bmp ? mem : nullptr;
  return bmp;
}

void RgbaToPremultipliedBgra(const uint8_t* rgba, int width, int height, uint8_t* bgra) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = rgba + static_cast<size_t>(y) * width * 4;
    // Rows are flipped: with height 3, source row 0 goes to row 2. At 4 bytes a pixel, rows need
    // no padding.
    uint8_t* d = bgra + static_cast<size_t>(height - 1 - y) * width * 4;
    for (int x = 0; x < width; ++x, s += 4, d += 4) {
      unsigned a = s[3];
      // Each colour is scaled by alpha and rounded down: 200 at alpha 128 becomes 100. Source and
      // target must not overlap, as rows are written in reverse order.
      d[0] = static_cast<uint8_t>(s[2] * a / 255);
      d[1] = static_cast<uint8_t>(s[1] * a / 255);
      d[2] = static_cast<uint8_t>(s[0] * a / 255);
      d[3] = static_cast<uint8_t>(a);
    }
  }
}

// Also overwrites rgba with the converted pixels, so the caller holds a copy in the bitmap's own
// layout. When no bitmap can be made, rgba is left as it was.
HBITMAP RgbaToPremultipliedDib(uint8_t* rgba, int width, int height) {
  void* bits = nullptr;
  HBITMAP bmp = CreateDib32(nullptr, width, height, &bits);
  if (!bmp) return nullptr;
  RgbaToPremultipliedBgra(rgba, width, height, static_cast<uint8_t*>(bits));
  // GDI may batch its work, so it is flushed before the bitmap memory is read directly.
  GdiFlush();
  std::memcpy(rgba, bits, static_cast<size_t>(width) * height * 4);
  return bmp;
}

namespace {

// The bytes of a resource of this module, or nullptr.
const uint8_t* FindModuleResource(LPCWSTR name, LPCWSTR type, DWORD& size) {
  size = 0;
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, name, type);
  if (!res) return nullptr;
  size = SizeofResource(module, res);
  HGLOBAL mem = LoadResource(module, res);
  const void* data = mem ? LockResource(mem) : nullptr;
  // The pointer refers to the loaded module itself, so callers must not free it.
  if (!data || size == 0) return nullptr;
  return static_cast<const uint8_t*>(data);
}

}  // namespace

HBITMAP LoadPngResource(LPCWSTR name, LPCWSTR type, int& width, int& height) {
  DWORD size = 0;
  const uint8_t* data = FindModuleResource(name, type, size);
  if (!data) return nullptr;
  uint32_t w = 0, h = 0;
  uint8_t* rgba = DecodePng(data, size, w, h);
  if (!rgba) return nullptr;
  // Set as soon as decoding worked, so the size is filled in even if creating the bitmap then
  // fails.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  void* bits = nullptr;
  HBITMAP bmp = CreateDib32(nullptr, width, height, &bits);
  if (bmp) RgbaToPremultipliedBgra(rgba, width, height, static_cast<uint8_t*>(bits));
  std::free(rgba);
  return bmp;
}

uint8_t* LoadSvgResource(LPCWSTR name, int& width, int& height, double scale) {
  DWORD size = 0;
  const uint8_t* data = FindModuleResource(name, L"SVG_FILE", size);
  if (!data) return nullptr;
  // The resource carries no terminator of its own, so one byte is added to make it a C string.
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (!text) return nullptr;
  std::memcpy(text, data, size);
  text[size] = '\0';
  uint8_t* rgba = RasterizeSvg(text, width, height, scale);
  std::free(text);
  return rgba;
}

HBITMAP GetSvgBitmap(LPCWSTR name, int& width, int& height, double scale) {
  INT_PTR hit = g_svgImages.Find(name, scale);
  if (hit >= 0) {
    const CSvgImage* e = g_svgImages.GetAt(hit);
    void* bits = nullptr;
    // Each caller gets a separate bitmap, so drawing into it or deleting it does not touch the
    // cached pixels.
    HBITMAP bmp = CreateDib32(nullptr, static_cast<int>(e->width), static_cast<int>(e->height), &bits);
    if (!bmp) return nullptr;
    std::memcpy(bits, e->pixels, static_cast<size_t>(e->width) * e->height * 4);
    width = static_cast<int>(e->width);
    height = static_cast<int>(e->height);
    return bmp;
  }
  int w = 0, h = 0;
  uint8_t* rgba = LoadSvgResource(name, w, h, scale);
  if (!rgba) return nullptr;
  // Must precede Add: it turns rgba into the layout that the plain memcpy on a later hit expects.
  HBITMAP bmp = RgbaToPremultipliedDib(rgba, w, h);
  if (!bmp) {
    std::free(rgba);
    return nullptr;
  }
  // Only images that also became a bitmap get here; on the failures above rgba is freed and
  // nothing is cached.
  g_svgImages.Add(static_cast<UINT32>(w), static_cast<UINT32>(h), name, scale, rgba);
  width = w;
  height = h;
  return bmp;
}
