// The sheet templates row by row. Record kind 0 is given whole; the other
// part records are patches of its rows (by kind-0 row number); the device
// settings and material sheets are given whole.
#include <cassert>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

#include "welddata/sheet/DispRect.h"
#include "welddata/texts/WeldTexts.h"

// Reverse lookup from a built-in text to its number, where the text id is 60001 + number. The
// match is exact, case and blanks included, and the pointer must not be null because a
// std::wstring is built from it. Row resolves its captions here, so a caption spelled differently
// from the text table becomes number 0 without any error.
uint16_t CaptionNumber(const wchar_t* text) {
  // Filled on the first call and kept; C++ runs the initializer of a local static once even if
  // several threads arrive together.
  static std::map<std::wstring, uint16_t> numbers = [] {
    std::map<std::wstring, uint16_t> m;
    // Covers ids 60002 to 60299. Number 0 stays out of the map because it is the answer for a text
    // that is not found.
    for (unsigned n = 1; n < 299; ++n) {
      std::wstring t = BuiltinWeldTexts().Text(60001 + n);
      // Empty texts are skipped, so the empty caption cannot be found by text and has its own
      // constant below. When two numbers share a text, the lower one wins; the higher one can
      // still be named by id.
      if (!t.empty() && !m.count(t)) m[t] = uint16_t(n);
    }
    return m;
  }();
  auto it = numbers.find(text);
  return it == numbers.end() ? 0 : it->second;
}

namespace {

using namespace Fmt;

// A set of condition words.
struct Cond {
  // Bits for a cell's format, style and conditions words. readOnly has no bit of its own: it makes
  // Row::Apply take Editable away from value cells.
  uint32_t f = 0, s = 0, c = 0;
  bool readOnly = false;
  // A plain OR, which suits single bits but not the mode conditions: those are codes in format
  // bits 5-7. Two of them in one cell would form a third, as NotMode2 (1) | Mode3Only (2) reads as
  // NotMode3 (3), so give a cell one mode condition at most.
  Cond operator|(const Cond& o) const { return {f | o.f, s | o.s, c | o.c, readOnly || o.readOnly}; }
};
// Conditions for the format word, apart from kRO at the end, which carries the readOnly flag
// alone.
const Cond kNotMode2{NotMode2}, kMode3Only{Mode3Only}, kCv{CvMode1}, kNotMode2Grey{NotMode2Grey13},
    kNotModes13{NotModes13}, kMode0Only{Mode0Only}, kDoubleWire{DoubleWire}, kSingleWire{SingleWire},
    kL1{Level1}, kL2{Level2}, kF10{F10}, kF11{F11}, kForced{Forced}, kChain{Chain},
    kSw96{Switch96}, kSw112{Switch112}, kName{Name}, kDiameter{Diameter}, kLiftArc{LiftArc},
    kFixedDiameter{FixedDiameter}, kMaterial{Material}, kMonitoring{Monitoring}, kRobot{Robot},
    kProgramSlope{ProgramSlope}, kLaser{Laser}, kNoLaser{NoLaser}, kDp{DoublePulse},
    kNoDp{NoDoublePulse}, kRO{0, 0, 0, true};
// The leading 0 leaves the format word alone; these bits go to the style word.
const Cond kLiftArc3{0, Sty::LiftArc3}, kPulse{0, Sty::Pulse}, kP7{0, Sty::Process7},
    kP6{0, Sty::Process6}, kMatCell{0, Sty::MaterialCell}, kTypes79y{0, Sty::Types79y},
    kNotTypes81{0, Sty::NotTypes81}, kContrast{0, Sty::Contrast}, k175b4{0, Sty::Bit175_4};
// These bits go to the conditions word.
const Cond kGas{0, 0, Cnd::Gas}, kLiftArcOn{0, 0, Cnd::LiftArcOn};
// Must stay below the constants it combines, since objects in one file are initialized in the
// order of their definition. The result is format 0x2018: both wire bits (0x08 and 0x10) plus
// Forced (0x2000).
const Cond kMaterialSheet = kDoubleWire | kSingleWire | kForced;

// The caption whose text is empty.
constexpr uint16_t kEmptyCaption = 292;

// Text choice of a kBit cell, stored in its parameter word by B and PB. The values are spaced two
// apart, so a further name continues at 40.
enum Text : unsigned { kOffOn = 0, kWire = 2, kMotor = 4, kSlave = 6, kRelease = 8, kTest = 10,
                       kP3 = 12, kP4 = 14, kP5 = 16, kP6t = 18, kP7t = 20, kInfo = 22,
                       kManual = 24, kMmV = 26, kMmInch = 28, kStd = 30, kExtended = 32,
                       kQualified = 34, kStandard = 36, kRobotSpeed = 38 };

// Builds the cells of one sheet row by chained calls. Cell 0 is the row caption or, in a row begun
// with L(), the first value cell; later calls append cells or change existing ones. Order matters:
// If and IfCells reach only the cells added so far, U copies the conditions cell 0 has at that
// moment, and UnitIf changes whichever cell is last.
class Row {
 public:
  // Starts without a caption; the first V call then makes its value cell the start of the row.
  Row() = default;
  // An unknown caption text is stored as number 0, see CaptionNumber.
  explicit Row(const wchar_t* caption, bool heading = false) { AddCaption(CaptionNumber(caption), heading); }
  // Takes a text id instead of the text: 60088 becomes caption 87. This also reaches numbers the
  // text lookup cannot return, such as the second of two equal texts. The id must not be below
  // 60001, or the subtraction wraps.
  explicit Row(unsigned captionId, bool heading = false) { AddCaption(uint16_t(captionId - 60001), heading); }

