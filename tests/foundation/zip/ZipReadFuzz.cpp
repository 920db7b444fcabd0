// Any bytes as an archive: open, list, extract every entry under a bound,
// with and without a password. Nothing may crash, leak or read out of range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/zip/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CZipArchive zip;
  if (!zip.OpenMemory(data, size)) return 0;
  (void)zip.GetGlobalComment();
  std::vector<uint8_t> out;
  for (const char* password : {"", "Secret pass.word 7"}) {
    zip.SetPassword(password);
    for (std::size_t i = 0; i < zip.GetCount() && i < 64; ++i) {
      CZipFileHeader h;
      if (!zip.GetFileInfo(i, h)) __builtin_trap();
      // A success has exactly the declared size; a failure leaves nothing.
      bool ok = zip.ExtractToMemory(i, out, 1 << 20);
      if (ok ? out.size() != h.m_uncomprSize : !out.empty()) __builtin_trap();
    }
  }
  return 0;
}
