// BitmapToDib and SaveBitmapAsBmp: the packed forms by colour count, the
// headers, and files that ImageMagick reads back afterwards (check_bmp.py).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/BlendBitmap.h"
#include "foundation/imaging/DibWriter.h"
#include "tests/support/TestPaths.h"

namespace {

// A 32-bit bitmap whose pixel (x, y) (top-down) gets colour(x, y) as
// 0xAARRGGBB.
template <typename F>
HBITMAP MakeBitmap(int w, int h, F colour) {
  // The pixels belong to the bitmap: they go with DeleteObject and aren't freed on their own.
  void* bits = nullptr;
  HBITMAP bmp = CreateDib32(nullptr, w, h, &bits);
  auto* px = static_cast<uint32_t*>(bits);
  // Rows are stored bottom-up. With h = 3 the top row y = 0 goes to stored row 2, starting at px[2
  // * w]. Rows of 32-bit pixels need no padding, so w is also the row length.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(h - 1 - y) * w + x] = colour(x, y);
  GdiFlush();
  return bmp;
}

// The RGB bytes ImageMagick gives for the image, top-down.
template <typename F>
std::string ExpectedRgb(int w, int h, F colour) {
  std::string rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each cast keeps the low byte: 0xFF102030 yields 0x10, 0x20 and 0x30, and the alpha is
      // dropped.
      uint32_t c = colour(x, y);
      rgb += static_cast<char>(c >> 16);
      rgb += static_cast<char>(c >> 8);
      rgb += static_cast<char>(c);
    }
  return rgb;
}

// Widens each char by itself, which is right for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string ReadFile(const std::string& path) {
  // Binary mode keeps line-end bytes as they are; translated ones would spoil the size and the
  // offsets.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

uint32_t Le32(const std::string& s, size_t at) {
  // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended, and the top byte
  // is made unsigned before it is shifted into bit 31.
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// Within 33 by 21 pixels red differs for each x and green for each y, which makes 693 colours,
// more than a table of 256 can hold.
uint32_t Gradient(int x, int y) { return 0xFF000000u | uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x * y) % 256); }

}  // namespace