  // Appends a value cell, the base of P, PC, B, PB and T. The limits lo and hi land in the caption
  // and parameter words, whose meaning depends on the kind. The program number occupies the low
  // three format bits and so must be 0-7; 0 means no program. Cells start editable until a kRO
  // condition is applied.
  Row& V(int kind, int offset, int lo = 0, int hi = 0, int program = 0) {
    DispRect d = Base();
    d.kind = uint16_t(kind);
    d.offset = uint16_t(offset);
    d.caption = uint16_t(lo);
    d.parameter = uint32_t(hi);
    d.format = Editable | uint32_t(program);
    d.reserved = kValue;
    m_cells.push_back(d);
    // In a row without caption this value cell opens the row and needs the row-start codes instead
    // of the follow-on codes from Base.
    if (m_cells.size() == 1) Normalize();
    return *this;
  }
  // Program cells p1-p2 at consecutive offsets (step 2 for 16-bit runs).
  Row& P(int p1, int p2, int kind, int offset, int lo = 0, int hi = 0, int step = 1) {
    // With the defaults, P(2, 7, 35, 65) puts program 2 at byte 65 and program 7 at byte 70. With
    // step 2, P(1, 7, 43, 238, 0, 65535, 2) uses bytes 238, 240 and so on up to 250.
    for (int p = p1; p <= p2; ++p) V(kind, offset + (p - p1) * step, lo, hi, p);
    return *this;
  }
  // Program cells whose caption word is their program number.
  Row& PC(int p1, int p2, int kind, int offset, int offsetStep = 1) {
    // An offsetStep of 0 gives the seven cells the same offset, as the computed rows at 255 or 254
    // need; the caption word then still tells the programs apart.
    for (int p = p1; p <= p2; ++p) V(kind, offset + (p - p1) * offsetStep, p, 0, p);
    return *this;
  }
  // The bit number 0-7 sits in the low three bits of the caption word and the flags above it, so
  // flags must be multiples of 8: bit 2 with flag 16 is stored as 18.
  Row& B(int offset, int bit, unsigned text, int flags = 0, int program = 0) {
    return V(kBit, offset, bit | flags, text, program);
  }
  // One switch byte, one bit per program, counted up from bit1. PB(2, 7, 112, 1, ...) gives
  // program 2 bit 1 and program 7 bit 6, the same bit = program - 1 as a run that starts at
  // program 1 with bit 0.
  Row& PB(int p1, int p2, int offset, int bit1, unsigned text) {
    for (int p = p1; p <= p2; ++p) B(offset, bit1 + p - p1, text, 0, p);
    return *this;
  }
  // The character count goes in as the upper limit, that is the parameter word; captionWord takes
  // the place of the lower limit.
  Row& T(int kind, int offset, int chars, int captionWord = 0) { return V(kind, offset, captionWord, chars); }
  // Adds a further caption inside the row. Its role keeps Apply away from it, so it stays without
  // conditions even when If is called later, as with "Start" and "P2" in the program heading.
  Row& C(const wchar_t* text) {
    DispRect d = Base();
    d.kind = kCaption;
    d.caption = CaptionNumber(text);
    d.reserved = kFurtherCaption;
    m_cells.push_back(d);
    return *this;
  }
  // The unit caption: the conditions of the row's first cell unless given.
  Row& U(const wchar_t* text, uint32_t style = 0) {
    DispRect d = Base();
    d.kind = kCaption;
    d.caption = CaptionNumber(text);
    const DispRect& first = m_cells.front();
    // Editable and the program number belong to a value cell; they are dropped here because cell 0
    // is a value cell in rows begun with L().
    d.format = first.format & ~(Editable | 7u);
    // Relative comes from the new cell and not from cell 0, so a unit added after At still gets
    // placed by the relative codes.
    d.style = (first.style & ~Sty::Relative) | (d.style & Sty::Relative) | style;
    d.conditions = first.conditions;
    d.reserved = kUnit;
    m_cells.push_back(d);
    return *this;
  }
  // A unit cell that is a single blank: it carries no conditions, only the
  // row's frame in the unit column.
  Row& BlankUnit() {
    DispRect d = Base();
    d.kind = kCaption;
    d.caption = kEmptyCaption;
    d.reserved = kUnit;
    m_cells.push_back(d);
    return *this;
  }
  // Replaces the conditions U copied. It changes the last cell, so it must directly follow U.
  // Relative and the two unit styles Cfh and InchMin survive, because they describe the placement
  // and the unit and not when the cell shows.
  Row& UnitIf(const Cond& c) {
    DispRect& u = m_cells.back();
    u.format = c.f;
    u.style = (u.style & (Sty::Relative | Sty::Cfh | Sty::InchMin)) | c.s;
    u.conditions = c.c;
    return *this;
  }
  // Conditions of every value cell, and of the caption.
  Row& If(const Cond& c) { return Apply(c, 0, int(m_cells.size()), true); }
  // Conditions of the value cells i..j (indices in the row).
  Row& IfCells(int i, int j, const Cond& c) { return Apply(c, i, j + 1, false); }
  // Replaces the conditions of cell 0 where If adds to them, so CaptionIf({}) shows the caption
  // unconditionally while the value cells keep theirs. Meant for rows with a caption: on a value
  // cell it would also wipe Editable and the program number.
  Row& CaptionIf(const Cond& c) {
    DispRect& d = m_cells.front();
    d.format = c.f;
    d.style = (d.style & Sty::Relative) | c.s;
    d.conditions = c.c;
    return *this;
  }

  // Layout notes.
  Row& Gap() { m_cells.front().row = -3; return *this; }
  // Gives cell 0 the code -1 that follow-on cells carry, in place of the row-start code -2.
  Row& SameRow() { m_cells.front().row = -1; return *this; }
  Row& Width(int n) { m_cells.front().span = int16_t(n); return *this; }
  Row& Column(int c) { m_cells.front().column = int16_t(c); return *this; }
  // Fixes cell 0 at a position: columns c1 to c2 and rows r1 to r2, both ends included. Clearing
  // Relative is what makes span and rowSpan count as last column and last row instead of sizes.
  // The other cells of the row stay relative.
  Row& At(int c1, int c2, int r1, int r2) {
    DispRect& d = m_cells.front();
    d.style &= ~Sty::Relative;
    d.column = int16_t(c1);
    d.span = int16_t(c2);
    d.row = int16_t(r1);
    d.rowSpan = int16_t(r2);
    return *this;
  }
  // Column count of cell i; the cells accessed by index here and below may also be counted from
  // the end, -1 being the last.
  Row& Span(int i, int n) { Cell(i).span = int16_t(n); return *this; }
  // The row caption carries the value cells' offset (the caption text
  // depends on the record there).
  Row& CaptionAt(int offset) { m_cells.front().offset = uint16_t(offset); return *this; }
  Row& ColumnOf(int i, int c) { Cell(i).column = int16_t(c); return *this; }
  // Moves the low frame byte from the normal 0x0F to 0xF0 and keeps the high byte, so it can be
  // called before or after Starts and Ends.
  Row& Thick(int i) { DispRect& d = Cell(i); d.frame = uint16_t((d.frame & 0xFF00) | 0xF0); return *this; }
  // Group levels are 1-4 and use frame bits 8-11: level 1 sets 0x0100, level 4 sets 0x0800. A
  // level of 5 would run into the bits of Ends.
  Row& Starts(int i, int level) { Cell(i).frame |= uint16_t(1u << (7 + level)); return *this; }
  // Frame bits 12-15 for levels 1-4: level 1 sets 0x1000, level 4 sets 0x8000, the top bit of the
  // 16-bit word.
  Row& Ends(int i, int level) { Cell(i).frame |= uint16_t(1u << (11 + level)); return *this; }

  const std::vector<DispRect>& Cells() const { return m_cells; }

 private:
  // Kept in the reserved word while a row is being built. Apply uses it to tell value cells from
  // captions, which the kind alone could not do for the three sorts of caption.
  enum : uint32_t { kRowCaption = 1, kValue, kFurtherCaption, kUnit };  // build-time role, cleared later

  // Defaults of a follow-on cell: relative placement, one column and one row in size, on the
  // current row.
  static DispRect Base() {
    DispRect d;
    d.column = -2;
    d.span = 1;
    d.row = -1;
    d.rowSpan = 1;
    d.frame = 0x000F;
    d.style = Sty::Relative;
    return d;
  }
  void AddCaption(uint16_t number, bool heading) {
    DispRect d = Base();
    d.kind = kCaption;
    d.caption = number;
    // The parameter word of a row caption marks a heading with 1.
    d.parameter = heading ? 1 : 0;
    d.reserved = kRowCaption;
    m_cells.push_back(d);
    Normalize();
  }
  // Turns cell 0 into a row start: column 0 and row code -2. Gap, SameRow, Column and At overwrite
  // these values afterwards.
  void Normalize() {
    DispRect& f = m_cells.front();
    f.column = 0;
    f.row = -2;
  }
  // Shared by If and IfCells; works on the half-open range from..to.
  Row& Apply(const Cond& c, int from, int to, bool withCaption) {
    for (int i = from; i < to; ++i) {
      DispRect& d = m_cells[i];
      bool value = d.reserved == kValue;
      bool caption = d.reserved == kRowCaption || d.reserved == kUnit;
      // Value cells in the range are always changed, the row caption and unit only for If, and
      // further captions not at all.
      if (!value && !(withCaption && caption)) continue;
      d.format |= c.f;
      d.style |= c.s;
      d.conditions |= c.c;
      // Clears Editable after the OR, and no later condition in this class sets it again, so a
      // read-only cell stays read-only.
      if (value && c.readOnly) d.format &= ~Editable;
    }
    return *this;
  }
  // There is no range check: the row must already have the cell. That is why Ends(2, 1) comes
  // after U or BlankUnit in a row with one value.
  DispRect& Cell(int i) { return i < 0 ? m_cells[m_cells.size() + i] : m_cells[i]; }

