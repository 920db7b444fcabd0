// Sheets of arbitrary 256-byte blocks of every kind: laying them out and
// exporting them stays inside the cells and the export grids.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "welddata/layout/SheetExport.h"
#include "welddata/layout/SheetMeasure.h"
#include "welddata/object/SchweissDaten.h"

namespace {
struct Measurer : ISheetTextMeasurer {
  int TextWidth(int slot, const std::wstring& text) override { return int(text.size()) * (5 + slot); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t block[256];
  memset(block, 0xFF, sizeof block);
  memcpy(block, data + 1, size - 1 < 256 ? size - 1 : 256);
  SchweissDaten sheet;
  switch (data[0] % 4) {
    case 0: sheet.SetData(block, (data[0] & 4) != 0); break;
    case 1:
      block[14] = uint8_t(data[0] % 11);  // every process
      sheet.SetData(block, (data[0] & 8) != 0);
      break;
    case 2: sheet.SetDeviceData(block); break;
    default: {
      MaterialDescriptor d;
      memcpy(&d, block, sizeof d);
      sheet.SetMaterialData(&d);
    }
  }
  // A reference copy from the bytes after the block, so that cells differ.
  if ((data[0] & 0x10) && size >= 257 + 256) sheet.SetOriginal(data + 257);
  Measurer m;
  LayoutSchweissDaten(sheet, m, 8 + data[0] % 20);
  SheetCsv(sheet, L",");
  SheetHtml(sheet);
  SheetText(sheet, L"");
  return 0;
}
