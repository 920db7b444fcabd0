#pragma once
// Measuring the cells of a sheet: what each cell must be able to show, its
// width through the process-wide width cache, and the whole layout of a
// sheet over a text measurer (GDI in the program, fixed widths in tests).
#include <string>
#include <vector>

#include "welddata/layout/SheetLayout.h"

class SchweissDaten;

class ISheetTextMeasurer {
 public:
  virtual ~ISheetTextMeasurer() = default;
  // The pixel width of a text in one of the sheet's six fonts (1-6).
  virtual int TextWidth(int fontSlot, const std::wstring& text) = 0;
};

// The texts whose widest one the cell must hold; empty for kinds without.
std::vector<std::wstring> CellMeasureTexts(SchweissDaten& sheet, int cell);
// The widest of them in the cell's font.
int MeasureCell(SchweissDaten& sheet, int cell, ISheetTextMeasurer& measurer);
// The cached width, or indent + 4 + the measured width (then cached when
// the key is not 0 and the width not 0).
int GetCellWidth(SchweissDaten& sheet, int cell, ISheetTextMeasurer& measurer);

// Rebuilds nothing: lays out the sheet's current cells and returns the size.
SheetSize LayoutSchweissDaten(SchweissDaten& sheet, ISheetTextMeasurer& measurer, int lineHeight);