  std::vector<DispRect> m_cells;

};

struct Numbered {
  // Row number in kind 0, which the patches use as a name. Rows brought in by a patch get 0 and
  // cannot be addressed by later patches; the remaining rows keep their number when others go.
  int number;
  Row row;
};
using Rows = std::vector<Numbered>;

// R starts a row with a plain caption, H one with a heading caption, L one without a caption.
Row R(const wchar_t* caption) { return Row(caption, false); }
Row H(const wchar_t* caption) { return Row(caption, true); }
Row R(unsigned id) { return Row(id, false); }
Row H(unsigned id) { return Row(id, true); }
Row L() { return Row(); }

}  // namespace

namespace {

const wchar_t* const kMmin = L"m/min";

Row NextProgram() {
  Row r = R(L"Next program");
  // Bytes 40-46 for programs 1-7, with the program's own number as lower limit and 8 as upper
  // limit.
  for (int p = 1; p <= 7; ++p) r.V(13, 39 + p, p, 8, p);
  // The row's unit column is empty: its group end goes to the last cell.
  return r.If(kL1).IfCells(1, 1, kNotMode2Grey).IfCells(2, 7, kNotMode2).CaptionIf(kNotMode2 | kL1).Ends(-1, 2);
}

// Used by the part kinds that show the row, with the cell kind chosen by the caller. The row has
// no caption: cell 0 is bit 0 of byte 175, so cells 1-7 are programs 1-7 at bytes 56-62. The same
// bytes hold the zero point and end angles of kind 0, which are limited to Mode3Only. The unit
// would copy the mode condition of cell 0, hence the UnitIf.
Row RobotSpeed(int kind) {
  return L().B(175, 0, kRobotSpeed, 64).IfCells(0, 0, kNotModes13).P(1, 7, kind, 56, 0, 250)
      .IfCells(1, 7, kRobot).U(kMmin).UnitIf(kRobot);
}

Rows Kind0() {
  // The position in this list is the row number that the patches refer to. A row added or removed
  // in the middle renumbers those after it, and the patches below must follow.
  std::vector<Row> r = {
      /*1*/ L().T(15, 176, 20, 1).If(kName).SameRow().Width(7).Thick(0).Starts(0, 1),
      /*2*/ L().T(15, 196, 20).Width(7),
      /*3*/ L().T(15, 216, 20).If(kNoDp).Width(7),
      /*4*/ L().T(15, 236, 20).If(kNoLaser).Width(7).Ends(0, 1),
      /*5*/ H(L"Process").V(37, 255).If(kL1 | kForced).Gap().Span(1, 2).Thick(0).Starts(0, 1).Thick(1).Starts(1, 2),
      /*6*/ R(L"User").V(11, 12, 0, 2).Span(1, 2),
      /*7*/ R(L"Mode").V(12, 15, 0, 3).If(kL1 | kForced).Span(1, 2).Ends(1, 1).Ends(1, 2),
      /*8*/ H(L"Material").T(23, 136, 8, 2).If(kL1 | kForced).Gap().Span(1, 2).Thick(0).Starts(0, 1).Thick(1),
      /*9*/ R(L"Diameter").V(19, 11, 0, 5).If(kL1 | kForced | kFixedDiameter).U(L"mm").Thick(0).Thick(1).Thick(2).Ends(2, 1),
      /*10*/ H(L"Gas").T(24, 128, 8, 2).If(kL1 | kForced).Gap().Span(1, 2).Thick(0).Starts(0, 1).Thick(1),
      /*11*/ R(L"Gas preflow").V(6, 120, 1, 250).U(L"s").Starts(1, 2),
      /*12*/ R(L"Gas postflow").V(6, 121, 1, 250).U(L"s"),
      /*13*/ R(L"Gas quantity").V(34, 79, 25, 250).U(L"l/min", Sty::Cfh).Ends(1, 2).Ends(2, 1),
      /*14*/ H(L"Miscellaneous").Gap().Width(3).Thick(0).Starts(0, 1),
      /*15*/ R(L"Mode").B(175, 1, kWire).If(kCv | kL1 | kForced | kNoLaser).Span(1, 2).Starts(1, 2),
      /*16*/ R(L"Motor 1/2").B(39, 5, kMotor).If(kSingleWire | kL1 | kForced).Span(1, 2),
      /*17*/ R(L"Lift Arc").B(175, 2, kOffOn).If(kSingleWire | kL1 | kForced).Span(1, 2),
      /*18*/ R(L"Program Slope").B(175, 5, kOffOn).If(kSingleWire | kL1 | kForced).Span(1, 2),
      /*19*/ R(L"Start-Slope").B(123, 2, kOffOn).If(kSingleWire | kL1 | kForced).Span(1, 2),
      /*20*/ R(L"DP-fast").B(123, 1, kOffOn).If(kMode0Only | kF10).Span(1, 2),
      /*21*/ R(L"Master mode").B(39, 1, kSlave).If(kL1 | kForced).Span(1, 2),
      /*22*/ R(L"Arc release").B(39, 6, kRelease).If(kL1 | kForced).Span(1, 2),
      /*23*/ R(L"Gas flow").B(39, 2, kTest).If(kL1 | kForced).Span(1, 2),
      /*24*/ R(L"Water pump").B(39, 0, kOffOn).If(kL1 | kForced).Span(1, 2),
      /*25*/ R(L"Laser-Hybrid").B(123, 6, kOffOn).If(kSingleWire | kL1).Span(1, 2),
      /*26*/ R(L"Measure interval").V(6, 160, 1, 250).If(kL1).U(L"s"),
      /*27*/ R(L"Alarm time").V(6, 126, 10, 250).If(kL1).U(L"s").Ends(2, 1).Ends(2, 2),
      /*28*/ H(L"Start parameter").At(4, 6, 5, 5).Thick(0).Starts(0, 1),
      /*29*/ R(L"Ignition filter").V(6, 122, 5, 250).If(kL1).U(L"s").Starts(1, 2),
      /*30*/ R(L"T-Ign.pulse").V(5, 7, 1, 250).If(kL1).U(L"ms"),
      /*31*/ R(L"I-Ignition").V(3, 13, 5, 191).If(kL1).U(L"A"),
      /*32*/ R(L"Wire in speed").V(33, 23, 10, 200).U(kMmin, Sty::InchMin).Ends(1, 2).Ends(2, 1),
      /*33*/ H(L"Program parameter").If(kL1).Gap().Width(3).Thick(0).Starts(0, 1),
      /*34*/ R(L"U0").V(4, 4, 0, 250).If(kL2).U(L"V").Starts(1, 2),
      /*35*/ R(L"UCharacteristic").V(9, 5, 0, 249).If(kL2).U(L"%"),
      /*36*/ R(L"ICharacteristic").V(9, 6, 0, 249).If(kL2).U(L"%"),
      /*37*/ R(L"UpSlope").V(9, 9, 1, 249).If(kL1).U(L"%"),
      /*38*/ R(L"DownSlope").V(9, 10, 1, 249).If(kL1).U(L"%"),
      /*39*/ R(L"Min. laser power").V(43, 252, 0, 65535).If(kLaser).U(L"W"),
      /*40*/ R(L"Min. sync. w.feed").V(33, 95, 0, 250).If(kNotModes13 | kL1 | kRobot).U(kMmin, Sty::InchMin).Ends(1, 2).Ends(2, 1),
      /*41*/ H(L"End parameter").Gap().Width(3).Thick(0).Starts(0, 1),
      /*42*/ R(L"Burn back").V(9, 127, 0, 31).U(L"mm").Starts(1, 2),
      /*43*/ R(L"End crater (P7)").V(1, 71, 0, 5).If(kL1),
      /*44*/ R(L"Analog output").V(9, 55, 0, 249).If(kNotMode2 | kNoLaser).U(L"%").Ends(1, 2).Ends(2, 1),
      /*45*/ H(L"Angle parameter").If(kMode3Only | kL1).Gap().Width(3).Thick(0).Starts(0, 1),
      /*46*/ R(L"Zero point").V(2, 56, 5, 175).If(kMode3Only | kL1).U(L"\u00b0").Starts(1, 2),
      /*47*/ R(L"Cam wide").V(2, 47, 1, 10).If(kMode3Only | kL1).U(L"\u00b0").Ends(1, 2).Ends(2, 1),
      /*48*/ H(L"Program").C(L"Start").C(L"P2").B(167, 2, kP3, 16).B(167, 3, kP4, 16).B(167, 4, kP5, 16)
          .B(167, 5, kP6t, 16).B(167, 6, kP7t, 16).If(kL1 | kForced | kChain).CaptionIf({}).U(L"Unit")
          .At(8, 8, 0, 0).ColumnOf(1, 1).Thick(0).Starts(0, 1).Starts(0, 2).Ends(-1, 2),
      /*49*/ R(L"Wire feed 1").P(1, 7, 33, 16, 0, 250).IfCells(2, 2, kCv).U(kMmin, Sty::InchMin).Starts(0, 2),
      /*50*/ R(L"Wire feed 2").P(1, 7, 33, 144, 0, 250).If(kDoubleWire).U(kMmin, Sty::InchMin),
      /*51*/ R(L"Slope").P(2, 7, 6, 145, 0, 250).If(kProgramSlope).U(L"s").Width(2),
      /*52*/ RobotSpeed(63).Ends(-1, 2),
      /*53*/ R(L"Voltage").PC(1, 7, 16, 255, 0).If(kRO).IfCells(2, 2, kCv).U(L"V").Starts(0, 2),
      /*54*/ R(L"Correction").P(1, 7, 8, 24, 76, 174).IfCells(2, 2, kCv).U(L"V"),
      /*55*/ R(L"Pulse time").P(1, 7, 61, 72, 10, 250).If(kL1).U(L"ms"),
      /*56*/ R(L"Pulse current").P(1, 7, 62, 80, 25, 250).If(kL1).U(L"A"),
      /*57*/ R(L"Base current").PC(1, 7, 40, 88).If(kL1).U(L"A"),
      /*58*/ R(L"Correction").P(1, 7, 44, 88, 76, 174).If(kL1 | kMaterial).U(L"A"),
      /*59*/ R(L"Welding current").PC(1, 7, 20, 255, 0).If(kL1 | kRO).IfCells(2, 2, kCv).U(L"A").Ends(-1, 2),
      /*60*/ L().V(38, 255).PC(1, 7, 17, 255, 0).If(kL1).U(L"V/100A"),
      /*61*/ R(L"Release").PB(1, 7, 63, 0, kOffOn).If(kL1).Starts(0, 2),
      /*62*/ R(L"Program time").V(5, 32, 0, 250, 1).P(2, 7, 64, 33, 0, 250).IfCells(2, 7, kF10).U(L"s"),
      /*63*/ R(L"End angle").P(2, 7, 2, 57, 0, 179).If(kMode3Only | kF11).U(L"\u00b0").Width(2),
      /*64*/ NextProgram(),
      /*65*/ R(L"Analog output").P(1, 7, 9, 48, 0, 249).If(kNotMode2 | kNoLaser).U(L"%").Starts(0, 2).Ends(-1, 2),
      /*66*/ R(L"Laser power").P(1, 7, 43, 238, 0, 65535, 2).If(kLaser).U(L"W").Starts(0, 2),
      /*67*/ R(L"Core/Ring ratio").P(1, 7, 1, 48, 0, 100).If(kLaser).U(L"% Core").Ends(-1, 2),
      /*68*/ L().V(36, 146, CaptionNumber(L"Minimum current"), CaptionNumber(L"Energy window"))
          .P(2, 7, 35, 65, 5, 250).V(47, 255, CaptionNumber(L"A"), CaptionNumber(L"J/mm"))
          .If(kL1 | kMonitoring).IfCells(0, 0, kRO).Width(2).Starts(0, 2),
      /*69*/ R(L"Window width").V(10, 64, 0, 249).If(kL1).U(L"\u00b1%").Width(2).Span(1, 6).Ends(-1, 2),
      /*70*/ R(L"Test AutoComp").PB(2, 7, 112, 1, kOffOn).If(kL1).Width(2).Starts(0, 2),
      /*71*/ R(L"On AutoComp limit").PB(2, 7, 119, 1, kInfo).If(kL1 | kSw112).Width(2),
      /*72*/ R(L"AutoComp limit").P(2, 7, 4, 113, 1, 49).If(kL1 | kSw112).U(L"V").Width(2),
      /*73*/ R(L"AutoComp filter").V(7, 124, 10, 250).If(kL1 | kSw112).U(L"s").Width(2).Span(1, 6).Ends(-1, 2),
      /*74*/ R(L"On lost arc").PB(1, 7, 111, 0, kInfo).If(kL1).Starts(0, 2),
      /*75*/ R(L"Arc filter").P(1, 7, 6, 104, 10, 250).If(kL1).U(L"s").Ends(-1, 2),
      /*76*/ R(L"Motor monitor.").PB(2, 7, 96, 1, kOffOn).If(kL1).Width(2),
      /*77*/ R(L"Motor limit").P(2, 7, 5, 97, 5, 40).If(kL1 | kSw96).U(L"A").Width(2),
      /*78*/ R(L"Motor filter").V(7, 103, 25, 250).If(kL1 | kSw96).U(L"s").Width(2).Span(1, 6).Ends(-1, 1),
  };
  Rows rows;
  // Numbers start at 1, matching the markers in the list.
  for (size_t i = 0; i < r.size(); ++i) rows.push_back({int(i + 1), r[i]});
  return rows;
}

// Patches by kind-0 row number.
size_t IndexOf(const Rows& rows, int number) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].number == number) return i;
  assert(false && "row number not in the template");
  return rows.size();
}
// Swaps rows a to b, both included, for the new ones. Both numbers must still be present with a
// not after b, and whatever stands between them goes too, including rows inserted by an earlier
// patch.
void Replace(Rows& rows, int a, int b, std::initializer_list<Row> with) {
  size_t i = IndexOf(rows, a), j = IndexOf(rows, b);
  rows.erase(rows.begin() + i, rows.begin() + j + 1);
  // i moves on with each insertion so the new rows keep their listed order.
  for (const Row& r : with) rows.insert(rows.begin() + i++, {0, r});
}
void Remove(Rows& rows, int a, int b) { Replace(rows, a, b, {}); }
// Row n stays and keeps its number; the new rows follow directly behind it.
void After(Rows& rows, int n, std::initializer_list<Row> with) {
  size_t i = IndexOf(rows, n) + 1;
  for (const Row& r : with) rows.insert(rows.begin() + i++, {0, r});
}

