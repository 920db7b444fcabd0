/*
 * Checks how a laid-out cell is turned into drawing attributes, and how the value it shows is
 * reduced to a number that reveals changes. Cells are built by hand at one fixed pixel rectangle,
 * so colours, font slots and text anchors can be compared with literals. The signature test edits
 * bytes of a plausible record in place between calls. It then passes signatures to the state word
 * update, which keeps them in the cell for the next comparison.
 */
#include <gtest/gtest.h>

#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "tests/welddata/layout/FixedMeasurer.h"
#include "welddata/compute/Compute.h"
#include "welddata/layout/CellLook.h"
#include "welddata/layout/ValueSignature.h"
#include "welddata/object/SchweissDaten.h"

namespace {

// A laid-out cell at pixels 10-60 x 20-36.
DispRect Placed(int kind, uint16_t caption = 0, uint32_t parameter = 0, uint32_t state = State::Visible) {
  DispRect c;
  c.kind = uint16_t(kind);
  c.caption = caption;
  c.parameter = parameter;
  // After layout these four fields hold pixel edges, no longer grid indices; the text positions
  // expected below derive from them.
  c.column = 10;
  c.span = 60;
  c.row = 20;
  c.rowSpan = 36;
  c.state = state;
  return c;
}

}  // namespace

TEST(SheetColours, DimmingAndTints) {
  EXPECT_EQ(DimColour(0xFFFFFF, true), 0xD4D4D4u);
  EXPECT_EQ(DimColour(0x000000, true), 0x404040u);
  EXPECT_EQ(DimColour(0x123456, false), 0x123456u);
  // 0x00BBGGRR: red and green up 10 %, blue down, against the original.
  EXPECT_EQ(TintColour(0x646464, State::ChangedAgainstReference), 0x5A6E6Eu);
  EXPECT_EQ(TintColour(0x646464, State::ChangedSinceSnapshot), 0x6E5A5Au);
  // Both flags together are a mix of their own: red and blue rise to 110 and green falls to 90.
  // Applying the two tints in turn would leave every channel near 99.
  EXPECT_EQ(TintColour(0x646464, State::ChangedSinceSnapshot | State::ChangedAgainstReference), 0x6E5A6Eu);
  // 240 plus 10 % is 264 and is cut to 255, while blue drops to 216, which is 0xD8.
  EXPECT_EQ(TintColour(0xF0F0F0, State::ChangedAgainstReference), 0xD8FFFFu);  // at most 255
  EXPECT_EQ(TintColour(0x646464, 0), 0x646464u);
}

TEST(SheetCellLook, AlignmentFontAndOriginByFieldKind) {
  const uint32_t editable = State::Visible | State::Editable;
  const struct {
    DispRect cell;
    CellAlign align;
    // An editable cell's slot wins over the heading's: kind 14 with caption 0x10 goes from 5 to 3
    // but keeps the heading colours.
    int font;
    bool heading;
  } cases[] = {
      {Placed(1), CellAlign::Right, 1, false},
      {Placed(33, 0, 0, editable), CellAlign::Right, 3, false},
      {Placed(7), CellAlign::Centre, 1, false},
      {Placed(14, 0x20), CellAlign::Right, 1, false},
      {Placed(14, 0x40), CellAlign::Left, 1, false},
      {Placed(14, 0x10), CellAlign::Centre, 5, true},
      {Placed(14, 0x10, 0, editable), CellAlign::Centre, 3, true},
      {Placed(15), CellAlign::Left, 2, false},
      {Placed(15, 0, 0, editable), CellAlign::Left, 4, false},
      {Placed(15, 2), CellAlign::Left, 1, false},
      {Placed(15, 1), CellAlign::Left, 6, true},
      {Placed(15, 3), CellAlign::Left, 5, true},
      {Placed(21, 0, 4), CellAlign::Centre, 1, false},
      {Placed(21, 0, 2), CellAlign::Right, 1, false},
      {Placed(21, 0, 1), CellAlign::Left, 5, true},
      {Placed(38, 0, 1, editable), CellAlign::Left, 3, true},
      {Placed(27), CellAlign::Left, 1, false},
  };
  for (const auto& t : cases) {
    CellLook look = PrepareCell(t.cell, false);
    SCOPED_TRACE(testing::Message() << "kind " << t.cell.kind << " caption " << t.cell.caption << " parameter "
                                    << t.cell.parameter);
    EXPECT_TRUE(look.hasText);
    EXPECT_EQ(look.align, t.align);
    EXPECT_EQ(look.fontSlot, t.font);
    // Comparing the two booleans also fails when an ordinary cell takes the heading background.
    EXPECT_EQ(look.background == 0xC8A078, t.heading);
    EXPECT_EQ(look.textColour, t.heading ? 0x303030u : 0u);
    // Text is anchored 2 pixels inside the left or right edge (10 + 2, 60 - 2) or at the middle,
    // (10 + 60) / 2.
    const int x = t.align == CellAlign::Left ? 12 : t.align == CellAlign::Right ? 58 : 35;
    EXPECT_EQ(look.x, x);
    EXPECT_EQ(look.y, 21);
  }
  // Backgrounds: an editable cell (format bit 12) and any other, dimmed in
  // read-only mode.
  DispRect value = Placed(1);
  // The background follows this format bit; the state word stays at Visible only.
  value.format = Fmt::Editable;
  EXPECT_EQ(PrepareCell(value, false).background, 0xCCCCCCu);
  EXPECT_EQ(PrepareCell(Placed(1), false).background, 0xF0F0F0u);
  EXPECT_EQ(PrepareCell(Placed(1), true).textColour, 0x404040u);
  // A kind with no text: background only.
  CellLook none = PrepareCell(Placed(18), false);
  EXPECT_FALSE(none.hasText);
  EXPECT_EQ(none.x, -1);
  EXPECT_EQ(none.y, -1);
  EXPECT_EQ(none.background, 0xF0F0F0u);
}

