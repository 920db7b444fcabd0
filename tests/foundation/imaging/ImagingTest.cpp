// Blend-ready bitmaps, the program's PNG resources and image strips, the SVG
// cache, CIcon and the drawing helpers.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/BlendBitmap.h"
#include "foundation/imaging/DrawHelpers.h"
#include "foundation/imaging/Icon.h"
#include "foundation/imaging/ImageStrips.h"
#include "foundation/imaging/SvgImageCache.h"
#include "foundation/png/Png.h"
#include "resources/ids/images.h"
#include "tests/support/TestPaths.h"

namespace {

// The 32-bit pixels of a bitmap, bottom-up BGRA.
std::vector<uint8_t> Pixels(HBITMAP bmp, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  BITMAPINFO bi = {};
  // The positive height asks GetDIBits for rows from the bottom up, whichever way the bitmap
  // stores them. At 32 bits a pixel no row needs padding, so w * h * 4 bytes hold the whole image.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = GetDC(nullptr);
  // GetDIBits returns the number of rows copied. ASSERT macros need a void function, so a failed
  // read is only recorded here and the zeroed buffer still goes back to the caller.
  EXPECT_EQ(GetDIBits(dc, bmp, 0, h, px.data(), &bi, DIB_RGB_COLORS), h);
  ReleaseDC(nullptr, dc);
  return px;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the PNG bytes unchanged. A file that cannot be opened yields an empty
  // string, which shows up only when the caller decodes it.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(BlendBitmap, PremultipliesAndFlipsRows) {
  // Top row: transparent, opaque colour; bottom row: white at 128, red at 51.
  uint8_t rgba[16] = {9, 8, 7, 0, 10, 20, 30, 255, 255, 255, 255, 128, 255, 0, 0, 51};
  // Each colour is scaled by alpha / 255, and red and blue change places: white at 128 becomes 128
  // in all four bytes, red at 51 becomes 0, 0, 51, 51, and the pixel with alpha 0 loses its 9, 8,
  // 7.
  HBITMAP bmp = RgbaToPremultipliedDib(rgba, 2, 2);
  ASSERT_NE(bmp, nullptr);
  // Stored bottom-up: first stored row is the image's last row.
  const uint8_t want[16] = {128, 128, 128, 128, 0, 0, 51, 51, 0, 0, 0, 0, 30, 20, 10, 255};
  EXPECT_EQ(0, memcmp(rgba, want, 16));  // the buffer holds the converted pixels
  std::vector<uint8_t> px = Pixels(bmp, 2, 2);
  EXPECT_EQ(0, memcmp(px.data(), want, 16));
  BITMAP bm;
  ASSERT_TRUE(GetObjectW(bmp, sizeof(bm), &bm));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmHeight, 2);
  DeleteObject(bmp);