// Byte 80 is the pulse current of program 1 in row 56. The kinds that use this row drop row 56, so
// the byte appears once. It also closes the end parameter group in place of row 44.
Row EndPulseCurrent() {
  return R(L"End pulse current").V(2, 80, 25, 250, 1).If(kL1).U(L"A").Ends(1, 2).Ends(2, 1);
}
// Row 44 without its group ends, for kinds where another row follows as the last of the group.
Row AnalogOutput55() { return R(L"Analog output").V(9, 55, 0, 249).If(kNotMode2 | kNoLaser).U(L"%"); }
// Takes over bytes 24-30, which are the voltage correction in row 54 of kind 0; kinds using this
// row replace row 54.
Row PulseVoltage(const Cond& c = {}) { return R(L"Pulse voltage").P(1, 7, 16, 24, 100, 250).If(c).U(L"V").Starts(0, 2); }
// Row 77 with a lower limit of 10 instead of 5.
Row MotorLimit10() { return R(L"Motor limit").P(2, 7, 5, 97, 10, 40).If(kL1 | kSw96).U(L"A").Width(2); }

// Sheet of kinds 1 and 2, where bytes 9 and 10 change their meaning with the DoublePulse
// condition.
Rows Kind12() {
  Rows rows = Kind0();
  // Byte 9 is the ignition dI/dt with DoublePulse and the UpSlope without it, so this row and the
  // next patch must keep opposite conditions.
  After(rows, 31, {R(L"Ignition dI/dt").V(9, 9, 1, 249).If(kL1 | kDp).U(L"%")});
  // Byte 10 is split the same way: DownSlope without DoublePulse, minimum current with it.
  Replace(rows, 37, 38, {R(L"UpSlope").V(9, 9, 1, 249).If(kL1 | kNoDp).U(L"%"),
                         R(L"DownSlope").V(9, 10, 1, 249).If(kL1 | kNoDp).U(L"%"),
                         R(L"Minimum current").V(35, 10, 1, 249).If(kL1 | kDp).U(L"A")});
  // The new first row takes over the group start, so burn back is repeated without it.
  Replace(rows, 42, 42, {R(L"T-End pulse").V(5, 8, 0, 250).If(kL1).U(L"ms").Starts(1, 2),
                         R(L"Burn back").V(9, 127, 0, 31).U(L"mm")});
  Replace(rows, 44, 44, {AnalogOutput55(), EndPulseCurrent()});
  // Offset 254 marks the computed rows of these two kinds, and the caption carries it too because
  // its text depends on the record.
  Replace(rows, 52, 53, {RobotSpeed(63),
                         R(L"Voltage").PC(1, 7, 16, 254, 0).If(kRO).IfCells(2, 2, kCv).U(L"V").CaptionAt(254).Starts(0, 2)});
  // Drops the pulse and base current rows as well; the end pulse current inserted above uses byte
  // 80 from that range.
  Replace(rows, 55, 60, {R(L"Welding current").PC(1, 7, 20, 254, 0).If(kL1 | kRO).IfCells(2, 2, kCv).U(L"A").CaptionAt(254).Ends(-1, 2),
                         L().V(38, 255).PC(1, 7, 17, 255, 0).If(kL1).U(L"V/100A").Starts(0, 2)});
  return rows;
}

