/*
 * Reads a bitmap through GDI as 32-bit pixels, counts its distinct colours and repacks the pixels
 * at 4, 8 or 24 bits, then writes the result to disk behind a 14-byte file header. Both save
 * functions share one write routine and differ in the error handler they pass to it. The
 * conversion runs once, before the file is opened, so a retry rewrites the same buffers.
 */
#include "foundation/imaging/DibWriter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// While this is null, the first write failure ends the save.
FileSaveErrorHandler g_saveErrorHandler = nullptr;

#pragma pack(push, 1)
// Packed to one byte because fileSize sits at offset 2; natural alignment would move it to 4 and
// grow the struct to 16 bytes.
struct BmpFileHeader {
  char magic[2];
  DWORD fileSize;
  WORD reserved1;
  WORD reserved2;
  DWORD bitsOffset;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14, "BITMAPFILEHEADER layout");

bool WriteAll(HANDLE f, const void* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(f, data, size, &written, nullptr) && written == size;
}

}  // namespace

bool BitmapToDib(HBITMAP bitmap, BITMAPINFO** infoOut, DWORD* headerSizeOut, BYTE** bitsOut,
                 DWORD* bitsSizeOut) {
  BITMAP bm = {};
  if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight == 0) return false;
  const LONG width = bm.bmWidth;
  const LONG height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  const size_t pixels = static_cast<size_t>(width) * height;

  // The pixels at 32 bits, bottom-up.
  BITMAPINFOHEADER read = {};
  read.biSize = sizeof(read);
  read.biWidth = width;
  read.biHeight = height;
  read.biPlanes = 1;
  read.biBitCount = 32;
  read.biCompression = BI_RGB;
  BYTE* bits = static_cast<BYTE*>(std::malloc(pixels * 4));
  if (!bits) return false;
  HDC screen = GetDC(nullptr);
  // The header alone is enough here, since an uncompressed 32-bit format has no colour table for
  // GetDIBits to fill.
  int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bits,
                        reinterpret_cast<BITMAPINFO*>(&read), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (lines != height) {
    std::free(bits);
    return false;
  }
  // Distinct colours in order of first appearance, compared without the
  // fourth byte (a 32-bit DIB section carries alpha there).
  std::vector<DWORD> table;
  std::vector<BYTE> index(pixels);
  const DWORD* px = reinterpret_cast<const DWORD*>(bits);
  for (size_t i = 0; i < pixels; ++i) {
    DWORD c = px[i] & 0x00FFFFFFu;
    size_t k = 0;
    if (table.size() <= 256) {
      while (k < table.size() && table[k] != c) ++k;
      if (k == table.size()) table.push_back(c);
    }
    // The 257th colour settles on 24 bits, which needs neither table nor index, so the scan stops
    // with index partly filled.
    if (table.size() > 256) break;
    index[i] = static_cast<BYTE>(k);
  }
  WORD bitCount = table.size() <= 16 ? 4 : table.size() <= 256 ? 8 : 24;
  DWORD tableEntries = bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
  // Rows are padded to whole 4-byte units: a width of 10 gives 8 bytes at 4 bits, 12 at 8 bits and
  // 32 at 24 bits.
  DWORD stride = bitCount == 4 ? static_cast<DWORD>((width + 7) / 8) * 4
                 : bitCount == 8 ? static_cast<DWORD>((width + 3) & ~3)
                                 : static_cast<DWORD>((3 * width + 3) & ~3);
  DWORD imageSize = stride * static_cast<DWORD>(height);
  DWORD headerSize = sizeof(BITMAPINFOHEADER) + tableEntries * sizeof(RGBQUAD);

  // Zeroed memory leaves biClrUsed at 0, which means a full table at 4 or 8 bits, and makes unused
  // entries black.
  BITMAPINFO* info = static_cast<BITMAPINFO*>(std::calloc(1, headerSize));
  if (!info) {
    std::free(bits);
    return false;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  h.biCompression = BI_RGB;
  h.biSizeImage = imageSize;
  for (DWORD k = 0; k < tableEntries && k < table.size(); ++k) {
    RGBQUAD& q = info->bmiColors[k];
    q.rgbBlue = static_cast<BYTE>(table[k]);
    q.rgbGreen = static_cast<BYTE>(table[k] >> 8);
    q.rgbRed = static_cast<BYTE>(table[k] >> 16);
    q.rgbReserved = 0;
  }
  // Packed in place: every packed row is no longer than its 32-bit row and
  // starts no later, so rows are rewritten front to back.
  for (LONG y = 0; y < height; ++y) {
    const BYTE* src = bits + static_cast<size_t>(y) * width * 4;
    BYTE* dst = bits + static_cast<size_t>(y) * stride;
    const BYTE* idx = index.data() + static_cast<size_t>(y) * width;
    if (bitCount == 24) {
      for (LONG x = 0; x < width; ++x) {
        BYTE b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2];
        dst[x * 3] = b;
        dst[x * 3 + 1] = g;
        dst[x * 3 + 2] = r;
      }
      for (DWORD p = static_cast<DWORD>(width) * 3; p < stride; ++p) dst[p] = 0;
    } else if (bitCount == 8) {
      for (LONG x = 0; x < width; ++x) dst[x] = idx[x];
      for (DWORD p = static_cast<DWORD>(width); p < stride; ++p) dst[p] = 0;
    } else {
      for (DWORD p = 0; p < stride; ++p) {
        LONG x = static_cast<LONG>(p) * 2;
        // The left pixel takes the high half of the byte: indices 3 and 10 give 0x3A. Positions
        // past the width become 0, which also fills the padding.
        BYTE hi = x < width ? idx[x] : 0, lo = x + 1 < width ? idx[x + 1] : 0;
        dst[p] = static_cast<BYTE>(hi << 4 | lo);
      }
    }
  }
  if (infoOut) *infoOut = info;
  else std::free(info);
  if (headerSizeOut) *headerSizeOut = headerSize;
  if (bitsOut) *bitsOut = bits;
  else std::free(bits);
  // The buffer keeps its 32-bit allocation; this size covers just the packed rows at its start.
  if (bitsSizeOut) *bitsSizeOut = imageSize;
  return true;
}

