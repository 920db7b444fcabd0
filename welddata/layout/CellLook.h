#pragma once
// How a cell is drawn, decided without a device context: alignment, font
// slot (1-6), text and background colours and the text origin. The drawing
// side only applies it; the layout measures in the same font and the
// exports take the same colours.
#include <cstdint>

#include "welddata/sheet/DispRect.h"

enum class CellAlign : uint8_t { Left, Centre, Right };

// Colours are COLORREF values (0x00BBGGRR).
namespace SheetColour {
constexpr uint32_t Background = 0xFFFFFF, Text = 0x000000, EditableCell = 0xCCCCCC, Cell = 0xF0F0F0;
constexpr uint32_t Heading = 0xC8A078, HeadingText = 0x303030, GreyedText = 0x5C5C5C;
constexpr uint32_t FrameLine = 0xA0A0A0, Selection = 0x404040;
}  // namespace SheetColour

// Read-only dimming: each channel v becomes v * 148 / 255 + 64.
uint32_t DimColour(uint32_t colour, bool readOnly);
// The change tint by state bits 30 (against the original) and 29 (since
// the snapshot).
uint32_t TintColour(uint32_t colour, uint32_t state);
// Each channel times its factor, truncated, at most 255.
uint32_t ScaleChannels(uint32_t colour, double red, double green, double blue);

struct CellLook {
  bool hasText = false;  // false: the kind draws no text (origin -1, -1)
  CellAlign align = CellAlign::Left;
  int fontSlot = 1;
  uint32_t textColour = 0;
  uint32_t background = 0;
  int x = -1, y = -1;  // text origin; the text's top is drawn at y - 1
};

// The cell must be laid out (its rectangle in column/span/row/rowSpan).
CellLook PrepareCell(const DispRect& cell, bool readOnly);