  void* bits = nullptr;
  // A width of 0 must give no bitmap and leave the out pointer null.
  EXPECT_EQ(CreateDib32(nullptr, 0, 5, &bits), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(PngResources, EyesAndStripsLoad) {
  // The eye symbol, looked up in another case, equals its own file decoded.
  int w = 0, h = 0;
  HBITMAP eye = LoadPngResource(L"eye-outline.PNG", L"PNG_FILE", w, h);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 24);
  std::string file = ReadFile(z4test::BinaryPath("resources/images/eye-outline.png"));
  uint32_t fw = 0, fh = 0;
  uint8_t* rgba = DecodePng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), fw, fh);
  ASSERT_NE(rgba, nullptr);
  std::vector<uint8_t> want(size_t(fw) * fh * 4);
  // The file goes through the same conversion as the resource, so both sides are premultiplied
  // bottom-up BGRA and compare byte for byte. The decoded buffer belongs to the caller and is
  // released with free.
  RgbaToPremultipliedBgra(rgba, int(fw), int(fh), want.data());
  free(rgba);
  EXPECT_EQ(Pixels(eye, w, h), want);
  DeleteObject(eye);

  HBITMAP off = LoadPngResource(L"EYE-OFF-OUTLINE.PNG", L"PNG_FILE", w, h);
  EXPECT_NE(off, nullptr);
  DeleteObject(off);
  EXPECT_EQ(LoadPngResource(L"NO-SUCH.PNG", L"PNG_FILE", w, h), nullptr);
  EXPECT_EQ(LoadPngResource(L"square.svg", L"PNG_FILE", w, h), nullptr);   // wrong type
  EXPECT_EQ(LoadPngResource(L"SQUARE.SVG", L"SVG_FILE", w, h), nullptr);   // not a PNG

  for (int size : kImageStripSizes)
    for (bool grey : {false, true}) {
      wchar_t name[16];
      ImageStripName(size, grey, name);
      HBITMAP strip = LoadPngResource(name, L"PNG_FILE", w, h);
      ASSERT_NE(strip, nullptr) << size;
      // The strip is one row of square images without gaps, so image i starts at column i * size.
      EXPECT_EQ(w, size * IMG_STRIP_COUNT);
      EXPECT_EQ(h, size);
      // Every image of the strip has something drawn in it.
      std::vector<uint8_t> px = Pixels(strip, w, h);
      for (int i = 0; i < IMG_STRIP_COUNT; ++i) {
        // Counts the pixels with alpha above 0. Rows are visited in stored order, which makes no
        // difference to a count. An image must beat its own edge length: at size 16 that means at
        // least 17 of 256 pixels.
        int opaque = 0;
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) opaque += px[(size_t(y) * w + i * size + x) * 4 + 3] > 0;
        EXPECT_GT(opaque, size) << "image " << i << " at " << size;
      }
      if (grey) {
        // Premultiplying scales blue, green and red by the same alpha, so a grey source still has
        // three equal bytes in each pixel.
        for (size_t i = 0; i < px.size(); i += 4) {
          ASSERT_EQ(px[i], px[i + 1]);
          ASSERT_EQ(px[i], px[i + 2]);
        }
      }
      DeleteObject(strip);
      // The image list is made by its own call after the strip bitmap is gone, and must cut the
      // strip into square cells of the same size.
      HIMAGELIST list = CreateStripImageList(size, grey);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(ImageList_GetImageCount(list), IMG_STRIP_COUNT);
      int cx = 0, cy = 0;
      ImageList_GetIconSize(list, &cx, &cy);
      EXPECT_EQ(cx, size);
      EXPECT_EQ(cy, size);
      ImageList_Destroy(list);
    }
}

TEST(SvgCache, FindsByNameAndScale) {
  // The cache is global and may already hold entries from other tests, so sizes and indexes are
  // relative to its state here. New entries are appended at before, before + 1 and before + 2.
  // This fails if square.svg is already cached near scale 0.75.
  INT_PTR before = g_svgImages.GetSize();
  INT32 total = g_svgImages.TotalBytes();
  int w = 0, h = 0;
  HBITMAP a = GetSvgBitmap(L"square.svg", w, h, 0.75);
  ASSERT_NE(a, nullptr);
  // The image is 24 pixels wide at scale 1, and 24 * 0.75 = 18.
  EXPECT_EQ(w, 18);
  EXPECT_EQ(h, 18);
  EXPECT_EQ(g_svgImages.GetSize(), before + 1);
  // The pixels take 18 * 18 * 4 = 1296 bytes, and the total grows by 32 more, 1328 in all.
  EXPECT_EQ(g_svgImages.TotalBytes(), total + 18 * 18 * 4 + 32);

  // Within 0.01: a copy of the cached pixels.
  HBITMAP b = GetSvgBitmap(L"square.svg", w, h, 0.755);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(g_svgImages.GetSize(), before + 1);
  EXPECT_EQ(Pixels(a, 18, 18), Pixels(b, 18, 18));
  // 0.01 apart: rasterised again.
  HBITMAP c = GetSvgBitmap(L"square.svg", w, h, 0.76);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g_svgImages.GetSize(), before + 2);
  // Another case: the resource is found, but the cache keeps it apart.
  HBITMAP d = GetSvgBitmap(L"SQUARE.SVG", w, h, 0.75);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(g_svgImages.GetSize(), before + 3);
  EXPECT_EQ(g_svgImages.Find(L"square.svg", 0.75), before);
  // 0.752 lies within 0.01 of 0.75, which two entries share. The name, compared with its case,
  // picks the third one.
  EXPECT_EQ(g_svgImages.Find(L"SQUARE.SVG", 0.752), before + 2);
  EXPECT_EQ(g_svgImages.Find(L"square.svg", 2.0), -1);
  // Missing: nothing, and nothing cached.
  EXPECT_EQ(GetSvgBitmap(L"checkbox-outline.svg", w, h, 1.0), nullptr);
  EXPECT_EQ(g_svgImages.GetSize(), before + 3);
  // Each bitmap belongs to the caller. The cache entry is still read below, since its pixels are
  // separate from them.
  for (HBITMAP bmp : {a, b, c, d}) DeleteObject(bmp);

  // The cached pixels are blend-ready: the white corner at alpha 128 is 128 in every byte.
  const CSvgImage* e = g_svgImages.GetAt(before);
  const uint8_t* top = e->pixels + size_t(17) * 18 * 4;  // last stored row = top row
  for (int c = 0; c < 4; ++c) EXPECT_EQ(top[c], 128) << c;
}