Rows Kind4() {
  Rows rows = Kind0();
  // Drops U0 and both characteristics. UpSlope is written again because it now opens the group.
  Replace(rows, 34, 37, {R(L"UpSlope").V(9, 9, 1, 249).If(kL1).U(L"%").Starts(1, 2)});
  Replace(rows, 44, 44, {AnalogOutput55(), EndPulseCurrent()});
  // An entered pulse voltage replaces the computed voltage and its correction.
  Replace(rows, 52, 54, {RobotSpeed(63), PulseVoltage(),
                         R(L"Pulse frequency").PC(1, 7, 49, 168).If(kL1).U(L"Hz")});
  Remove(rows, 56, 56);
  // Bytes 168-174 feed three rows here: pulse frequency, base current time and its correction,
  // told apart by the cell kinds 49, 41 and 45.
  Replace(rows, 59, 60, {R(L"Base current time").PC(1, 7, 41, 168).U(L"ms"),
                         R(L"Correction").PC(1, 7, 45, 168).If(kMaterial).U(L"ms").Ends(-1, 2)});
  Remove(rows, 70, 73);
  return rows;
}

Rows Kind5() {
  Rows rows = Kind0();
  // Byte 9 holds a plain number from 0 to 5 in this kind instead of the UpSlope percentage;
  // DownSlope at byte 10 stays.
  Replace(rows, 34, 37, {R(60088u).V(1, 9, 0, 5).If(kL1).Starts(1, 2)});
  Replace(rows, 42, 42, {R(L"Burn back").V(9, 127, 0, 31).U(L"mm").Starts(0, 2)});
  // Bytes 80-86 become the field characteristic instead of the pulse current. Row 55 goes with
  // this range and its pulse time returns in the next patch, below the base current rows.
  Replace(rows, 52, 56, {RobotSpeed(63), PulseVoltage(),
                         R(L"Field charact.").P(1, 7, 60, 80, 50, 249).If(kL1).U(L"%")});
  Replace(rows, 59, 60, {R(L"Pulse time").P(1, 7, 61, 72, 10, 250).If(kL1).U(L"ms"),
                         R(L"Base current time").PC(1, 7, 41, 168).U(L"ms"),
                         R(L"Correction").PC(1, 7, 45, 168).If(kMaterial).U(L"ms").Ends(-1, 2),
                         R(L"Pulse frequency").PC(1, 7, 49, 168).If(kL1).U(L"Hz")});
  Remove(rows, 70, 73);
  return rows;
}

Rows Kind8() {
  Rows rows = Kind0();
  Replace(rows, 15, 21, {R(L"Motor 1/2").B(39, 5, kMotor).If(kSingleWire | kL1 | kForced).Span(1, 2).Starts(1, 2)});
  Remove(rows, 25, 25);
  Replace(rows, 34, 37, {R(L"Characteristic").B(175, 3, kManual).If(kL1).Span(1, 2).Starts(1, 2)});
  // Byte 112 is a time from 9 to 16 here, while rows 70-72 read it as AutoComp switches; those
  // rows are removed further down.
  Replace(rows, 39, 39, {R(L"Hold off time").V(1, 112, 9, 16).U(L"ms"),
                         R(L"HWX base current").V(2, 9, 12, 250).U(L"A")});
  // Bytes 144-150 and 113-119 get new meanings, pulse series and reverse. CaptionIf after
  // If(kPulse) limits the pulse condition to the value cells, and since U follows, the unit is
  // free of it too.
  Replace(rows, 50, 56, {RobotSpeed(63),
                         R(L"Pulse series").P(1, 7, 1, 144, 1, 32).If(kPulse).CaptionIf({}).Starts(0, 2),
                         R(L"Reverse").P(1, 7, 59, 113, 7, 14),
                         R(L"Pulse voltage").P(1, 7, 16, 24, 100, 250).If(kPulse).CaptionIf({}).U(L"V"),
                         R(L"Field charact.").P(1, 7, 60, 80, 50, 249).If(kL1 | kPulse).CaptionIf(kL1).U(L"%")});
  Replace(rows, 59, 60, {R(L"Pulse time").P(1, 7, 61, 72, 0, 250).If(kL1).U(L"ms"),
                         R(L"Base current time").PC(1, 7, 41, 168).If(kPulse).CaptionIf({}).U(L"ms"),
                         R(L"Correction").PC(1, 7, 45, 168).If(kMaterial | kPulse).CaptionIf(kMaterial).U(L"ms").Ends(-1, 2),
                         R(L"Pulse frequency").PC(1, 7, 49, 168).If(kL1 | kPulse).CaptionIf(kL1).U(L"Hz")});
  Replace(rows, 65, 67, {R(L"Analog output").P(1, 7, 9, 48, 0, 249).If(kNotMode2 | kNoLaser).U(L"%")});
  // Necessary because the AutoComp rows would show bytes 112-118 and 119, which now belong to the
  // hold off time and reverse.
  Remove(rows, 70, 73);
  return rows;
}

