/*
 * Drives a weld data sheet the way its cell editor does: find a cell, let GetEditInfo fill an
 * EditDescriptor, change the value, selection or text in it and hand it to ApplyEdit. The tests
 * then look at the raw bytes of the record, at undo and at what the fake host was told. Weld
 * settings and the material table are set outside the sheet, so a test that replaces them puts
 * nullptr back at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/welddata/FakeHost.h"
#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/compute/Compute.h"
#include "welddata/compute/Materials.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"

namespace {

int ItemIndex(const EditDescriptor& d, const wchar_t* text) {
  for (size_t i = 0; i < d.items.size(); ++i)
    if (d.items[i] == text) return int(i);
  return -1;
}

// A sheet loaded with a plausible part for one process. The host is declared before the sheet that
// gets its address, so it is destroyed after it. Undo is attached once the data is loaded, and a
// fresh sheet therefore has nothing to undo.
struct Sheet {
  FakeHost host;
  Rec r;
  SchweissDaten s{&host};
  explicit Sheet(int process, int level = 1) : r(PlausiblePart(process)) {
    r[Off::Level] = uint8_t(level);
    s.SetData(r.b);
    s.AttachUndo();
  }
  // A missing cell is reported here but does not stop the test: gtest's ASSERT macros need a
  // function returning void, so the caller gets the negative index.
  int Cell(int kind, int offset, int program = -1) {
    int i = FindCell(s, kind, offset, program);
    EXPECT_GE(i, 0) << "kind " << kind << " offset " << offset;
    return i;
  }
  const uint8_t* Rec() const { return s.Record(); }
};

}  // namespace

TEST(WeldEdit, SpinDescriptorsByFieldKind) {
  Sheet t(0);
  EditDescriptor d;
  // The origin is what the lowest stored value displays, and each stored unit above it adds one
  // step. In the row for kind 8, 76 shows -9.8, 125 shows -9.8 + 49 * 0.2 = 0, and the highest
  // value, 76 + 98 = 174, shows 9.8.
  struct Case {
    int kind, offset;
    double origin, step;
    int lowest, range, decimals;
    uint32_t flags;
  } cases[] = {
      {6, 120, 0.02, 0.02, 1, 249, 2, EditFlags::Default | EditFlags::Fraction},
      {8, 24, -9.8, 0.2, 76, 98, 1, EditFlags::Default | EditFlags::Fraction | EditFlags::Negative},
      {3, 13, 20, 4, 5, 186, 0, EditFlags::Default},
      {33, 23, 1.0, 0.1, 10, 190, 1, EditFlags::Default | EditFlags::Fraction},
      {34, 79, 5.0, 0.2, 25, 225, 1, EditFlags::Default | EditFlags::Fraction},
      {44, 88, -98, 2, 76, 98, 0, EditFlags::Default | EditFlags::Negative},
  };
  t.s.MutableRecord()[159] = 0x10;  // the correction row needs the automatic bit
  // Bytes written through MutableRecord do not pass through ApplyEdit, so UpdateStates is called
  // by hand before the cells are looked up.
  t.s.UpdateStates();
  for (const Case& c : cases) {
    int i = t.Cell(c.kind, c.offset, c.kind == 44 ? 1 : -1);
    ASSERT_TRUE(t.s.GetEditInfo(i, d, false)) << c.kind;
    EXPECT_EQ(d.type, kEditSpin);
    EXPECT_NEAR(d.origin, c.origin, 1e-9) << c.kind;
    EXPECT_NEAR(d.step, c.step, 1e-9) << c.kind;
    EXPECT_EQ(d.lowest, c.lowest) << c.kind;
    EXPECT_EQ(d.range, c.range) << c.kind;
    EXPECT_EQ(d.decimals, c.decimals) << c.kind;
    EXPECT_EQ(d.valueFlags, c.flags) << c.kind;
    EXPECT_EQ(d.value, t.Rec()[c.offset]) << c.kind;
  }
  // English units: wire speed in inch/min, gas flow in cfh.
  DefaultWeldSettings english;
  english.metric = false;
  SetWeldSettings(&english);
  t.s.ReloadSettings();  // as the settings-change message makes the sheet do
  ASSERT_TRUE(t.s.GetEditInfo(t.Cell(33, 23), d, false));
  // A stored unit is 0.1 m/min, about 3.94 inch/min, and counts as an even 4 here. The lowest
  // value, 10, therefore shows 40 and not 39.4.
  EXPECT_EQ(d.origin, 40);
  EXPECT_EQ(d.step, 4);
  ASSERT_TRUE(t.s.GetEditInfo(t.Cell(34, 79), d, false));
  EXPECT_NEAR(d.origin, LitresToCfh(25), 1e-9);
  EXPECT_NEAR(d.step, LitresToCfh(1), 1e-9);
  // The stored 25 is the same flow as the 5.0 of the metric row: 5 litres a minute are about 10.6
  // cubic feet an hour.
  EXPECT_EQ(d.DisplayText(25), L"10.6");
  // Other tests expect the default units, so the settings are put back before the local object
  // goes away.
  SetWeldSettings(nullptr);
  // The centred kinds.
  ASSERT_TRUE(t.s.GetEditInfo(t.Cell(10, 64), d, false));
  EXPECT_EQ(d.windowStyle, 0x54000081u);
  ASSERT_TRUE(t.s.GetEditInfo(t.Cell(6, 120), d, false));
  EXPECT_EQ(d.windowStyle, 0x54000082u);
}

// A typed value half-way between two steps rounds away from the origin with
// any floating-point unit (the 32-bit program's x87 computes 0.51 / 0.02 in
// extended precision, just below 25.5).
TEST(WeldEdit, HalfWayValuesRoundTheSameEverywhere) {
  struct Case {
    double origin, step, display;
    int32_t decimals, lowest, expected;
  } cases[] = {
      {0, 0.02, 0.51, 2, 0, 26},   {0, 0.02, 0.49, 2, 0, 25}, {0, 0.02, 0.50, 2, 0, 25},
      {-2.5, 0.1, -2.35, 2, 0, 2}, {0, 0.1, 0.25, 2, 0, 3},   {1.5, 0.5, 1.75, 2, 10, 11},
      {0, 0.02, 0.515, 2, 0, 26},  // more digits than shown: the plain quotient
  };
  // The expected value is the rounded number of steps from the origin, plus the lowest value. For
  // 1.75 with origin 1.5 and step 0.5 that is half a step, rounded to 1, plus 10, which makes 11.
  // For -2.35 from -2.5 it is 1.5 steps, rounded to 2: the direction is away from the origin, not
  // away from zero.
  for (const Case& c : cases) {
    EditDescriptor d;
    d.origin = c.origin;
    d.step = c.step;
    d.decimals = c.decimals;
    d.lowest = c.lowest;
    // Wide enough that the limit to the range does not touch any of the cases.
    d.range = 1000;
    EXPECT_EQ(d.FromDisplay(c.display), c.expected) << c.display << " at step " << c.step;
  }
}

TEST(WeldEdit, NumbersGoBackThroughTheDescriptor) {
  Sheet t(0);
  EditDescriptor d;
  int preflow = t.Cell(6, 120);
  ASSERT_TRUE(t.s.GetEditInfo(preflow, d, false));
  // 0.52 lies 0.50 above the origin of 0.02, which is 25 steps of 0.02; with the lowest value 1
  // that makes 26.
  d.value = d.FromDisplay(0.52);  // typed into the spin edit
  EXPECT_EQ(d.value, 26);
  ASSERT_TRUE(t.s.ApplyEdit(preflow, d, true));
  EXPECT_EQ(t.Rec()[120], 26);
  EXPECT_TRUE(t.s.CanUndo());
  EXPECT_EQ(d.FromDisplay(99.0), 250);  // limited to the range
  // An empty field yields no value: refused, nothing stored.
  ASSERT_TRUE(t.s.GetEditInfo(preflow, d, false));
  d.value = kNoEditValue;
  EXPECT_FALSE(t.s.ApplyEdit(preflow, d, true));
  EXPECT_EQ(t.Rec()[120], 26);
  // Outside the range: refused.
  d.value = 251;
  // FromDisplay limits a value to the range, but ApplyEdit refuses one outside it. The highest
  // value is 1 + 249 = 250, so 251 is one too many and 0 is one too few.
  EXPECT_FALSE(t.s.ApplyEdit(preflow, d, true));
  d.value = 0;
  EXPECT_FALSE(t.s.ApplyEdit(preflow, d, true));
  EXPECT_EQ(t.Rec()[120], 26);
  // A 16-bit laser power: the empty field must not become 0xFFFF either.
  t.s.MutableRecord()[Off::Options123] |= k123Laser;
  t.s.UpdateStates();
  int laser = t.Cell(43, 252);
  ASSERT_TRUE(t.s.GetEditInfo(laser, d, false));
  d.value = kNoEditValue;
  EXPECT_FALSE(t.s.ApplyEdit(laser, d, true));
  d.value = 1200;
  EXPECT_TRUE(t.s.ApplyEdit(laser, d, true));
  EXPECT_EQ(ReadU16(t.Rec() + 252), 1200);
}

TEST(WeldEdit, ComputedValuesStoreTheirCorrection) {
  EditDescriptor d;
  {
    // Pulse current P2 of own material: the stored value itself.
    Sheet zero(0);
    int pc = zero.Cell(62, 81, 2);
    ASSERT_TRUE(zero.s.GetEditInfo(pc, d, false));
    EXPECT_EQ(d.lowest, 10);
    EXPECT_EQ(d.range, 240);
    d.value = 100;
    ASSERT_TRUE(zero.s.ApplyEdit(pc, d, true));
    EXPECT_EQ(zero.Rec()[81], 100);
    // ApplyEdit must also leave the number in the descriptor alone when it could be stored as
    // entered.
    EXPECT_EQ(d.value, 100);
  }
  Sheet t(4);
  // The highest pulse frequency walks the correction down until the base
  // time is its shortest; a frequency beyond the range is refused.
  int freq = t.Cell(49, 169, 2);
  ASSERT_TRUE(t.s.GetEditInfo(freq, d, false));
  // The frequency is 10000 divided by the sum of base and pulse time. With the shortest base time
  // of 10 and a pulse time of 50 the integer division gives 166.
  EXPECT_EQ(d.lowest + d.range, 10000 / (10 + 50));
  d.value = d.lowest + d.range;
  ASSERT_TRUE(t.s.ApplyEdit(freq, d, true));
  EXPECT_EQ(t.Rec()[169], 10);
  EXPECT_EQ(CalcBaseTime(2, t.Rec()), 10);
  d.value = d.lowest + d.range + 1;
  EXPECT_FALSE(t.s.ApplyEdit(freq, d, true));
  // And the lowest frequency walks it up until the base time is reached.
  ASSERT_TRUE(t.s.GetEditInfo(freq, d, false));
  d.value = d.lowest;
  ASSERT_TRUE(t.s.ApplyEdit(freq, d, true));
  // The base time that the lowest frequency asks for is its period less the pulse time, held to 0
  // to 250. The check accepts a longer base time, since the correction moves in whole units and
  // need not hit the wanted time exactly.
  int wanted = std::clamp(10000 / d.lowest - CalcPulseTime(2, t.Rec()), 0, 250);
  EXPECT_GE(CalcBaseTime(2, t.Rec()), std::min(wanted, 250));
}

TEST(WeldEdit, SnappedBalanceTellsTheEditor) {
  Sheet t(7);
  EditDescriptor d;
  int balance = t.Cell(29, 144, 1);
  struct Case {
    int before, entered, stored;
  } cases[] = {{0, 20, 50}, {125, 20, 0}, {250, 210, 200}, {125, 210, 250}, {125, 100, 100}};
  for (const Case& c : cases) {
    t.s.MutableRecord()[144] = uint8_t(c.before);
    t.s.UpdateStates();
    // The host is shared by all the cases, so texts from the previous one would spoil the count
    // below.
    t.host.editorTexts.clear();
    ASSERT_TRUE(t.s.GetEditInfo(balance, d, false));
    d.value = c.entered;
    ASSERT_TRUE(t.s.ApplyEdit(balance, d, true));
    EXPECT_EQ(t.Rec()[144], c.stored) << c.entered;
    if (c.stored != c.entered) {
      ASSERT_EQ(t.host.editorTexts.size(), 1u);
      char text[16];
      // The editor is sent the displayed number and not the stored one: a stored 50 shows as 20.0,
      // and 250 as 100.0.
      snprintf(text, sizeof text, "%.1f", 2.0 * c.stored / 5.0);
      EXPECT_EQ(t.host.editorTexts[0], std::wstring(text, text + strlen(text)));
    } else {
      EXPECT_TRUE(t.host.editorTexts.empty());
    }
  }
}

TEST(WeldEdit, OperatorLevelAndTheServicePassword) {
  Sheet t(0, 0);
  EditDescriptor d;
  int user = t.Cell(11, Off::Level);
  ASSERT_TRUE(t.s.GetEditInfo(user, d, false));
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[1], L"Expert");
  d.selected = 1;
  EXPECT_TRUE(t.s.ApplyEdit(user, d, true));  // no password for "Expert"
  EXPECT_EQ(t.Rec()[Off::Level], 1);
  EXPECT_EQ(t.host.prompts, 0);

  t.host.password = L"qj";
  d.selected = 2;
  // The password entered differs from the right one only in case, and that is enough for a refusal
  // with a message.
  EXPECT_FALSE(t.s.ApplyEdit(user, d, true));
  EXPECT_EQ(t.Rec()[Off::Level], 1);
  ASSERT_EQ(t.host.messages.size(), 1u);
  EXPECT_EQ(t.host.messages[0], 61648u);

  t.host.cancelPassword = true;
  EXPECT_FALSE(t.s.ApplyEdit(user, d, true));
  EXPECT_EQ(t.host.messages.size(), 1u);  // a cancelled prompt says nothing

  // Counted beforehand because a change of level that is not interactive is refused without a
  // prompt or a message, yet still lays the sheet out once more.
  int relayouts = t.host.relayouts;
  EXPECT_FALSE(t.s.ApplyEdit(user, d, false));  // not interactive
  EXPECT_EQ(t.Rec()[Off::Level], 1);
  EXPECT_EQ(t.host.relayouts, relayouts + 1);

  t.host.cancelPassword = false;
  t.host.password = L"QJ";
  // The return value does not tell whether the level was granted; the record has to be read for
  // that.
  EXPECT_FALSE(t.s.ApplyEdit(user, d, true));  // false even when granted
  EXPECT_EQ(t.Rec()[Off::Level], 2);

  // A changed password setting is the one asked for.
  DefaultWeldSettings settings;
  settings.SetServicePassword(L"XY");
  SetWeldSettings(&settings);
  Sheet u(0, 1);
  // The password that was right for the first sheet is now refused, which shows that the changed
  // setting replaces it and is not accepted beside it.
  u.host.password = L"QJ";
  int user2 = u.Cell(11, Off::Level);
  ASSERT_TRUE(u.s.GetEditInfo(user2, d, false));
  d.selected = 2;
  EXPECT_FALSE(u.s.ApplyEdit(user2, d, true));
  EXPECT_EQ(u.Rec()[Off::Level], 1);
  u.host.password = L"XY";
  EXPECT_FALSE(u.s.ApplyEdit(user2, d, true));
  EXPECT_EQ(u.Rec()[Off::Level], 2);
  SetWeldSettings(nullptr);
}

TEST(WeldEdit, ListsFollowTheRecord) {
  Sheet t(0);
  EditDescriptor d;
  // Next program of P3: without "Start", without P3 itself.
  t.s.MutableRecord()[Off::Programs] = 0x1F;  // P6 and P7 absent
  t.s.UpdateStates();
  int next3 = t.Cell(13, 42, 3);
  ASSERT_TRUE(t.s.GetEditInfo(next3, d, false));
  std::vector<std::wstring> expected = {L"Extern", L"P2", L"P4", L"P5", L"End"};
  EXPECT_EQ(d.items, expected);
  d.selected = ItemIndex(d, L"P4");
  ASSERT_TRUE(t.s.ApplyEdit(next3, d, true));
  // The record holds the program number, not the place in the list: P4 is at index 2 but is stored
  // as 4.
  EXPECT_EQ(t.Rec()[42], 4);
  // Mode of process 9: no "CV" and no "Angle".
  Sheet nine(9);
  int mode = nine.Cell(12, Off::Mode);
  ASSERT_TRUE(nine.s.GetEditInfo(mode, d, false));
  expected = {L"Timer", L"Extern"};
  EXPECT_EQ(d.items, expected);
  d.selected = 1;
  ASSERT_TRUE(nine.s.ApplyEdit(mode, d, true));
  // Here too index and stored value differ: with entries left out of the list, "Extern" is at
  // index 1 and is stored as 2.
  EXPECT_EQ(nine.Rec()[Off::Mode], 2);
  // A list index past the end is refused.
  d.selected = 2;
  EXPECT_FALSE(nine.s.ApplyEdit(mode, d, true));
  // Diameter: the six diameters, the current one selected.
  int dia = t.Cell(19, Off::Diameter);
  ASSERT_TRUE(t.s.GetEditInfo(dia, d, false));
  ASSERT_EQ(d.items.size(), 6u);
  EXPECT_EQ(d.items[d.selected], L"1.0");
  d.selected = 0;
  ASSERT_TRUE(t.s.ApplyEdit(dia, d, true));
  EXPECT_EQ(t.Rec()[Off::Diameter], 8);  // 0.8 mm stays 0.8 mm
}

TEST(WeldEdit, GasListFromTheHost) {
  Sheet t(0);
  GasEntry argon{}, co2{};
  // Gas names fill exactly 8 bytes, padded with blanks and without a terminating zero, hence
  // memcpy. The list shows them trimmed, while the record gets the padded form back.
  memcpy(argon.name, "99.999Ar", 8);
  argon.code = 0;
  memcpy(co2.name, "CO2     ", 8);
  co2.code = 16;
  t.host.gases = {argon, co2};
  EditDescriptor d;
  int gas = t.Cell(24, 128);
  ASSERT_TRUE(t.s.GetEditInfo(gas, d, false));
  EXPECT_EQ(t.host.gasRequests, 1);
  std::vector<std::wstring> expected = {L"99.999Ar", L"CO2", L"Ar+CO2"};  // own gas added
  EXPECT_EQ(d.items, expected);
  // The gas of the record is not among the host's two, so it is added behind them at index 2 and
  // starts out selected.
  EXPECT_EQ(d.selected, 2);
  d.selected = 1;
  ASSERT_TRUE(t.s.ApplyEdit(gas, d, true));
  EXPECT_EQ(t.Rec()[Off::Gas], 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Rec()) + 128, 8), "CO2     ");
}

TEST(WeldEdit, TogglesSwitchWithoutAnEditor) {
  Sheet t(0);
  EditDescriptor d;
  int lift = -1;
  // Several bit cells can share one byte of the record, so kind and offset do not single one out.
  // The low four bits of the caption tell them apart.
  for (size_t i = 0; i < t.s.Cells().size(); ++i) {
    const DispRect& c = t.s.Cells()[i];
    if (c.kind == kBit && c.offset == 175 && (c.caption & 15) == 2) lift = int(i);
  }
  ASSERT_GE(lift, 0);
  // With the last argument true, GetEditInfo switches the bit itself. It returns false because no
  // editor has to open, not because something failed.
  EXPECT_FALSE(t.s.GetEditInfo(lift, d, true));
  EXPECT_TRUE(t.Rec()[Off::Options175] & k175LiftArc);
  // Switching lift arc on also writes its start values into bytes 7 and 13, so one click changes
  // several bytes.
  EXPECT_EQ(t.Rec()[7], 70);
  EXPECT_EQ(t.Rec()[13], 5);
  EXPECT_TRUE(t.s.CanUndo());
  EXPECT_FALSE(t.s.GetEditInfo(lift, d, true));
  EXPECT_FALSE(t.Rec()[Off::Options175] & k175LiftArc);
  // Takes back the second click alone, which leaves lift arc on as it was after the first.
  ASSERT_TRUE(t.s.Undo());
  EXPECT_TRUE(t.Rec()[Off::Options175] & k175LiftArc);
  // The operator level has three choices: it opens a list.
  EXPECT_TRUE(t.s.GetEditInfo(t.Cell(11, Off::Level), d, true));
  EXPECT_EQ(d.type, kEditList);
  // Laser on clears the laser powers and sets the core/ring ratios.
  int laser = -1;
  for (size_t i = 0; i < t.s.Cells().size(); ++i) {
    const DispRect& c = t.s.Cells()[i];
    if (c.kind == kBit && c.offset == 123 && (c.caption & 15) == 6) laser = int(i);
  }
  ASSERT_GE(laser, 0);
  // A value other than zero, so that the check below can see it being cleared.
  t.s.MutableRecord()[240] = 9;
  EXPECT_FALSE(t.s.GetEditInfo(laser, d, true));
  EXPECT_TRUE(t.Rec()[Off::Options123] & k123Laser);
  EXPECT_EQ(t.Rec()[240], 0);
  EXPECT_EQ(t.Rec()[48], 10);
}

TEST(WeldEdit, TextsAndTheName) {
  Sheet t(0);
  EditDescriptor d;
  int name = t.Cell(kText, 176);
  ASSERT_TRUE(t.s.GetEditInfo(name, d, false));
  EXPECT_EQ(d.type, kEditText);
  EXPECT_EQ(d.maxLength, 20);
  EXPECT_EQ(d.text, "Part one");
  // An unchanged text counts as applied, but the host is not asked about the name and no undo step
  // is made.
  EXPECT_TRUE(t.s.ApplyEdit(name, d, true));  // the same text: no change
  EXPECT_FALSE(t.s.CanUndo());
  EXPECT_TRUE(t.host.checks.empty());
  t.host.acceptNames = false;
  d.text = "Refused";
  EXPECT_FALSE(t.s.ApplyEdit(name, d, true));
  EXPECT_EQ(t.r.Str(176, 8), "Part one");
  t.host.acceptNames = true;
  d.text = "New name  ";
  EXPECT_TRUE(t.s.ApplyEdit(name, d, true));
  // The record pads the name with blanks to its 20 bytes, while the host is told the name without
  // the trailing ones.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Rec()) + 176, 20), "New name            ");
  ASSERT_EQ(t.host.renames.size(), 1u);
  EXPECT_EQ(t.host.renames[0], L"New name");
  EXPECT_TRUE(t.s.CanUndo());
  d.text = std::string(30, 'x');  // cut to the field
  EXPECT_TRUE(t.s.ApplyEdit(name, d, true));
  // The field covers bytes 176 to 195, so byte 196 is the first that a text of 30 characters would
  // overwrite if it were not cut.
  EXPECT_EQ(t.Rec()[196], t.r[196]);
}

TEST(WeldEdit, WireLengthSetsTheProgramStart) {
  Sheet t(9);
  EditDescriptor d;
  int wire = t.Cell(94, 169, 2);
  ASSERT_TRUE(t.s.GetEditInfo(wire, d, false));
  EXPECT_NEAR(d.origin, 1.14, 1e-9);
  EXPECT_EQ(d.range, 236);
  // The editor counts in hundredths of a millimetre from 1.14, so 100 means 1.14 + 1.00. The
  // lengths the record can hold lie further apart, and the edit takes the first one not below the
  // wish.
  d.value = 100;  // 2.14 mm
  ASSERT_TRUE(t.s.ApplyEdit(wire, d, true));
  EXPECT_TRUE(ProgramStartValid(t.Rec(), 2));
  EXPECT_GE(WireLength(t.Rec()[169]), 2.14);
  EXPECT_LT(WireLength(t.Rec()[169] - 1), 2.14);
  EXPECT_EQ(t.s.GetCellText(wire), L"2.17");  // the first length that reaches it
}

TEST(WeldEdit, NextEditCellWrapsAround) {
  Sheet t(0);
  // Starting from -1, before any cell, a step forward finds the first editable cell and a step
  // backward the last.
  int first = t.s.NextEditCell(-1, 1), last = t.s.NextEditCell(-1, -1);
  ASSERT_GE(first, 0);
  ASSERT_GT(last, first);
  EXPECT_EQ(t.s.NextEditCell(first, -1), last);  // Shift+Tab from the first
  EXPECT_EQ(t.s.NextEditCell(last, 1), first);   // Tab from the last
  EXPECT_EQ(t.s.NextEditCell(first, 0), first);
  // Direction 0 does not move: it returns the cell itself if it can be edited, and -1 otherwise.
  EXPECT_EQ(t.s.NextEditCell(0, 0), first == 0 ? 0 : -1);
  int next = t.s.NextEditCell(first, 1);
  EXPECT_GT(next, first);
  EXPECT_TRUE(t.s.Cells()[next].state & State::Editable);
  // A sheet without data has no cell to find, so the search must end with -1 and not go round for
  // ever.
  SchweissDaten empty;
  EXPECT_EQ(empty.NextEditCell(0, 1), -1);
}

// Random edits through the descriptors, then every step undone and redone:
// the record must come back byte for byte at each step.
TEST(WeldEdit, LongRandomEditSequencesUndoAndRedoByteForByte) {
  for (int process : {0, 1, 3, 4, 5, 7, 8, 9, 10}) {
    // A fixed seed for each process makes a failing sequence repeat exactly on the next run.
    std::mt19937 random(1234 + process);
    FakeHost host;
    Rec r = PlausiblePart(process);
    r[Off::Level] = 2;
    SchweissDaten s(&host);
    s.SetData(r.b);
    s.AttachUndo();
    std::vector<std::array<uint8_t, 256>> states;
    auto now = [&] {
      std::array<uint8_t, 256> a;
      memcpy(a.data(), s.Record(), 256);
      return a;
    };
    states.push_back(now());
    for (int step = 0; step < 300; ++step) {
      // Starts at a random cell and moves on to the next editable one, so most draws lead to an
      // edit.
      int cell = s.NextEditCell(int(random() % s.Cells().size()), 1);
      if (cell < 0) break;
      EditDescriptor d;
      bool toggle = random() % 4 == 0;
      if (!s.GetEditInfo(cell, d, toggle)) {
        // A state is kept only when the record has changed, since a step that changes nothing must
        // not leave an undo step either. The walk back relies on this one-to-one match.
        if (toggle && now() != states.back()) states.push_back(now());
        continue;
      }
      // Both ends of the range can be drawn: the remainder runs from 0 to the range itself.
      if (d.type == kEditSpin) d.value = d.lowest + int(random() % uint32_t(d.range + 1));
      else if (d.type == kEditList) d.selected = int(random() % d.items.size());
      else d.text = "T" + std::to_string(step);
      // The result is ignored on purpose, as a refused edit is a valid step that leaves the record
      // alone. Not being interactive, the call brings up no password prompt.
      s.ApplyEdit(cell, d, false);
      // Every change leaves a plausible record: normalizing it again
      // changes nothing.
      auto again = now();
      SchweissDaten::NormalizeRecord(again.data());
      ASSERT_EQ(again, now()) << process << " after editing cell " << cell << " kind " << s.Cells()[cell].kind;
      if (now() != states.back()) states.push_back(now());
    }
    // Guards against a run in which nearly every edit was refused and the undo loop would prove
    // nothing.
    ASSERT_GT(states.size(), 50u) << process;
    for (size_t i = states.size() - 1; i > 0; --i) {
      ASSERT_TRUE(s.Undo()) << process << " step " << i;
      ASSERT_EQ(now(), states[i - 1]) << process << " step " << i;
    }
    // Together with the loop above this shows that there were exactly as many undo steps as
    // recorded changes.
    EXPECT_FALSE(s.CanUndo());
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_TRUE(s.Redo()) << process;
      ASSERT_EQ(now(), states[i]) << process << " step " << i;
    }
    EXPECT_FALSE(s.CanRedo());
  }
}

TEST(WeldEdit, LiftArcTakesTheStartValuesOfEitherTableCurveMode) {
  // A table whose first material (curve mode 1) has lift-arc start values
  // of its own.
  std::vector<uint8_t> table(BuiltinMaterialTable(), BuiltinMaterialTable() + 1 + 12 * kMaterialEntrySize);
  // The first entry begins after one leading byte of the table. Its bytes 28 and 29 get values
  // unlike the 70 and 5 of the other lift-arc test, so the checks can tell that they come from
  // this table.
  uint8_t* entry = table.data() + 1;
  ASSERT_EQ(entry[0], 1);
  entry[28] = 66;
  entry[29] = 7;
  SetMaterialTable(table.data());
  Sheet t(1);
  ASSERT_TRUE(t.s.SetMaterialEntry(entry));
  ASSERT_EQ(t.Rec()[159], 1);
  int lift = -1;
  for (size_t i = 0; i < t.s.Cells().size(); ++i) {
    const DispRect& c = t.s.Cells()[i];
    if (c.kind == kBit && c.offset == 175 && (c.caption & 15) == 2) lift = int(i);
  }
  ASSERT_GE(lift, 0);
  EditDescriptor d;
  EXPECT_FALSE(t.s.GetEditInfo(lift, d, true));
  ASSERT_TRUE(t.Rec()[Off::Options175] & k175LiftArc);
  EXPECT_EQ(t.Rec()[7], 66);
  EXPECT_EQ(t.Rec()[13], 7);
  EXPECT_FALSE(t.s.GetEditInfo(lift, d, true));
  // Switching lift arc off brings back the ordinary start values, which the entry keeps in bytes
  // 14 and 15.
  EXPECT_EQ(t.Rec()[7], entry[14]);
  EXPECT_EQ(t.Rec()[13], entry[15]);
  SetMaterialTable(nullptr);
}

TEST(WeldEdit, WireLengthInThousandthsOfAnInch) {
  DefaultWeldSettings english;
  english.metric = false;
  // Set before the sheet is built, so unlike in the spin test no ReloadSettings is needed.
  SetWeldSettings(&english);
  Sheet t(9);
  EditDescriptor d;
  int wire = t.Cell(94, 169, 2);
  ASSERT_TRUE(t.s.GetEditInfo(wire, d, false));
  EXPECT_NEAR(d.origin, 1.14 * 1000 / 25.4, 1e-9);
  EXPECT_NEAR(d.step, 0.1, 1e-12);
  EXPECT_EQ(d.decimals, 1);
  d.value = d.FromDisplay(85.0);  // 2.159 mm
  ASSERT_TRUE(t.s.ApplyEdit(wire, d, true));
  EXPECT_EQ(t.Rec()[169], 18);  // 2.17 mm, the first length that reaches it
  // The cell shows the length that was stored and not the 85.0 that was typed: 2.17 mm / 0.0254 is
  // about 85.4.
  EXPECT_EQ(t.s.GetCellText(wire), L"85.4");
  SetWeldSettings(nullptr);
}