TEST(SvgCache, LoadSvgResourceDoesNotCache) {
  INT_PTR before = g_svgImages.GetSize();
  int w = 0, h = 0;
  uint8_t* rgba = LoadSvgResource(L"square.svg", w, h, 2.0);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(w, 48);
  // Unlike the cached pixels, this buffer is in RGBA order: red 0x20 comes first, where the drawn
  // icon below has blue 0x80. The centre of the 48 x 48 image is at byte (24 * 48 + 24) * 4 =
  // 4704.
  const uint8_t* centre = rgba + (size_t(24) * 48 + 24) * 4;
  EXPECT_EQ(centre[0], 0x20);
  EXPECT_EQ(centre[1], 0x40);
  EXPECT_EQ(centre[2], 0x80);
  EXPECT_EQ(centre[3], 255);
  free(rgba);
  EXPECT_EQ(g_svgImages.GetSize(), before);
  EXPECT_EQ(LoadSvgResource(L"radiobox-blank.svg", w, h, 1.0), nullptr);
}

TEST(Icon, DrawsBlendedOrNothing) {
  void* bits = nullptr;
  HBITMAP target = CreateDib32(nullptr, 30, 30, &bits);
  ASSERT_NE(target, nullptr);
  auto* px = static_cast<uint8_t*>(bits);
  // A uniform backdrop of 200 makes any pixel that a draw touches stand out.
  memset(px, 200, 30 * 30 * 4);
  HDC dest = CreateCompatibleDC(nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dest, target);

  CIcon missing;
  EXPECT_EQ(missing.m_id, -1);
  EXPECT_FALSE(missing.LoadSvg(L"checkbox-blank-outline.svg", 1, 1.0));
  // The id is stored even though loading failed, so it does not tell whether there is an image to
  // draw.
  EXPECT_EQ(missing.m_id, 1);
  missing.Draw(dest, mem, 0, 0, 255);
  // GDI may hold drawing calls back in a batch. Without the flush, reading the DIB memory directly
  // could miss them.
  GdiFlush();
  for (int i = 0; i < 30 * 30 * 4; ++i) ASSERT_EQ(px[i], 200);

  CIcon icon;
  ASSERT_TRUE(icon.LoadSvg(L"square.svg", 7, 1.0));
  EXPECT_EQ(icon.m_width, 24);
  icon.Draw(dest, mem, 3, 2, 255);
  GdiFlush();
  // Image (x, y) lands on dest (x + 3, y + 2); rows of the DIB are bottom-up.
  auto at = [&](int x, int y) { return px + (size_t(29 - y) * 30 + x) * 4; };
  EXPECT_EQ(at(3 + 10, 2 + 10)[0], 0x80);  // inside the opaque square: its colour
  EXPECT_EQ(at(3 + 10, 2 + 10)[2], 0x20);
  EXPECT_EQ(at(3 + 22, 2 + 22)[0], 200);   // transparent: untouched
  EXPECT_EQ(at(1, 1)[0], 200);             // outside the image
  // White at alpha 128 over 200: 128 + 200 x (255 - 128) / 255 = 227.6.
  EXPECT_NEAR(at(3 + 1, 2 + 1)[1], 228, 1);

  // Constant alpha 128 over the opaque square: half way.
  memset(px, 200, 30 * 30 * 4);
  // The backdrop was refilled first, as the earlier draw had changed it. Blue becomes (128 * 128 +
  // 200 * 127) / 255, about 163, and the tolerance of 2 allows for rounding.
  icon.Draw(dest, mem, 3, 2, 128);
  GdiFlush();
  EXPECT_NEAR(at(13, 12)[0], (0x80 * 128 + 200 * 127) / 255, 2);

  icon.Clear();
  EXPECT_EQ(icon.m_bitmap, nullptr);
  EXPECT_EQ(icon.m_id, -1);
  EXPECT_EQ(icon.m_width, 0);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dest, old);
  DeleteDC(dest);
  DeleteDC(mem);
  DeleteObject(target);
}