void SetFileSaveErrorHandler(FileSaveErrorHandler handler) { g_saveErrorHandler = handler; }

namespace {
bool WriteBmpFile(HBITMAP bitmap, LPCWSTR path, FileSaveErrorHandler onError) {
  BITMAPINFO* info = nullptr;
  BYTE* bits = nullptr;
  DWORD headerSize = 0, imageSize = 0;
  if (!BitmapToDib(bitmap, &info, &headerSize, &bits, &imageSize)) return false;
  // At 4 bits the info block is 40 + 16 x 4 = 104 bytes, so the pixels start at 118; at 24 bits
  // they start at 54.
  BmpFileHeader fh = {{'B', 'M'}, 14 + headerSize + imageSize, 0, 0, 14 + headerSize};
  bool ok = false;
  for (;;) {
    // CREATE_ALWAYS empties the file, so a retry does not append to what a failed attempt wrote.
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      ok = WriteAll(f, &fh, sizeof(fh)) && WriteAll(f, info, headerSize) && WriteAll(f, bits, imageSize);
      // Kept across CloseHandle, which may change the last error, so that the handler is told
      // about the write.
      DWORD error = GetLastError();
      CloseHandle(f);
      if (ok) break;
      SetLastError(error);
    }
    DWORD error = GetLastError();
    if (!onError || !onError(path, error)) break;
  }
  std::free(info);
  std::free(bits);
  return ok;
}
}  // namespace

bool SaveBitmapAsBmp(HBITMAP bitmap, LPCWSTR path) { return WriteBmpFile(bitmap, path, g_saveErrorHandler); }

bool SaveBitmapAsBmpWithoutAsking(HBITMAP bitmap, LPCWSTR path) { return WriteBmpFile(bitmap, path, nullptr); }
