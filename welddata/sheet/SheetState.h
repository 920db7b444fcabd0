#pragma once
// The rules that turn a cell's format, conditions and style bits into its
// state: visible, editable, greyed, changed.
#include <vector>

#include "welddata/sheet/DispRect.h"

struct SheetContext {
  int kind = 255;                      // 0-10, 247, 249, 255
  const uint8_t* record = nullptr;     // 256 bytes
  const uint8_t* snapshot = nullptr;   // edit snapshot, optional
  const uint8_t* reference = nullptr;  // reference copy, optional
  bool reducedProgramSet = false;      // programs P5-P7 do not exist
  bool readOnly = false;
};

// Double wire as the sheet reads it: only part records have it (the material
// descriptor's 0xFF filler bytes are no option bits).
bool SheetDoubleWire(const SheetContext& ctx);

bool CellVisible(const DispRect& cell, const SheetContext& ctx);
bool CellGreyed(const DispRect& cell, const SheetContext& ctx);
bool CellEditable(const DispRect& cell, const SheetContext& ctx);
// Whether the cell's value in the shown record differs from another record.
bool CellDiffers(const DispRect& cell, const SheetContext& ctx, const uint8_t* other);

// Recomputes state bits 26-30 of every cell.
void UpdateCellStates(std::vector<DispRect>& cells, const SheetContext& ctx);

// The device type code of a settings block (the 32-bit value at 251-254
// holding one character).
uint32_t DeviceTypeCode(const uint8_t* block);
// String id of the device model name of a type code; 0 for none.
unsigned DeviceModelNameId(uint32_t code);