TEST(SheetValueSignature, FollowsTheShownValue) {
  Rec r = PlausiblePart(1);
  SchweissDaten s;
  s.SetData(r.b);
  // A plain byte.
  DispRect byteCell = Placed(5);
  byteCell.offset = 120;
  EXPECT_EQ(CellValueSignature(byteCell, 1, r.b, L""), r[120]);
  // A bit cell signs its own bit only.
  DispRect bit = Placed(14, 2);
  bit.offset = 39;
  // Caption 2 selects the bit of value 4: 0xFB has every bit except that one, and 0x04 has it
  // alone.
  r[39] = 0xFB;
  EXPECT_EQ(CellValueSignature(bit, 1, r.b, L""), 0);
  r[39] = 0x04;
  EXPECT_EQ(CellValueSignature(bit, 1, r.b, L""), 4);
  // The voltage cells of processes 1 and 2 carry offset 254 and sign the
  // double-pulse variant they show.
  DispRect voltage = Placed(16);
  voltage.offset = 254;
  voltage.format = 1;
  r[Off::Options123] &= uint8_t(~k123DoublePulse);
  // The text passed is the same both times, so only the option bit can make the signatures differ.
  int64_t single = CellValueSignature(voltage, 1, r.b, L"20.0");
  r[Off::Options123] |= k123DoublePulse;
  EXPECT_NE(CellValueSignature(voltage, 1, r.b, L"20.0"), single);
  // The welding current is signed whole: currents 256 A apart differ.
  DispRect current = Placed(20);
  current.caption = 1;
  int found = -1;
  // The search stops at the first hit and leaves that wire in r[16], which the check below relies
  // on. If no wire reaches 256 A, the check is skipped.
  for (int wire = 0; wire < 256 && found < 0; ++wire) {
    r[16] = uint8_t(wire);
    if (CalcWeldingCurrent(1, r.b) >= 256) found = wire;
  }
  if (found >= 0) {
    int64_t sig = CellValueSignature(current, 1, r.b, L"");
    // The current sits above bit 0 of the signature; kept in 8 bits, 256 A would look like 0 A.
    EXPECT_EQ((sig >> 1) & 0xFFFFF, CalcWeldingCurrent(1, r.b));
  }
  // Kinds without a rule never count as changed.
  DispRect other = Placed(18);
  EXPECT_EQ(CellValueSignature(other, 1, r.b, L""), -1);
  other.state = 0x123 | State::Visible;
  EXPECT_FALSE(UpdateCellStateWord(other, State::Visible, -1));
  // The old 0x123 is cleared even though no change is reported.
  EXPECT_EQ(other.state, State::Visible);
  DispRect c = byteCell;
  // All 26 bits below Visible are set, so the update must replace the old signature, not merge 7
  // into it.
  c.state = 0x03FFFFFF | State::Visible;
  EXPECT_TRUE(UpdateCellStateWord(c, State::Visible, 7));
  EXPECT_EQ(c.state, 7u | State::Visible);
  // The first call stored 7, so the same signature now counts as unchanged.
  EXPECT_FALSE(UpdateCellStateWord(c, State::Visible, 7));
}