TEST(DrawHelpers, ColourArithmetic) {
  // Products are cut down to whole numbers, not rounded: 192 * 0.88 = 168.96 gives 168. In the
  // nested case the second call starts from the cut values, so red goes 192, 126, 113.
  const COLORREF face = RGB(192, 192, 192);
  // Results above 255 are held there: 250 at 200 percent would be 500. The DimColor values fit (c
  // + 128) / 2 rounded down, so 0 gives 64 and 255 gives 191. ColorToHtml moves red from the low
  // byte to the high one.
  struct Case {
    COLORREF got, want;
  } cases[] = {
      {ScaleColorPercent(face, 110), RGB(211, 211, 211)},
      {ScaleColorPercent(RGB(250, 10, 0), 200), RGB(255, 20, 0)},
      {ScaleColorPercent(RGB(232, 232, 232), 80), RGB(185, 185, 185)},
      {ScaleColorChannels(face, 0.66, 0.88, 1.1), RGB(126, 168, 211)},
      {ScaleColorChannels(ScaleColorChannels(face, 0.66, 0.88, 1.1), 0.9, 0.95, 1.05), RGB(113, 159, 221)},
      {ScaleColorChannels(RGB(200, 200, 200), 2.0, 0.0, 1.0), RGB(255, 0, 200)},
      {DimColor(RGB(0, 0, 0)), RGB(64, 64, 64)},
      {DimColor(face), RGB(160, 160, 160)},
      {DimColor(RGB(255, 255, 255)), RGB(191, 191, 191)},
      {SwapRedBlue(RGB(1, 2, 3)), RGB(3, 2, 1)},
      {ColorToHtml(RGB(0x12, 0x34, 0x56)), 0x123456},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(DrawHelpers, FillsAndFonts) {
  void* bits = nullptr;
  HBITMAP target = CreateDib32(nullptr, 8, 8, &bits);
  auto* px = static_cast<uint32_t*>(bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  FillSolidXY(dc, 2, 1, 3, 2, RGB(10, 20, 30));
  // Left equals right, so the rectangle has no width. White is used for the fills that must do
  // nothing, so that a stray one would show on the black bitmap.
  RECT empty = {5, 5, 5, 9};
  FillSolidRect(dc, &empty, RGB(255, 255, 255));
  FillSolidRect(dc, nullptr, RGB(255, 255, 255));
  GdiFlush();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
      // The mask drops the fourth byte, which a plain GDI fill does not set to a useful alpha. The
      // other three read as 0xRRGGBB, so RGB(10, 20, 30) is 0x0A141E.
      EXPECT_EQ(px[(7 - y) * 8 + x] & 0xFFFFFF, in ? 0x0A141Eu : 0u) << x << "," << y;
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);

  struct Case {
    // Sizes are in tenths, and the division drops the fraction towards zero: 95 gives 9 and -95
    // gives -9. Bold means weight 600 here, not 700. A long face name is cut to 31 characters,
    // which leaves room for the terminator in LOGFONTW.
    int size;
    const wchar_t* face;
    bool bold;
    LONG height, weight;
    const wchar_t* wantFace;
  } cases[] = {
      {120, L"Verdana", true, 12, 600, L"Verdana"},
      {95, L"Tahoma", false, 9, 400, L"Tahoma"},
      {-95, L"Tahoma", false, -9, 400, L"Tahoma"},
      {100, L"A face name that is longer than thirty-one", false, 10, 400, L"A face name that is longer than"},
  };
  for (const Case& c : cases) {
    HFONT font = CreateSizedFontHandle(c.size, c.face, c.bold);
    ASSERT_NE(font, nullptr);
    LOGFONTW lf;
    // This returns the font as it was requested, not the one GDI would substitute, so the faces
    // need not be installed.
    ASSERT_TRUE(GetObjectW(font, sizeof(lf), &lf));
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_STREQ(lf.lfFaceName, c.wantFace);
    DeleteObject(font);
  }
}