// Shared by kinds 3, 6 and 7. Bytes 128-143, the gas and material names of kind 0, hold currents
// and torch positions here, so the names move to bytes 112-119 and 0-7. That in turn rules out the
// kind 0 rows that read those bytes, such as U0 at 4, T-Ign.pulse at 7 and the AutoComp rows from
// 112.
Rows KindTig() {
  Rows rows = Kind0();
  Replace(rows, 5, 5, {H(L"Process").V(28, 255).If(kL1 | kForced).Gap().Span(1, 2).Thick(0).Starts(0, 1).Thick(1).Starts(1, 2)});
  Replace(rows, 8, 8, {H(L"Material").T(23, 0, 8, 2).If(kL1 | kForced).Gap().Span(1, 2).Thick(0).Starts(0, 1).Thick(1)});
  Replace(rows, 10, 10, {H(L"Gas").T(24, 112, 8, 2).If(kL1 | kForced).Gap().Span(1, 2).Thick(0).Starts(0, 1).Thick(1)});
  Replace(rows, 15, 19, {R(L"Motor 1/2").B(39, 5, kMotor).If(kSingleWire | kL1 | kForced).Span(1, 2).Starts(1, 2)});
  Replace(rows, 30, 38, {R(L"Current").V(2, 13, 5, 20).If(kL1).U(L"A"),
                         R(L"Wire in speed").V(33, 23, 10, 200).U(kMmin, Sty::InchMin)});
  Replace(rows, 42, 43, {R(L"Turn off current").V(2, 135, 5, 250, 1).If(kL1).U(L"A").Starts(1, 2),
                         R(L"Torch Rest Pos").V(31, 143, 100, 250).If(kL1 | kLiftArc).U(L"mm"),
                         R(L"Wire withdraw").V(9, 127, 0, 31).If(kDiameter).U(L"mm"),
                         R(L"DownSlope").V(5, 71, 0, 250).If(kL1).U(L"s")});
  // The slopes at bytes 9 and 10, taken out with rows 30-38, come back as a group of their own
  // with the Process6 style condition.
  After(rows, 47, {H(L"Pulse parameter").If(kL1 | kP6).Gap().Width(3).Thick(0).Starts(0, 1),
                   R(L"UpSlope").V(9, 9, 1, 249).If(kL1 | kP6).U(L"%").Starts(1, 2),
                   R(L"DownSlope").V(9, 10, 1, 249).If(kL1 | kP6).U(L"%").Ends(1, 2).Ends(2, 1)});
  // In the first row cell 0 is a value of kind 30 in place of a caption; program cells still sit
  // at indices 1-7. The slope row uses bytes 64-70, which are the window width and energy window
  // of rows 68-69.
  Replace(rows, 49, 60, {
      L().V(30, 255).P(1, 7, 33, 16, 0, 250).IfCells(1, 7, kDiameter).IfCells(2, 2, kCv)
          .U(kMmin, Sty::InchMin).UnitIf(kDiameter).Starts(0, 2),
      RobotSpeed(6),
      R(L"Slope").P(1, 7, 5, 64, 0, 250).If(kL1).U(L"s").Starts(0, 2).Ends(-1, 2),
      R(L"Balance AC").P(1, 7, 29, 144, 0, 250).If(kL1 | kP7).U(L"%-"),
      R(L"Frequency AC").P(1, 7, 1, 152, 20, 250).If(kL1 | kP7).U(L"Hz"),
      R(L"Pulse time").P(1, 7, 1, 72, 1, 250).If(kL1 | kP6).U(L"ms"),
      R(L"Pulse current").P(1, 7, 2, 80, 25, 250).If(kL1 | kP6).U(L"A"),
      R(L"Base current").P(1, 7, 2, 88, 5, 250).If(kL1 | kP6).U(L"A"),
      R(L"TIG/E-Current").P(1, 7, 2, 128, 5, 250).IfCells(2, 2, kCv).U(L"A").Starts(0, 2),
      R(L"Char. (Auto)").P(1, 7, 5, 168, 0, 250).If(kL1 | kLiftArc3).U(L"A/V").Ends(-1, 2),
      R(L"Torch position").V(31, 136, 100, 250, 1).P(2, 7, 31, 137, 1, 250).If(kL1 | kLiftArc),
      R(L"Torch control").B(151, 0, kMmV, 0, 2).IfCells(1, 1, kRO).PB(2, 7, 151, 1, kMmV).If(kL1 | kLiftArc),
      R(L"Liftarc").V(32, 87, 0, 4).If(kL1).Span(1, 7)});
  // Besides AutoComp this removes rows 68-69, whose bytes 64-70 now hold the slopes.
  Remove(rows, 68, 73);
  Replace(rows, 77, 77, {MotorLimit10()});
  return rows;
}

Rows Kind9() {
  Rows rows = Kind0();
  Remove(rows, 8, 9);
  Remove(rows, 15, 21);
  Remove(rows, 25, 25);
  Remove(rows, 33, 40);
  // The blank unit in the second row is there so that cell 2 exists and can carry the group end.
  Replace(rows, 43, 47, {R(L"Stop after").V(1, 163, 1, 250).If(kL1 | k175b4).U(L"Pulses"),
                         R(L"End crater (P7)").V(1, 71, 0, 5).If(kL1).Ends(1, 2).BlankUnit().Ends(2, 1)});
  Row reverse = R(L"Reverse");
  // Program 7 lies at byte 159 and not 150, so P with its even step cannot build this row.
  const int reverseBytes[7] = {144, 145, 146, 147, 148, 149, 159};
  for (int p = 1; p <= 7; ++p) reverse.V(59, reverseBytes[p - 1], 2, 250, p);
  // Bytes 168-174 serve both the first wire feed row (kind 94) and the current 1 time (kind 41).
  // The rewind speed takes bytes 56-62, where kind 0 has the end angles, so row 63 is removed
  // below.
  Replace(rows, 49, 60, {
      R(L"Wire feed").P(1, 7, 94, 168, 0, 250).IfCells(2, 2, kCv).U(kMmin, Sty::InchMin).Starts(0, 2).Ends(-1, 2),
      R(L"Wire feed 1").P(1, 7, 33, 16, 0, 250).If(kL1).IfCells(2, 2, kCv).U(kMmin, Sty::InchMin).Starts(0, 2),
      reverse.U(L"ms"),
      R(L"Rewind Speed").P(1, 7, 69, 56, 0, 250).If(kL1).U(kMmin).Ends(-1, 2),
      R(L"Current 1").P(1, 7, 60, 80, 50, 249).If(kL1).U(L"A").Starts(0, 2),
      R(L"Current 1 time").PC(1, 7, 41, 168).U(L"ms"),
      R(L"Current 2").PC(1, 7, 40, 88).If(kL1).U(L"A"),
      R(L"SCD cycles").P(1, 7, 70, 24, 0, 250).If(kL1).BlankUnit().Ends(-1, 2)});
  Remove(rows, 63, 63);
  Remove(rows, 65, 73);
  return rows;
}

