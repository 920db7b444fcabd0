#pragma once
// Text widths without a font: every character is 7 pixels wide, so that
// layouts and exports can be checked by hand.
#include <string>

#include "welddata/layout/SheetMeasure.h"

struct FixedMeasurer : ISheetTextMeasurer {
  int perCharacter = 7;
  int calls = 0;
  int TextWidth(int, const std::wstring& text) override {
    ++calls;
    return int(text.size()) * perCharacter;
  }
};

// An absolute cell at columns c1-c2, rows r1-r2.
inline DispRect GridCell(int c1, int c2, int r1, int r2, int kind = 21) {
  DispRect c;
  c.column = int16_t(c1);
  c.span = int16_t(c2);
  c.row = int16_t(r1);
  c.rowSpan = int16_t(r2);
  c.kind = uint16_t(kind);
  c.state = 1u << 26;  // visible
  return c;
}
