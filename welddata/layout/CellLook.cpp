/*
 * Decides colours, font slot, alignment and text origin from a cell's kind, state, format, caption
 * and parameter bits. PrepareCell starts from plain defaults, lets the kind's branch override them
 * and computes the origin last, because it depends on the alignment. Backgrounds are dimmed for
 * read-only sheets first and tinted for changes afterwards.
 */
#include "welddata/layout/CellLook.h"

namespace {

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

bool InList(unsigned k, std::initializer_list<unsigned> list) {
  for (unsigned v : list)
    if (v == k) return true;
  return false;
}

}  // namespace

// The result runs from 64 (for 0) to 212 (for 255), so no channel can carry into its neighbour;
// 0xF0 becomes 240 * 148 / 255 + 64 = 203.
uint32_t DimColour(uint32_t c, bool readOnly) {
  if (!readOnly) return c;
  auto dim = [&](int shift) { return (Channel(c, shift) * 148 / 255 + 64) << shift; };
  return dim(0) | dim(8) | dim(16);
}

uint32_t ScaleChannels(uint32_t c, double red, double green, double blue) {
  auto scale = [&](int shift, double f) {
    // Truncated before clamping: 240 * 1.1 gives 264 and ends as 255, 240 * 0.9 gives 216.
    int v = int(double(Channel(c, shift)) * f);
    return uint32_t(v > 255 ? 255 : v < 0 ? 0 : v) << shift;
  };
  return scale(0, red) | scale(8, green) | scale(16, blue);
}

uint32_t TintColour(uint32_t c, uint32_t state) {
  const bool original = state & State::ChangedAgainstReference, snapshot = state & State::ChangedSinceSnapshot;
  // The case of both changes must be tested first, or one of the single tints would hide it.
  if (original && snapshot) return ScaleChannels(c, 1.1, 0.9, 1.1);
  if (original) return ScaleChannels(c, 1.1, 1.1, 0.9);
  if (snapshot) return ScaleChannels(c, 0.9, 0.9, 1.1);
  return c;
}

CellLook PrepareCell(const DispRect& c, bool readOnly) {
  CellLook look;
  const bool editable = c.state & State::Editable;
  // The background follows the format's editable bit on a visible cell, while the font slot
  // follows the state's editable bit; the two can differ.
  const bool editableCell = (c.state & State::Visible) && (c.format & Fmt::Editable);
  look.fontSlot = editable ? 3 : 1;
  look.textColour = DimColour(SheetColour::Text, readOnly);
  look.background =
      TintColour(DimColour(editableCell ? SheetColour::EditableCell : SheetColour::Cell, readOnly), c.state);
  auto heading = [&] {
    look.textColour = DimColour(SheetColour::HeadingText, readOnly);
    look.background = TintColour(DimColour(SheetColour::Heading, readOnly), c.state);
  };
  const unsigned k = c.kind, cap = c.caption, par = c.parameter;
  look.hasText = true;
  if (InList(k, {1, 2, 3, 4, 5, 6, 8, 9, 16, 17, 19, 20, 29, 31, 33, 34, 35, 40, 41, 42, 43, 44, 45, 46, 48, 49,
                 59, 60, 61, 62, 63, 64, 69, 70, 86, 87, 88, 89, 94})) {
    look.align = CellAlign::Right;
  } else if (InList(k, {7, 10, 11, 12, 13, 22, 25, 26, 28, 32, 37, 50})) {
    look.align = CellAlign::Centre;
  } else if (k == 14) {
    // Bit 0x20 wins over 0x40 when both are set; with neither the text is centred.
    look.align = (cap & 0x20) ? CellAlign::Right : (cap & 0x40) ? CellAlign::Left : CellAlign::Centre;
    if (cap & 0x10) {
      heading();
      look.fontSlot = editable ? 3 : 5;
    }
  } else if (k == 15 || k == 23 || k == 24 || (k >= 71 && k <= 84)) {
    look.align = CellAlign::Left;
    // A clear caption bit 2 selects the even slot next to the odd one, which SheetFontFace names
    // as the typewriter face.
    if (!(cap & 2)) look.fontSlot = editable ? 4 : 2;
    if (cap & 1) {
      heading();
      look.fontSlot = editable ? 3 : 5;
      if (!(cap & 2)) look.fontSlot = editable ? 4 : 6;
    }
  } else if (k == 21 || k == 30 || k == 38) {
    look.align = (par & 4) ? CellAlign::Centre : (par & 2) ? CellAlign::Right : CellAlign::Left;
    if (par & 1) {
      look.fontSlot = editable ? 3 : 5;
      heading();
    }
  } else if (InList(k, {27, 36, 39, 47, 85})) {
    look.align = CellAlign::Left;
  } else {
    look.hasText = false;
    // The origin stays at -1, -1, but font slot and colours are already set.
    return look;
  }
  // After layout, column and span hold the left and right pixel edges. With column 10, span 60 and
  // indent 4, left is 16, right is 58 and a centred text sits at 37.
  const int left = c.column + 2 + c.indent, right = c.span - 2;
  look.x = look.align == CellAlign::Left ? left : look.align == CellAlign::Right ? right : (left + right) / 2;
  look.y = c.row + 1;
  return look;
}