Rows Kind10() {
  Rows rows = Kind0();
  // The four text lines again, 3 columns wide instead of 7.
  Replace(rows, 1, 4, {L().T(15, 176, 20, 1).If(kName).SameRow().Width(3).Thick(0).Starts(0, 1),
                       L().T(15, 196, 20).Width(3), L().T(15, 216, 20).If(kNoDp).Width(3),
                       L().T(15, 236, 20).If(kNoLaser).Width(3).Ends(0, 1)});
  Remove(rows, 8, 9);
  // Reorders the sheet: the start parameter group moves up behind the gas rows, and the
  // miscellaneous heading follows at a fixed place, columns 4-6 of row 0. Rows 17, 18 and 20 stay
  // behind it and continue that group.
  Replace(rows, 11, 16, {
      R(L"Gas preflow").V(6, 120, 0, 250).If(kGas).U(L"s").Starts(1, 2),
      R(L"Gas postflow").V(6, 121, 0, 250).If(kGas).U(L"s"),
      R(L"Gas quantity").V(34, 79, 0, 250).U(L"l/min", Sty::Cfh).Ends(1, 2).Ends(2, 1),
      H(L"Start parameter").Gap().Width(3).Thick(0).Starts(0, 1),
      R(L"T-Ign.pulse").V(5, 7, 1, 250).If(kL1 | kLiftArcOn).U(L"ms").Starts(1, 2),
      R(L"Wire in speed").V(33, 23, 10, 200).U(kMmin, Sty::InchMin),
      R(L"Min. laser power").V(43, 252, 0, 65535).If(kLaser).U(L"W"),
      R(L"Min. sync. w.feed").V(33, 95, 0, 250).If(kNotModes13 | kL1 | kRobot).U(kMmin, Sty::InchMin).Ends(1, 2).Ends(2, 1),
      H(L"Miscellaneous").At(4, 6, 0, 0).Thick(0).Starts(0, 1),
      R(L"Motor 1/2").B(39, 5, kMotor).If(kSingleWire | kL1 | kForced).Span(1, 2).Starts(1, 2)});
  Remove(rows, 19, 19);
  Remove(rows, 21, 21);
  Replace(rows, 25, 25, {R(L"Laser control").B(123, 6, kOffOn).If(kSingleWire | kL1).Span(1, 2)});
  // Removes the original start and program parameter groups; the rows still wanted were written
  // again in the patch of rows 11-16.
  Remove(rows, 28, 40);
  Replace(rows, 42, 42, {R(L"Wire withdraw").V(9, 127, 0, 31).If(kDiameter).U(L"mm").Starts(1, 2)});
  Replace(rows, 49, 60, {
      L().V(30, 255).IfCells(0, 0, kRO).P(1, 7, 33, 16, 0, 250).IfCells(2, 2, kCv).U(kMmin, Sty::InchMin).UnitIf({}).Starts(0, 2),
      RobotSpeed(6),
      R(L"Slope").P(2, 7, 6, 145, 0, 250).If(kProgramSlope).U(L"s").Width(2).Ends(-1, 2)});
  Remove(rows, 68, 75);
  Replace(rows, 77, 77, {MotorLimit10()});
  return rows;
}

// Sheet of kind 247; its offsets belong to the device settings and not to a part record. The two
// date blocks are rows without caption, moved to column 1 by Column, and each reads one offset
// through two cell kinds (25 and 26). The first IP byte ends at 223 because IPv4 addresses from
// 224 up are multicast or reserved.
Rows DeviceSettings() {
  const Cond ro81 = kNotTypes81 | kRO;
  std::vector<Row> r = {
      H(L"Inventory number").T(15, 15, 30).If(kName).At(0, 0, 0, 0).Span(1, 6).Starts(0, 1).Starts(0, 2).Ends(1, 2),
      H(L"Type, Version").T(39, 0, 30).If(kRO).Span(1, 6).Ends(1, 1),
      H(L"Factory").T(15, 45, 30).If(kNotTypes81).CaptionIf({}).Gap().Span(1, 6).Starts(0, 1),
      H(L"Department").T(15, 75, 30).If(kNotTypes81).CaptionIf({}).Span(1, 6),
      H(L"Production").T(15, 105, 30).If(kNotTypes81).CaptionIf({}).Span(1, 6),
      H(L"Machine ID").T(15, 135, 30).If(kNotTypes81).CaptionIf({}).Span(1, 6).Ends(1, 1),
      H(L"Created").T(15, 165, 30).If(ro81).CaptionIf({}).Gap().Span(1, 6).Thick(0).Starts(1, 1),
      L().V(25, 7).V(26, 7).If(ro81).Column(1).Width(2).Span(1, 2),
      L().V(27, 233).If(ro81).Column(1).Width(6).Ends(0, 1),
      H(L"Last accessed").T(15, 195, 30).If(ro81).CaptionIf({}).Gap().Span(1, 6).Thick(0).Starts(1, 1),
      L().V(25, 11).V(26, 11).If(ro81).Column(1).Width(2).Span(1, 2),
      L().V(27, 235).If(ro81).Column(1).Width(6).Ends(0, 1),
      H(L"MAC-Address").V(46, 239, 0, 255).V(46, 240, 0, 255).V(46, 241, 0, 255).V(46, 242, 0, 255)
          .V(46, 243, 0, 255).V(46, 244, 0, 255).If(kTypes79y | kRO).CaptionIf({}).Gap().Thick(0).Starts(0, 1).Ends(6, 1),
      H(L"IP-Address").V(1, 245, 0, 223).V(1, 246, 0, 255).V(1, 247, 0, 255).V(1, 248, 0, 255)
          .If(kTypes79y | kRO).CaptionIf({}).Starts(0, 1).Ends(4, 1),
      H(L"UDP-Port").V(43, 249, 0, 65535).If(kTypes79y | kRO).CaptionIf({}).Span(1, 2).Starts(0, 1).Ends(1, 1),
      H(L"Settings").At(8, 9, 0, 0).Thick(0).Starts(0, 1),
      R(L"Language").V(22, 1).Starts(1, 2),
      R(L"Report changes").B(6, 1, kOffOn),
      R(L"Report contact").B(6, 2, kOffOn).Ends(1, 1).Ends(1, 2),
      H(60188u).Gap().Width(2).Thick(0).Starts(0, 1),
      R(L"LCD Contrast").V(32, 225, 0, 255).If(kContrast | kRO).Starts(1, 2),
      R(L"Language").V(22, 226, 0, 8).If(kContrast | kRO),
      R(L"mm/inch").B(227, 0, kMmInch).If(kContrast | kRO),
      R(L"Lift Stick?").B(229, 0, kOffOn).If(kContrast | kRO),
      R(L"E_Function").B(230, 0, kOffOn).If(kContrast | kRO),
      R(L"Power-Start").B(230, 1, kOffOn).If(kContrast | kRO),
      R(L"Clean Stickout").B(230, 2, kOffOn).If(kContrast | kRO),
      R(L"*COM-RECORD").B(230, 3, kStd).If(kContrast | kRO),
      R(L"Track-Signal").B(230, 4, kOffOn).If(kContrast | kRO),
      R(L"Share Power?").B(228, 0, kOffOn).If(kContrast | kRO).Ends(1, 1).Ends(1, 2),
  };
  Rows rows;
  for (size_t i = 0; i < r.size(); ++i) rows.push_back({int(i + 1), r[i]});
  return rows;
}