TEST(BitmapToDib, FormByColourCount) {
  struct Case {
    const char* name;
    int w, h;
    uint32_t (*colour)(int, int);
    int bits;
    // The 40 bytes of BITMAPINFOHEADER plus 4 for each table entry: 40 + 16 * 4 = 104, 40 + 256 *
    // 4 = 1064, and 40 alone at 24 bits. The cases sit on both sides of the limits, 16 against 17
    // colours and 256 against 257.
    DWORD header;
  } cases[] = {
      {"one-pixel", 1, 1, [](int, int) { return 0xFF102030u; }, 4, 104},
      {"two-colours", 5, 3, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000080u; }, 4, 104},
      {"16-colours", 16, 2, [](int x, int) { return 0xFF000000u | uint32_t(x * 16) << 8; }, 4, 104},
      {"17-colours", 17, 3, [](int x, int) { return 0xFF000000u | uint32_t(x * 15); }, 8, 1064},
      {"256-colours", 16, 16, [](int x, int y) { return 0xFF000000u | uint32_t(y * 16 + x) << 16; }, 8, 1064},
      {"257-colours", 257, 1, [](int x, int) { return 0xFF000000u | uint32_t(x); }, 24, 40},
      {"photo", 33, 21, Gradient, 24, 40},
      // The same colour at different alphas counts once: two colours.
      {"alpha-varies", 6, 4, [](int x, int y) { return uint32_t(x * 40 + y) << 24 | ((x & 1) ? 0x00FF8000u : 0x00123456u); }, 4, 104},
  };
  std::string dir = z4test::BinaryPath("tests/foundation/imaging/bmp");
  // CreateDirectoryW makes one level at a time, so the parent comes first. A folder that already
  // exists makes the call fail, which does no harm here.
  CreateDirectoryW(Wide(z4test::BinaryPath("tests/foundation/imaging")).c_str(), nullptr);
  CreateDirectoryW(Wide(dir).c_str(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP bmp = MakeBitmap(c.w, c.h, c.colour);
    ASSERT_NE(bmp, nullptr);
    BITMAPINFO* info = nullptr;
    BYTE* bits = nullptr;
    DWORD headerSize = 0, bitsSize = 0;
    // Both blocks then belong to the caller, who frees them with free().
    ASSERT_TRUE(BitmapToDib(bmp, &info, &headerSize, &bits, &bitsSize));
    EXPECT_EQ(info->bmiHeader.biBitCount, c.bits);
    EXPECT_EQ(headerSize, c.header);
    // Rows are padded to 4 bytes. A width of 5 at 4 bits needs 3 bytes and takes 4, 17 at 8 bits
    // takes 20, and 33 at 24 bits needs 99 and takes 100.
    DWORD stride = c.bits == 4 ? (c.w + 7) / 8 * 4 : c.bits == 8 ? (c.w + 3) & ~3 : (3 * c.w + 3) & ~3;
    EXPECT_EQ(bitsSize, stride * c.h);
    EXPECT_EQ(info->bmiHeader.biSizeImage, bitsSize);
    EXPECT_EQ(info->bmiHeader.biHeight, c.h);
    // Zero stands for a full table of 16 or 256 entries, however few colours are in use.
    EXPECT_EQ(info->bmiHeader.biClrUsed, 0u);
    if (c.bits < 24) {
      // The table in order of first appearance from the first stored row
      // (the bottom one), alpha byte 0; each index points at its colour.
      uint32_t first = c.colour(0, c.h - 1) & 0xFFFFFF;
      const RGBQUAD& q = info->bmiColors[0];
      EXPECT_EQ(uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue, first);
      // Covers the unused entries too, so the rest of the table can't hold leftover memory.
      for (int k = 0; k < (c.bits == 4 ? 16 : 256); ++k) EXPECT_EQ(info->bmiColors[k].rgbReserved, 0);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          const BYTE* row = bits + size_t(c.h - 1 - y) * stride;
          // At 4 bits an even x is in the high half of its byte and an odd x in the low half: x =
          // 3 is row[1] & 15.
          int idx = c.bits == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
          const RGBQUAD& e = info->bmiColors[idx];
          ASSERT_EQ(uint32_t(e.rgbRed) << 16 | e.rgbGreen << 8 | e.rgbBlue, c.colour(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
    free(info);
    free(bits);
    // Outputs not asked for are freed by the call itself.
    EXPECT_TRUE(BitmapToDib(bmp, nullptr, &headerSize, nullptr, nullptr));

    // The bit count is part of the name, as in photo.24.bmp, and the .rgb file with the expected
    // pixels stands beside it.
    std::string base = dir + "/" + c.name + "." + std::to_string(c.bits);
    ASSERT_TRUE(SaveBitmapAsBmp(bmp, Wide(base + ".bmp").c_str()));
    std::string file = ReadFile(base + ".bmp");
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // The file header is 14 bytes: the file size is at offset 2, reserved zeros at 6, and the
    // start of the pixels at 10.
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 6), 0u);
    EXPECT_EQ(Le32(file, 10), 14 + c.header);  // 118 for 4 bits, 54 for 24
    // The two-colour case of 5 by 3 gives 14 + 104 + 4 * 3 = 130 bytes.
    EXPECT_EQ(file.size(), 14 + c.header + stride * c.h);
    std::ofstream(base + ".rgb", std::ios::binary) << ExpectedRgb(c.w, c.h, c.colour);
    DeleteObject(bmp);
  }
}

namespace {
int g_retries = 0;
// Says yes to the first question and no afterwards, and counts each one, so g_retries has to be 0
// before a save.
bool RetryOnce(LPCWSTR, DWORD) { return g_retries++ == 0; }
}  // namespace

TEST(SaveBitmapAsBmp, FileErrorAsksForRetry) {
  HBITMAP bmp = MakeBitmap(2, 2, [](int, int) { return 0xFF00FF00u; });
  // The folder doesn't exist, so the file can't be created at any attempt.
  std::wstring bad = Wide(z4test::ScratchDir()) + L"\\no-such-folder\\x.bmp";
  EXPECT_FALSE(SaveBitmapAsBmp(bmp, bad.c_str()));  // no handler: failure
  SetFileSaveErrorHandler(RetryOnce);
  g_retries = 0;
  EXPECT_FALSE(SaveBitmapAsBmp(bmp, bad.c_str()));
  EXPECT_EQ(g_retries, 2);  // asked, retried, asked again, gave up
  // The handler belongs to the whole process and would otherwise stay for the tests that follow.
  SetFileSaveErrorHandler(nullptr);
  // A null bitmap fails even though this path could be written.
  EXPECT_FALSE(SaveBitmapAsBmp(nullptr, Wide(z4test::ScratchDir() + "/n.bmp").c_str()));
  DeleteObject(bmp);
}

// The writer for callers nobody waits on (the automation server) never
// asks, whatever handler the process has, and writes the same file.
TEST(SaveBitmapAsBmp, WithoutAskingNeverCallsTheHandler) {
  HBITMAP bmp = MakeBitmap(3, 2, [](int x, int) { return x ? 0xFF0000FFu : 0xFFFFFFFFu; });
  std::wstring bad = Wide(z4test::ScratchDir()) + L"\\no-such-folder\\x.bmp";
  // The handler is in place on purpose: if the quiet writer asked, the count would show it.
  SetFileSaveErrorHandler(RetryOnce);
  g_retries = 0;
  EXPECT_FALSE(SaveBitmapAsBmpWithoutAsking(bmp, bad.c_str()));
  EXPECT_EQ(g_retries, 0);
  const std::string asked = z4test::ScratchDir() + "/asked.bmp", quiet = z4test::ScratchDir() + "/quiet.bmp";
  ASSERT_TRUE(SaveBitmapAsBmp(bmp, Wide(asked).c_str()));
  ASSERT_TRUE(SaveBitmapAsBmpWithoutAsking(bmp, Wide(quiet).c_str()));
  EXPECT_EQ(ReadFile(quiet), ReadFile(asked));
  // The handler was still set for both saves, so this also shows that a successful save asks
  // nothing.
  EXPECT_EQ(g_retries, 0);
  SetFileSaveErrorHandler(nullptr);
  DeleteObject(bmp);
}
