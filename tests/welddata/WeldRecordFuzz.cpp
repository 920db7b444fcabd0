// Records from machines, pool files and the clipboard: whatever their bytes,
// normalizing, showing and editing them stays inside the record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "welddata/compute/Materials.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/record/RecordOps.h"

// The first input byte selects part record, device settings or material; the next 256 form the
// block, and what follows drives edits in groups of three.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 3;
  uint8_t block[256];
  memset(block, 0xFF, sizeof block);
  // Short input leaves 0xFF in the rest of the block. The size check above keeps size - 1 from
  // wrapping around.
  memcpy(block, data + 1, size - 1 < 256 ? size - 1 : 256);
  const uint8_t* rest = size > 257 ? data + 257 : nullptr;
  size_t restSize = size > 257 ? size - 257 : 0;

  SchweissDaten sheet;
  if (mode == 0) {
    uint8_t copy[256];
    memcpy(copy, block, 256);
    SchweissDaten::NormalizeRecord(copy);
    SchweissDaten::IsDisplayChanged(copy, block);
    sheet.SetData(block, (data[0] & 4) != 0);
  } else if (mode == 1) {
    SchweissDaten::NormalizeSettings(block);
    sheet.SetDeviceData(block);
  } else {
    MaterialDescriptor d;
    memcpy(&d, block, sizeof d);
    sheet.SetMaterialData(&d);
  }
  sheet.AttachUndo();
  for (int i = 0; i < int(sheet.Cells().size()); ++i) sheet.GetCellText(i);
  // Edits driven by the remaining bytes.
  for (size_t k = 0; k + 2 < restSize; k += 3) {
    // Counted anew for each edit, since an edit may change the cell list; zero would also break
    // the modulo.
    int n = int(sheet.Cells().size());
    if (n == 0) break;
    int cell = sheet.NextEditCell(rest[k] % n, 1);
    if (cell < 0) break;
    EditDescriptor d;
    if (!sheet.GetEditInfo(cell, d, (rest[k + 1] & 1) != 0)) continue;
    int pick = rest[k + 2];
    // Keeps the value in range: lowest 10, range 5 and pick 17 give 10 + 17 % 6 = 15.
    if (d.type == kEditSpin) d.value = d.lowest + (d.range ? pick % (d.range + 1) : 0);
    else if (d.type == kEditList) d.selected = d.items.empty() ? -1 : pick % int(d.items.size());
    else d.text.assign(reinterpret_cast<const char*>(rest), k % 24);
    sheet.ApplyEdit(cell, d, false);
    for (int i = 0; i < int(sheet.Cells().size()); ++i) sheet.GetCellText(i);
  }
  // Walks back through the recorded edits until no step is left.
  while (sheet.Undo()) {
  }
  uint8_t second[256];
  memcpy(second, block, 256);
  StampDataVersion(block, second);
  ParseGasListBlock(data, size);
  DefaultMaterialList list;
  ParseDefaultMaterialBlock(data, size, list);
  return 0;
}