// Sheet of kind 249. The offsets 0-31 are those of the MaterialDescriptor struct, for example 22
// for type, 24 for the 16-bit frequencySlope and 31 for flags, so a change of that struct must be
// repeated here. Byte 31 is shown five times: the diameter and the four qualification bits 4-7.
Rows MaterialSheet() {
  // Rows with m clear the caption conditions, which leaves caption and unit unconditional; rows
  // with mc keep the MaterialCell style on both.
  const Cond m = kMaterialSheet, mc = kMaterialSheet | kMatCell;
  std::vector<Row> r = {
      H(L"Material").T(15, 0, 8).If(m | kName).CaptionIf({}).At(0, 2, 0, 0).Span(1, 4).Thick(0).Starts(0, 1).Ends(1, 1),
      H(L"Normal parameter").At(0, 2, 2, 2).Thick(0).Starts(0, 1),
      R(L"U0").V(4, 8, 0, 250).If(m).CaptionIf({}).U(L"V").Starts(1, 2),
      R(L"UCharacteristic").V(9, 9, 0, 249).If(m).CaptionIf({}).U(L"%"),
      R(L"ICharacteristic").V(9, 10, 0, 249).If(m).CaptionIf({}).U(L"%").Ends(1, 2).Ends(2, 1),
      H(L"Pulse parameter").At(0, 2, 7, 7).Thick(0).Starts(0, 1),
      R(L"U0").V(4, 11, 0, 250).If(m).CaptionIf({}).U(L"V").Starts(1, 2),
      R(L"UCharacteristic").V(9, 12, 0, 249).If(m).CaptionIf({}).U(L"%"),
      R(L"ICharacteristic").V(9, 13, 0, 249).If(m).CaptionIf({}).U(L"%").Ends(1, 2).Ends(2, 1),
      H(L"Start parameter").At(0, 2, 12, 12).Thick(0).Starts(0, 1),
      R(L"I-Ignition").V(3, 14, 25, 187).If(m).CaptionIf({}).U(L"A").Starts(1, 2),
      R(L"T-Ign.pulse").V(5, 15, 1, 200).If(m).CaptionIf({}).U(L"ms"),
      R(L"UpSlope").V(9, 16, 1, 249).If(m).CaptionIf({}).U(L"%"),
      R(L"DownSlope").V(9, 17, 1, 249).If(m).CaptionIf({}).U(L"%").Ends(1, 2).Ends(2, 1),
      H(L"Program parameter").At(0, 2, 18, 18).Thick(0).Starts(0, 1),
      R(L"Pulse time").V(5, 20, 10, 250).If(m).CaptionIf({}).U(L"ms").Starts(1, 2),
      R(L"Pulse current").V(2, 18, 25, 250).If(m).CaptionIf({}).U(L"A"),
      R(L"Base current").V(2, 19, 5, 250).If(m).CaptionIf({}).U(L"A"),
      R(L"Pulse voltage").V(4, 21, 100, 250).If(m).CaptionIf({}).U(L"V").Ends(1, 2).Ends(2, 1),
      H(L"Material type").B(22, 7, kExtended).If(m).CaptionIf({}).At(4, 4, 2, 2).Span(1, 2).Thick(0).Starts(0, 1).Thick(1),
      R(L"Diameter").V(42, 31, 0, 6).If(mc).CaptionIf(kMatCell).U(L"mm").UnitIf(kMatCell | kDiameter).Thick(0).Thick(1).Ends(2, 1),
      H(L"I-Puls, MIG, MAG").If(kMatCell).At(4, 6, 5, 5).Thick(0).Starts(0, 1),
      R(L"I-Puls").B(31, 5, kQualified).If(mc).CaptionIf(kMatCell).Span(1, 2).Starts(0, 3).Starts(1, 2),
      R(L"MIG, MAG").B(31, 4, kQualified).If(mc).CaptionIf(kMatCell).Span(1, 2).Ends(1, 3),
      R(L"Current info").B(22, 3, kStandard).If(mc).CaptionIf(kMatCell).Span(1, 2),
      R(L"Base current").B(22, 4, kManual).If(mc).CaptionIf(kMatCell).Span(1, 2),
      R(L"Base current offset").V(2, 29, 0, 250).If(mc).CaptionIf(kMatCell).U(L"A").Starts(0, 4).Starts(2, 3),
      R(L"Base current slope").V(2, 30, 0, 250).If(mc).CaptionIf(kMatCell).U(L"A").Ends(2, 1).Ends(2, 2).Ends(2, 3).Ends(2, 4),
      H(60156u).If(kMatCell).At(4, 6, 13, 13).Thick(0).Starts(0, 1),
      R(L"U-Puls").B(31, 6, kQualified).If(mc).CaptionIf(kMatCell).Span(1, 2).Starts(0, 3).Starts(1, 2),
      R(60081u).B(31, 7, kQualified).If(mc).CaptionIf(kMatCell).Span(1, 2).Ends(1, 3),
      R(L"U-Puls base curr./time").B(22, 5, kManual).If(mc).CaptionIf(kMatCell).Span(1, 2),
      R(60163u).B(22, 6, kManual).If(mc).CaptionIf(kMatCell).Span(1, 2),
      R(L"Frequency offset").V(1, 23, 0, 250).If(mc).CaptionIf(kMatCell).U(L"Hz").Starts(0, 4).Starts(2, 3),
      R(L"Frequency slope").V(43, 24, 0, 65535).If(mc).CaptionIf(kMatCell).U(L"Hz").Ends(2, 4),
      R(L"Base current offset 1").V(2, 26, 0, 250).If(mc).CaptionIf(kMatCell).U(L"A"),
      R(L"Base current offset 2").V(2, 27, 0, 250).If(mc).CaptionIf(kMatCell).U(L"A"),
      R(L"Base current slope").V(2, 28, 0, 250).If(mc).CaptionIf(kMatCell).U(L"A").Ends(2, 1).Ends(2, 2).Ends(2, 3),
  };
  Rows rows;
  // No patch refers to these numbers; they only satisfy the Numbered type.
  for (size_t i = 0; i < r.size(); ++i) rows.push_back({int(i + 1), r[i]});
  return rows;
}

// Joins the rows into one cell list. The row numbers are dropped, so from here on the row codes
// and fixed positions in the cells are what marks where a row begins.
std::vector<DispRect> Flatten(const Rows& rows) {
  std::vector<DispRect> cells;
  for (const Numbered& n : rows)
    for (DispRect d : n.row.Cells()) {
      d.reserved = 0;  // the build-time role is no template data
      cells.push_back(d);
    }
  return cells;
}

}  // namespace

// The first call builds the templates of every kind, whichever kind it asks for, and resolves the
// captions through the built-in texts. The returned references stay valid for the rest of the run,
// and the vectors are not changed after the build, so several threads may read them.
const std::vector<DispRect>& SheetTemplate(int kind) {
  static const std::vector<DispRect> empty;
  static std::once_flag once;
  static std::vector<DispRect> k0, k12, k4, k5, k8, tig, k9, k10, k247, k249;
  // Threads that arrive during the build wait here until it is finished. If it throws, the next
  // call tries again.
  std::call_once(once, [] {
    k0 = Flatten(Kind0());
    k12 = Flatten(Kind12());
    k4 = Flatten(Kind4());
    k5 = Flatten(Kind5());
    k8 = Flatten(Kind8());
    tig = Flatten(KindTig());
    k9 = Flatten(Kind9());
    k10 = Flatten(Kind10());
    k247 = Flatten(DeviceSettings());
    k249 = Flatten(MaterialSheet());
  });
  switch (kind) {
    case 0: return k0;
    // Kinds that share a template return the same vector, so its address does not identify the
    // kind.
    case 1: case 2: return k12;
    case 3: case 6: case 7: return tig;
    case 4: return k4;
    case 5: return k5;
    case 8: return k8;
    case 9: return k9;
    case 10: return k10;
    case 247: return k247;
    case 249: return k249;
    default: return empty;
  }
}
