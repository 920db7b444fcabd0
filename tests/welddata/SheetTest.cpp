/*
 * Checks how a sheet's cell templates are built and how a record's bytes decide which cells are
 * visible, greyed or editable. SheetTemplate supplies the cells of a record kind, and
 * UpdateCellStates fills in their state from a context holding the record, its kind and some
 * options. The Sheet helper joins both steps and finds cells by kind, offset and program or by
 * caption. States are computed once in its constructor, so a test that changes the record
 * afterwards builds a new Sheet.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/welddata/RecordFixtures.h"
#include "welddata/sheet/SheetState.h"

namespace {

// A sheet of one record kind evaluated against a record.
struct Sheet {
  // A copy of the template's cells, so state bits set here do not reach the template, whose cells
  // must keep state 0.
  std::vector<DispRect> cells;
  SheetContext ctx;
  Sheet(int kind, const uint8_t* record, bool readOnly = false, bool reduced = false)
      : cells(SheetTemplate(kind)) {
    ctx.kind = kind;
    ctx.record = record;
    ctx.readOnly = readOnly;
    ctx.reducedProgramSet = reduced;
    UpdateCellStates(cells, ctx);
  }
  // Returns matches in template order, and a negative program matches any. The pointers refer to
  // this sheet's own cells, so they must not outlive it.
  std::vector<const DispRect*> Find(int kind, int offset, int program = -1) const {
    std::vector<const DispRect*> out;
    for (const DispRect& c : cells)
      if (c.kind == kind && c.offset == offset && (program < 0 || c.Program() == program)) out.push_back(&c);
    return out;
  }
  // Reports a failure unless exactly one cell matches, but still returns a cell so that the
  // calling test can go on.
  const DispRect& One(int kind, int offset, int program = -1) const {
    auto v = Find(kind, offset, program);
    EXPECT_EQ(v.size(), 1u) << "kind " << kind << " offset " << offset << " program " << program;
    return v.empty() ? cells.front() : *v.front();
  }
  // The count nth drops just on a matching caption, because the earlier conditions stop the test
  // first; 0 therefore means the first match.
  const DispRect& Caption(const wchar_t* text, int nth = 0) const {
    uint16_t n = CaptionNumber(text);
    for (const DispRect& c : cells)
      if (c.kind == kCaption && c.caption == n && nth-- == 0) return c;
    ADD_FAILURE() << "no caption";
    return cells.front();
  }
};

// The state is a set of flags, so one cell can be visible and greyed at the same time.
bool Vis(const DispRect& c) { return c.state & State::Visible; }
bool Grey(const DispRect& c) { return c.state & State::Greyed; }
bool Edit(const DispRect& c) { return c.state & State::Editable; }

// A sparse record: bytes not set here stay zero, so the mode is 0, the end crater byte 71 is off
// and no marker is set in byte 39. 0x7F marks all seven programs present, one bit each from P1 in
// bit 0.
Rec Part(int process) {
  Rec r(process);
  r[Off::Level] = 1;
  r[Off::Programs] = 0x7F;
  r[Off::Options175] = k175NewLayout;
  r[159] = kMaterialNormal;
  r[Off::GasQuantity] = 25;
  r[Off::Diameter] = 10;
  for (int p = 1; p <= 7; ++p) r[71 + p] = 50;  // pulse times
  return r;
}

}  // namespace

TEST(WeldSheet, EveryKindBuildsTheCellsItsRowsGive) {
  // The four cells that the layout removes are not part of the data; the
  // counts are those the rows produce.
  const std::map<int, size_t> counts = {{0, 353}, {1, 329}, {2, 329}, {3, 305}, {6, 305}, {7, 305},
                                        {4, 313}, {5, 318}, {8, 288}, {9, 198}, {10, 186},
                                        {247, 64}, {249, 92}};
  for (auto [kind, n] : counts) EXPECT_EQ(SheetTemplate(kind).size(), n) << kind;
  // Kinds without a sheet give an empty list, including 248, which lies between the two special
  // kinds 247 and 249.
  EXPECT_TRUE(SheetTemplate(11).empty());
  EXPECT_TRUE(SheetTemplate(255).empty());
  EXPECT_TRUE(SheetTemplate(248).empty());
}

TEST(WeldSheet, TemplateStructure) {
  for (int kind : {0, 1, 3, 4, 5, 8, 9, 10, 247, 249}) {
    int starts[4] = {}, ends[4] = {};
    for (const DispRect& c : SheetTemplate(kind)) {
      ASSERT_LT(c.offset, 256) << kind;
      // A material descriptor takes 32 bytes, so its sheet may refer to no others, apart from the
      // offset value 255.
      if (kind == 249) EXPECT_TRUE(c.offset < 32 || c.offset == 255) << c.offset;
      ASSERT_GE(c.kind, 1);
      ASSERT_LE(c.kind, 94);
      if (c.kind == kCaption) EXPECT_NE(c.caption, 0) << kind;
      EXPECT_EQ(c.state, 0u);
      EXPECT_EQ(c.reserved, 0u);
      // Frame bits 8 to 11 open a group at levels 1 to 4 and bits 12 to 15 close one. A frame of
      // 0x100F, for instance, closes level 1 and opens nothing.
      for (int l = 0; l < 4; ++l) {
        starts[l] += (c.frame >> (8 + l)) & 1;
        ends[l] += (c.frame >> (12 + l)) & 1;
      }
    }
    // The patched kinds inherit unbalanced level-2 groups from their rows;
    // the whole templates must balance.
    if (kind == 0 || kind == 10 || kind == 247 || kind == 249)
      for (int l = 0; l < 4; ++l) EXPECT_EQ(starts[l], ends[l]) << "kind " << kind << " level " << l + 1;
  }
}

// Pins single cells whose kind, caption, program or format other tests and the state rules rely
// on. The same process 0 record serves all three sheets, since just the template's own values are
// compared.
TEST(WeldSheet, GoldenRows) {
  const auto& k0 = SheetTemplate(0);
  Rec r = Part(0);
  Sheet s(0, r.b);
  auto voltage = s.Find(16, 255);
  ASSERT_EQ(voltage.size(), 7u);
  for (int p = 1; p <= 7; ++p) {
    EXPECT_EQ(voltage[p - 1]->Program(), p);
    EXPECT_EQ(voltage[p - 1]->caption, p);
    EXPECT_FALSE(voltage[p - 1]->format & Fmt::Editable);
  }
  EXPECT_EQ(voltage[1]->ModeValue(), 4);  // P2: CV in mode 1
  EXPECT_EQ(voltage[0]->ModeValue(), 0);
  EXPECT_EQ(s.Find(16, 254).size(), 0u);
  Sheet s1(1, r.b);
  EXPECT_EQ(s1.Find(16, 254).size(), 7u);
  Sheet tig(3, r.b);
  auto torchCells = tig.Find(kBit, 151, 2);
  ASSERT_EQ(torchCells.size(), 2u);  // P1 and P2 both carry program number 2
  const DispRect& torch = *torchCells[0];
  EXPECT_EQ(torch.caption & 15, 0);  // the P1 cell carries program number 2
  EXPECT_FALSE(torch.format & Fmt::Editable);
  EXPECT_EQ(k0.front().kind, kText);
  EXPECT_TRUE(k0.front().format & Fmt::Name);
}

TEST(WeldSheet, ProgramCellsFollowThePresentPrograms) {
  Rec r = Part(0);
  // Bit p - 1 stands for program p, so 0x0F leaves P1 to P4.
  r[Off::Programs] = 0x0F;  // P5 absent
  r[71] = 0;
  Sheet s(0, r.b);
  int p5 = 0;
  for (const DispRect& c : s.cells)
    if (c.Program() == 5) {
      ++p5;
      EXPECT_FALSE(Vis(c)) << c.kind << "/" << c.offset;
    }
  // Makes sure the loop above really met P5 cells; with none it would have passed without checking
  // anything.
  EXPECT_GT(p5, 10);
  EXPECT_TRUE(Vis(s.One(33, 19, 4)));
  r[71] = 1;  // end crater: P7 shows although absent
  // P1 to P6 are present and bit 6 is clear, so just the end crater can bring up P7's cell at 15 +
  // 7 = 22.
  r[Off::Programs] = 0x3F;
  Sheet e(0, r.b);
  EXPECT_TRUE(Vis(e.One(33, 22, 7)));
}

// A cell needing a higher level than the record's is hidden, unless it is forced: then it stays
// visible but greyed and cannot be edited, as the mode cell does at level 0.
TEST(WeldSheet, OperatorLevelsHideAndGrey) {
  for (int level : {0, 1, 2}) {
    Rec r = Part(0);
    r[Off::Level] = uint8_t(level);
    Sheet s(0, r.b);
    EXPECT_EQ(Vis(s.One(6, 160)), level >= 1) << level;   // level 1
    EXPECT_EQ(Vis(s.One(4, 4)), level >= 2) << level;     // level 2
    const DispRect& mode = s.One(12, 15);                  // level 1, forced
    EXPECT_TRUE(Vis(mode)) << level;
    EXPECT_EQ(Grey(mode), level == 0) << level;
    EXPECT_EQ(Edit(mode), level >= 1) << level;
  }
}

// In mode 1 the P2 cell stays in place but greyed, while P1 can still be edited. Hiding P2 instead
// would break the first expectation.
TEST(WeldSheet, CvModeShowsAndGreys) {
  Rec r = Part(0);
  r[Off::Mode] = 1;
  Sheet s(0, r.b);
  const DispRect& p2 = s.One(33, 17, 2);
  EXPECT_TRUE(Vis(p2));
  EXPECT_TRUE(Grey(p2));
  EXPECT_TRUE(Edit(s.One(33, 16, 1)));
}

TEST(WeldSheet, RobotSpeedRow) {
  Rec r = Part(0);
  Sheet off(0, r.b);
  const DispRect* sw = nullptr;
  // Several switches share byte 175, so the right one is picked by its caption value. It has to be
  // visible while off, or the row could never be turned on.
  for (const DispRect* c : off.Find(kBit, 175))
    if (c->caption == 64) sw = c;
  ASSERT_TRUE(sw);
  EXPECT_TRUE(Vis(*sw));
  int shown = 0;
  for (int p = 1; p <= 7; ++p) shown += Vis(off.One(63, 55 + p, p));
  EXPECT_EQ(shown, 0);
  r[Off::Options175] |= k175RobotSpeed;
  Sheet on(0, r.b);
  for (int p = 1; p <= 7; ++p) EXPECT_TRUE(Vis(on.One(63, 55 + p, p))) << p;
  // The switch is still set here, yet mode 3 hides the speeds: bytes 56 and up then serve the
  // angle block, where byte 57 is the end angle and no longer the speed of P2.
  r[Off::Mode] = 3;
  Sheet angle(0, r.b);
  EXPECT_FALSE(Vis(angle.One(63, 56, 1)));
}

TEST(WeldSheet, DoubleWireRows) {
  Rec r = Part(0);
  r[Off::Options175] |= k175DoubleWire;
  Sheet s(0, r.b);
  for (int p = 1; p <= 7; ++p) EXPECT_TRUE(Vis(s.One(33, 143 + p, p)));
  // The low four bits of a switch cell's caption give the bit number within its byte.
  for (const DispRect* c : s.Find(kBit, 39))
    if ((c->caption & 15) == 0) EXPECT_TRUE(Vis(*c));  // water pump stays
  // Switches that disappear with a second wire, each given as record offset and bit number.
  struct Hidden { int offset, bit; };
  for (Hidden h : {Hidden{39, 5}, Hidden{175, 2}, Hidden{175, 5}, Hidden{123, 2}, Hidden{123, 6}}) {
    for (const DispRect* c : s.Find(kBit, h.offset))
      if ((c->caption & 15) == h.bit) EXPECT_FALSE(Vis(*c)) << h.offset << "/" << h.bit;
  }
  Rec single = Part(0);
  Sheet one(0, single.b);
  EXPECT_FALSE(Vis(one.One(33, 144, 1)));
}

// The angle block and the cells it replaces change places with the mode, so both directions are
// checked on the same record.
TEST(WeldSheet, AngleModeBlock) {
  Rec r = Part(0);
  r[Off::Mode] = 3;
  Sheet s(0, r.b);
  EXPECT_TRUE(Vis(s.Caption(L"Angle parameter")));
  EXPECT_TRUE(Vis(s.One(2, 57, 2)));  // End angle
  EXPECT_FALSE(Vis(s.One(33, 95)));   // Min. sync. w.feed
  for (const DispRect* c : s.Find(kBit, 123))
    if ((c->caption & 15) == 1) EXPECT_FALSE(Vis(*c));  // DP-fast
  r[Off::Mode] = 0;
  Sheet t(0, r.b);
  EXPECT_FALSE(Vis(t.Caption(L"Angle parameter")));
  EXPECT_FALSE(Vis(t.One(2, 57, 2)));
}

// Part sets no marker in byte 39, so the process number alone has to choose between pulse cells
// for 6, balance cells for 7 and neither for 3.
TEST(WeldSheet, TigVariants) {
  struct Case { int process; bool pulse, ac; };
  for (Case c : {Case{3, false, false}, Case{6, true, false}, Case{7, false, true}}) {
    Rec r = Part(c.process);
    Sheet s(c.process, r.b);
    EXPECT_EQ(Vis(s.Caption(L"Pulse parameter")), c.pulse) << c.process;
    EXPECT_EQ(Vis(s.One(2, 80, 1)), c.pulse) << c.process;
    EXPECT_EQ(Vis(s.Caption(L"Balance AC")), c.ac) << c.process;
    EXPECT_EQ(Vis(s.One(1, 152, 1)), c.ac) << c.process;
  }
}

TEST(WeldSheet, PulseCellsOfProcess8FollowThePulseTime) {
  Rec r = Part(8);
  // Pulse times lie at 71 + p, so byte 74 belongs to P3. Its series cell at 143 + 3 = 146 and
  // voltage cell at 23 + 3 = 26 must go, while P2 and the row captions stay because other programs
  // still pulse.
  r[74] = 0;  // P3 without pulse
  Sheet s(8, r.b);
  EXPECT_FALSE(Vis(s.One(1, 146, 3)));  // pulse series
  EXPECT_TRUE(Vis(s.One(1, 145, 2)));
  EXPECT_FALSE(Vis(s.One(16, 26, 3)));
  EXPECT_TRUE(Vis(s.Caption(L"Pulse series")));
  EXPECT_TRUE(Vis(s.Caption(L"Pulse voltage")));
}

// The type code is a character in byte 251. Text fields and network fields are decided separately:
// '4' has the first without the second. The address caption stays even where its value is hidden.
TEST(WeldSheet, DeviceSettingsByTypeCode) {
  struct Case { char type; bool texts, network; };
  for (Case c : {Case{'8', false, false}, Case{'1', false, false}, Case{'7', true, true},
                 Case{'9', true, true}, Case{'y', true, true}, Case{'4', true, false}}) {
    uint8_t block[256] = {};
    block[251] = uint8_t(c.type);
    Sheet s(247, block);
    EXPECT_TRUE(Vis(s.Caption(L"Factory"))) << c.type;
    EXPECT_EQ(Vis(s.One(kText, 45)), c.texts) << c.type;
    EXPECT_EQ(Vis(s.One(kText, 195)), c.texts) << c.type;
    EXPECT_TRUE(Vis(s.Caption(L"MAC-Address"))) << c.type;
    EXPECT_EQ(Vis(s.One(46, 239)), c.network) << c.type;
    EXPECT_EQ(Vis(s.One(1, 245)), c.network) << c.type;
    EXPECT_FALSE(Edit(s.One(46, 239))) << c.type;  // read-only
  }
}

TEST(WeldSheet, MaterialSheetShowsItsValuesDespiteTheFillerBytes) {
  uint8_t rec[256];
  // Bytes after the 32 of the descriptor stay 0xFF. Rules that read them as a part record's level,
  // mode or switches would hide or lock cells wrongly.
  memset(rec, 0xFF, 256);
  MaterialDescriptor d{};
  memcpy(d.name, "SG2     ", 8);
  d.type = 0x10;
  d.flags = 0x23;
  memcpy(rec, &d, 32);
  Sheet s(249, rec);
  EXPECT_TRUE(Vis(s.One(4, 8)));
  EXPECT_TRUE(Edit(s.One(4, 8)));
  EXPECT_TRUE(Vis(s.One(kText, 0)));
  EXPECT_TRUE(Vis(s.One(42, 31)));  // material cell, type not 138
  // Overwrites the type inside the raw block, which makes the same material a normal one and
  // removes its material cell.
  rec[22] = kMaterialNormal;
  Sheet normal(249, rec);
  EXPECT_TRUE(Vis(normal.One(4, 8)));
  EXPECT_FALSE(Vis(normal.One(42, 31)));
}

// Rows whose unit column holds only a blank: the blank cell carries the
// row's group end and no condition, so it shows whatever the record holds.
TEST(WeldSheet, Kind9BlankUnitsCarryTheRowsFrames) {
  const auto& cells = SheetTemplate(9);
  // Finds the cell directly behind a value cell. Stopping one short of the end keeps the returned
  // neighbour inside the list.
  auto after = [&](int kind, int offset, int program) -> const DispRect* {
    for (size_t i = 0; i + 1 < cells.size(); ++i)
      if (cells[i].kind == kind && cells[i].offset == offset && cells[i].Program() == program) return &cells[i + 1];
    return nullptr;
  };
  const uint16_t end1 = 1u << 12, end2 = 1u << 13;
  struct Case {
    const char* row;
    int kind, offset, program;
    // Group ends expected on the value and on the blank behind it. The crater value closes level 2
    // and its blank level 1, giving frame 0x100F; the cycles value closes nothing and its blank
    // closes level 2, giving 0x200F.
    uint16_t valueEnds, unitEnds;
  } cases[] = {{"End crater (P7)", 1, 71, 0, end2, end1}, {"SCD cycles", 70, 30, 7, 0, end2}};
  for (const Case& c : cases) {
    const DispRect* unit = after(c.kind, c.offset, c.program);
    ASSERT_NE(unit, nullptr) << c.row;
    EXPECT_EQ(unit->kind, kCaption) << c.row;
    EXPECT_EQ(unit->format, 0u) << c.row;
    EXPECT_EQ(unit->style, Sty::Relative) << c.row;
    EXPECT_EQ(unit->conditions, 0u) << c.row;
    EXPECT_EQ(unit->frame, 0x000F | c.unitEnds) << c.row;
    EXPECT_EQ(unit->frame & (end1 | end2), c.unitEnds) << c.row;
    const DispRect* value = unit - 1;
    EXPECT_EQ(value->frame & (end1 | end2), c.valueEnds) << c.row;
  }
  // Shown even at operator level 0, where the row's values are hidden.
  Rec r = Part(9);
  r[Off::Level] = 0;
  Sheet s(9, r.b);
  const DispRect& crater = s.One(1, 71);
  EXPECT_FALSE(Vis(crater));
  // One returns a reference into the sheet's cell list, so the next address is the next cell in
  // the row, here the blank.
  EXPECT_TRUE(Vis(*(&crater + 1)));
  const auto& k0 = SheetTemplate(0);
  for (size_t i = 1; i < k0.size(); ++i)
    if (k0[i - 1].kind == 1 && k0[i - 1].offset == 71) EXPECT_NE(k0[i].caption, 292) << "kind 0 keeps its row";
}

// The material sheet's diameter unit goes with a diameter code.
TEST(WeldSheet, MaterialDiameterUnitNeedsADiameter) {
  uint8_t rec[256];
  memset(rec, 0xFF, 256);
  MaterialDescriptor d{};
  memcpy(d.name, "SG2     ", 8);
  d.type = 0x10;
  memcpy(rec, &d, 32);
  // A sheet copies its template in order, so an index found here is valid in each sheet built
  // below.
  const auto& cells = SheetTemplate(249);
  size_t at = 0;
  while (at < cells.size() && !(cells[at].kind == 42 && cells[at].offset == 31)) ++at;
  ASSERT_LT(at + 1, cells.size());
  ASSERT_EQ(cells[at + 1].caption, CaptionNumber(L"mm"));
  // 0xF0 is not zero but its low half is, and it has to count as no diameter just like 0x00.
  for (auto [code, shown] : {std::pair{0x03, true}, std::pair{0x00, false}, std::pair{0xF0, false}}) {
    rec[31] = uint8_t(code);
    Sheet s(249, rec);
    EXPECT_TRUE(Vis(s.cells[at])) << code;  // the diameter cell itself stays
    EXPECT_EQ(Vis(s.cells[at + 1]), shown) << code;
  }
  // The loop left 0xF0 behind. A valid code is restored so that the normal type alone explains the
  // missing unit.
  rec[31] = 0x03;
  rec[22] = kMaterialNormal;  // no material cell on a normal material
  Sheet normal(249, rec);
  EXPECT_FALSE(Vis(normal.cells[at + 1]));
}

// Cells of kinds 40 and 44 both edit byte 88, the P1 correction. Just one may accept input at a
// time: kind 40 with a normal material, kind 44 once the automatic base current applies.
TEST(WeldSheet, EditableExceptions) {
  Rec r = Part(0);
  Sheet s(0, r.b);
  EXPECT_TRUE(Edit(s.One(17, 255, 1)));
  EXPECT_TRUE(Edit(s.One(40, 88, 1)));
  EXPECT_FALSE(Vis(s.One(44, 88, 1)));  // material rows need a qualified type
  r[Off::Options175] |= k175AutoChar;
  r[159] = 0x10;  // automatic base current of process 0
  Sheet a(0, r.b);
  EXPECT_FALSE(Edit(a.One(17, 255, 1)));
  EXPECT_FALSE(Edit(a.One(40, 88, 1)));
  EXPECT_TRUE(Edit(a.One(44, 88, 1)));
  // Read-only overrides each exception, including the cells that were editable a moment ago.
  Sheet ro(0, r.b, true);
  for (const DispRect& c : ro.cells) EXPECT_FALSE(Edit(c));
  Rec dp = Part(1);
  // With double pulse the P1 cell of kind 20 takes over editing at offset 254 from the one of kind
  // 16.
  dp[Off::Options123] = k123DoublePulse;
  Sheet d(1, dp.b);
  EXPECT_TRUE(Edit(d.One(20, 254, 1)));
  EXPECT_FALSE(Edit(d.One(16, 254, 1)));
}

TEST(WeldSheet, ChangeMarksAgainstSnapshotAndReference) {
  Rec r = Part(0), snap = Part(0), ref = Part(0);
  // Byte 120 is 30 against 25 in the snapshot and 30 in the reference, so just the first mark is
  // due. Byte 121 is 0 in record and snapshot but 9 in the reference, so just the second is.
  r[120] = 30;
  snap[120] = 25;
  ref[120] = 30;
  ref[121] = 9;
  std::vector<DispRect> cells = SheetTemplate(0);
  SheetContext ctx;
  ctx.kind = 0;
  ctx.record = r.b;
  ctx.snapshot = snap.b;
  ctx.reference = ref.b;
  UpdateCellStates(cells, ctx);
  for (const DispRect& c : cells) {
    if (c.kind == 6 && c.offset == 120) {
      EXPECT_TRUE(c.state & State::ChangedSinceSnapshot);
      EXPECT_FALSE(c.state & State::ChangedAgainstReference);
    }
    if (c.kind == 6 && c.offset == 121) {
      EXPECT_FALSE(c.state & State::ChangedSinceSnapshot);
      EXPECT_TRUE(c.state & State::ChangedAgainstReference);
    }
  }
}

// The five switch cells stand for P3 to P7. A program's switch shows once the one before it is
// present and is greyed while the one after it is, so programs are added and removed at the end of
// the chain.
TEST(WeldSheet, BitChainOfThePresentPrograms) {
  Rec r = Part(0);
  r[Off::Programs] = 0x07;  // P1-P3
  Sheet s(0, r.b);
  auto bits = s.Find(kBit, 167);
  ASSERT_EQ(bits.size(), 5u);
  EXPECT_TRUE(Vis(*bits[0]) && !Grey(*bits[0]));  // P3 set, P4 clear
  EXPECT_TRUE(Vis(*bits[1]) && !Grey(*bits[1]));  // P4 may be switched on
  EXPECT_FALSE(Vis(*bits[2]));                    // P5 needs P4
  Sheet reduced(0, r.b, false, true);
  auto rb = reduced.Find(kBit, 167);
  EXPECT_FALSE(Vis(*rb[2]));
  // P4 is now present, which would normally offer P5, so the reduced set alone keeps it hidden.
  r[Off::Programs] = 0x0F;
  Sheet red2(0, r.b, false, true);
  EXPECT_FALSE(Vis(*red2.Find(kBit, 167)[2]));  // bit 4 and up with the reduced set
  r[Off::Programs] = 0x1F;  // P1-P5: P4 cannot be switched off while P5 is on
  Sheet full(0, r.b);
  EXPECT_TRUE(Grey(*full.Find(kBit, 167)[1]));
  EXPECT_FALSE(Grey(*full.Find(kBit, 167)[2]));
}
