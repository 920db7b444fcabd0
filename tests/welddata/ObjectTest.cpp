#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/welddata/FakeHost.h"
#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/compute/Materials.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/record/RecordOps.h"

namespace {

MaterialDescriptor Descriptor(const char* name, uint8_t type, uint8_t flags) {
  MaterialDescriptor d{};
  memset(d.name, ' ', 8);
  memcpy(d.name, name, strlen(name));
  d.type = type;
  d.flags = flags;
  d.normal[0] = 40;
  d.ignitionCurrent = 20;
  return d;
}

struct DefaultListGuard {
  explicit DefaultListGuard(DefaultMaterialList list) {
    SetDefaultMaterials(std::make_shared<const DefaultMaterialList>(std::move(list)));
  }
  ~DefaultListGuard() { SetDefaultMaterials(nullptr); }
};

}  // namespace

TEST(WeldObject, EveryKindBuildsItsSheetFromTheRecord) {
  // The counts the rows give (the four cells the layout drops are not data).
  const struct {
    int process;
    size_t cells;
  } kinds[] = {{0, 353}, {1, 329}, {2, 329}, {3, 305}, {4, 313}, {5, 318},
               {6, 305}, {7, 305}, {8, 288}, {9, 198}, {10, 186}};
  for (auto k : kinds) {
    Rec r = PlausiblePart(k.process);
    SchweissDaten s;
    s.SetData(r.b);
    EXPECT_EQ(s.Kind(), k.process);
    EXPECT_EQ(s.Cells().size(), k.cells) << k.process;
    int visible = 0;
    for (const DispRect& c : s.Cells()) visible += (c.state & State::Visible) != 0;
    EXPECT_GT(visible, 40) << k.process;
    std::string name;
    ASSERT_TRUE(s.GetName(name));
    EXPECT_EQ(name, "Part one");
  }
}

TEST(WeldObject, RecordOfNoKnownProcessShowsNothing) {
  Rec r(11);
  r[Off::Switches39] = 0x90;
  Rec copy = r;
  SchweissDaten s;
  s.SetData(r.b);
  EXPECT_EQ(s.Kind(), kKindNone);
  EXPECT_TRUE(s.Cells().empty());
  EXPECT_EQ(memcmp(r.b, copy.b, 256), 0);  // nothing but the kind check touches it
  uint8_t out[256];
  EXPECT_FALSE(s.GetData(out, 255));
  ASSERT_TRUE(s.GetData(out, 256));
  for (uint8_t b : out) EXPECT_EQ(b, 0xFF);

  Rec tig(3);
  tig[Off::Switches39] = 0x80;
  s.SetData(tig.b);
  EXPECT_EQ(tig[Off::Process], 7);  // the caller's record follows the TIG markers
  EXPECT_EQ(s.Kind(), 7);
}

// What normalization corrects is shown, but read back is the record as it
// came until the user changes something: showing a part never makes it
// changed. An edit, and an undo back to the shown state, decide.
TEST(WeldObject, NormalizationAloneLeavesTheRecordAsGiven) {
  Rec r = PlausiblePart(0);
  r[Off::GasQuantity] = 0;     // becomes 5.0 l/min
  r[Off::Options175] &= 0x7F;  // the older layout, converted
  SchweissDaten s;
  s.SetData(r.b);
  s.AttachUndo();
  EXPECT_EQ(s.Record()[Off::GasQuantity], 25);
  EXPECT_FALSE(s.UserChanged());
  uint8_t out[256];
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(memcmp(out, r.b, 256), 0);
  GasEntry gas{}, given{};
  ASSERT_TRUE(s.GetGasBlock(gas));
  ASSERT_TRUE(GetGasBlock(r.b, given));
  EXPECT_EQ(memcmp(&gas, &given, sizeof gas), 0);

  EditDescriptor d;
  const int preflow = FindCell(s, 6, 120);
  ASSERT_GE(preflow, 0);
  ASSERT_TRUE(s.GetEditInfo(preflow, d, false));
  d.value = d.value == 26 ? 27 : 26;
  ASSERT_TRUE(s.ApplyEdit(preflow, d, true));
  EXPECT_TRUE(s.UserChanged());
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(out[120], d.value);
  EXPECT_EQ(out[Off::GasQuantity], 25);  // with the corrections, once edited
  ASSERT_TRUE(s.Undo());
  EXPECT_FALSE(s.UserChanged());
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(memcmp(out, r.b, 256), 0);

  // A settings block that only normalization changes is not modified.
  uint8_t block[256] = {};
  block[251] = '7';
  s.SetDeviceData(block);
  EXPECT_EQ(s.Record()[2], 1);  // one language at least
  EXPECT_FALSE(s.IsModified());
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(memcmp(out, block, 256), 0);
}

// Escape in an editor takes back only that editor's changes.
TEST(WeldObject, CancelKeepsTheEarlierEdits) {
  Rec r = PlausiblePart(0);
  SchweissDaten s;
  s.SetData(r.b);
  EditDescriptor d;
  const int preflow = FindCell(s, 6, 120);
  ASSERT_TRUE(s.GetEditInfo(preflow, d, false));
  d.value = 30;
  ASSERT_TRUE(s.ApplyEdit(preflow, d, true));
  ASSERT_TRUE(s.GetEditInfo(preflow, d, false));
  d.value = 40;
  s.ApplyEdit(preflow, d, false, false);  // a live value while typing
  EXPECT_EQ(s.Record()[120], 40);
  s.CancelEdit();
  EXPECT_EQ(s.Record()[120], 30);
  // Steps while typing and the final value are one undo step.
  s.AttachUndo();
  ASSERT_TRUE(s.GetEditInfo(preflow, d, false));
  for (int v : {31, 32, 33}) {
    d.value = v;
    s.ApplyEdit(preflow, d, false, false);
  }
  ASSERT_TRUE(s.ApplyEdit(preflow, d, true));
  EXPECT_EQ(s.Record()[120], 33);
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(s.Record()[120], 30);
  EXPECT_FALSE(s.CanUndo());
}

// A text cell edits text: the descriptor is of the text format.
TEST(WeldObject, TextCellsEditText) {
  Rec r = PlausiblePart(0);
  SchweissDaten s;
  s.SetData(r.b);
  const int line2 = FindCell(s, kText, 196);
  ASSERT_GE(line2, 0);
  EditDescriptor d;
  ASSERT_TRUE(s.GetEditInfo(line2, d, false));
  EXPECT_EQ(d.type, uint32_t(kEditText));
  EXPECT_EQ(d.valueFlags & 0xFFFF, 0u);
  d.text = "Root pass";
  ASSERT_TRUE(s.ApplyEdit(line2, d, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Record()) + 196, 20), "Root pass           ");
}

TEST(WeldObject, ModifiedAgainstTheReferenceOrTheSnapshot) {
  Rec r = PlausiblePart(0);
  SchweissDaten s;
  s.SetData(r.b);
  s.MutableRecord()[120] = 99;
  EXPECT_FALSE(s.IsModified());  // a part record without a reference copy
  s.SetOriginal(r.b);
  EXPECT_TRUE(s.IsModified());
  uint8_t back[256];
  EXPECT_TRUE(s.FreeOriginal(back));
  EXPECT_FALSE(s.FreeOriginal(back));
  EXPECT_FALSE(s.SetOriginal(nullptr));

  uint8_t block[256] = {};
  block[2] = 1;
  block[5] = 0x80;  // as normalization leaves a block without an IP address
  block[251] = '7';
  s.SetDeviceData(block);
  EXPECT_EQ(s.Kind(), kKindDeviceSettings);
  EXPECT_FALSE(s.IsModified());
  s.MutableRecord()[225] = 7;
  EXPECT_TRUE(s.IsModified());  // the settings block compares with its snapshot
}

TEST(WeldObject, StoreToListNeedsHostAndReference) {
  FakeHost host;
  Rec r = PlausiblePart(1);
  SchweissDaten windowless;
  windowless.SetData(r.b);
  windowless.SetOriginal(r.b);
  EXPECT_FALSE(windowless.StoreToList());

  SchweissDaten s(&host);
  s.SetData(r.b);
  EXPECT_FALSE(s.StoreToList());
  EXPECT_EQ(host.stores, 0);  // nothing was sent
  s.SetOriginal(r.b);
  s.MutableRecord()[121] = 40;
  s.UpdateStates();
  EXPECT_TRUE(s.IsModified());
  EXPECT_TRUE(s.StoreToList());
  EXPECT_EQ(host.stores, 1);
  EXPECT_FALSE(s.IsModified());  // the stored record is the new reference
  host.storeOk = false;
  s.MutableRecord()[121] = 41;
  EXPECT_FALSE(s.StoreToList());
  EXPECT_TRUE(s.IsModified());
}

// A record the sheet only normalised is not modified against a reference
// that holds it as given (its companion) or as shown (what Apply stored).
TEST(WeldObject, ARecordTheSheetOnlyNormalisedIsNotModifiedOnceStored) {
  FakeHost host;
  Rec given = PlausiblePart(0), companion = PlausiblePart(0);
  given[Off::GasQuantity] = 0;  // shown as 5.0 l/min
  companion[120] = 30;          // another gas preflow
  SchweissDaten s(&host);
  s.SetData(given.b);
  ASSERT_NE(s.Record()[Off::GasQuantity], 0) << "the sheet normalises the record";
  s.SetOriginal(given.b);
  EXPECT_FALSE(s.IsModified()) << "the companion holds the record as given";
  s.SetOriginal(companion.b);
  EXPECT_TRUE(s.IsModified());
  ASSERT_TRUE(s.StoreToList());
  EXPECT_FALSE(s.IsModified()) << "the stored record is the reference";
  uint8_t out[256];
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(memcmp(out, given.b, 256), 0) << "what the user did not change is handed out as given";
  s.MutableRecord()[120] = 40;  // an edit after the store
  s.UpdateStates();
  EXPECT_TRUE(s.IsModified());
}

TEST(WeldObject, DisplayChangeCountsOnlyShownValues) {
  Rec a = PlausiblePart(0), b = PlausiblePart(0);
  SchweissDaten::NormalizeRecord(a.b);
  memcpy(b.b, a.b, 256);
  EXPECT_FALSE(SchweissDaten::IsDisplayChanged(a.b, b.b));
  b[125] = 77;  // a byte no cell shows
  EXPECT_FALSE(SchweissDaten::IsDisplayChanged(a.b, b.b));
  b[120] = 30;  // gas preflow
  EXPECT_TRUE(SchweissDaten::IsDisplayChanged(a.b, b.b));
  Rec x(12), y(12);
  y[5] = 1;
  EXPECT_TRUE(SchweissDaten::IsDisplayChanged(x.b, y.b));
  EXPECT_FALSE(SchweissDaten::IsDisplayChanged(x.b, x.b));
}

TEST(WeldObject, UndoAcrossAProcessChangeRebuildsTheSheet) {
  FakeHost host;
  Rec r = PlausiblePart(0);
  SchweissDaten s(&host);
  s.SetData(r.b);
  ASSERT_TRUE(s.AttachUndo());
  EXPECT_FALSE(s.AttachUndo());
  EXPECT_FALSE(s.CanUndo());
  int process = FindCell(s, 37, 255);
  ASSERT_GE(process, 0);
  EditDescriptor d;
  ASSERT_TRUE(s.GetEditInfo(process, d, false));
  ASSERT_EQ(d.type, kEditList);
  int pos4 = -1;
  for (size_t i = 0; i < d.items.size(); ++i)
    if (d.items[i] == L"U-Puls") pos4 = int(i);
  ASSERT_GE(pos4, 0);
  d.selected = pos4;
  ASSERT_TRUE(s.ApplyEdit(process, d, true));
  EXPECT_EQ(s.Kind(), 4);
  EXPECT_EQ(s.Cells().size(), 313u);
  EXPECT_GE(host.relayouts, 1);
  ASSERT_TRUE(s.CanUndo());
  ASSERT_TRUE(s.Undo());
  EXPECT_EQ(s.Kind(), 0);
  EXPECT_EQ(s.Cells().size(), 353u);
  ASSERT_TRUE(s.Redo());
  EXPECT_EQ(s.Kind(), 4);
  CUndoBuffer* undo = s.DetachUndo();
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(s.CanUndo());
  EXPECT_TRUE(s.AttachUndo(undo));  // keeps its history
  EXPECT_TRUE(s.CanUndo());
}

TEST(WeldObject, UndoOfARefusedNameIsTakenBack) {
  FakeHost host;
  Rec r = PlausiblePart(0);
  SchweissDaten s(&host);
  s.SetData(r.b);
  s.AttachUndo();
  ASSERT_TRUE(s.SetName(L"Renamed"));
  std::string name;
  host.acceptNames = false;
  EXPECT_FALSE(s.Undo());
  EXPECT_EQ(host.beeps, 1);
  ASSERT_TRUE(s.GetName(name));
  EXPECT_EQ(name, "Renamed");  // the undo was taken back at once
  ASSERT_EQ(host.checks.size(), 1u);
  EXPECT_EQ(host.checks[0], L"Part one");
  EXPECT_TRUE(host.renames.empty());
  host.acceptNames = true;
  EXPECT_TRUE(s.Undo());
  ASSERT_TRUE(s.GetName(name));
  EXPECT_EQ(name, "Part one");
  ASSERT_EQ(host.renames.size(), 1u);
  EXPECT_EQ(host.renames[0], L"Part one");
}

TEST(WeldObject, SettersRefuseInReadOnlyModeAndRecordUndoSteps) {
  Rec r = PlausiblePart(1);
  SchweissDaten s;
  s.SetData(r.b, false, Redraw::Yes, 0, 0, true);
  EXPECT_TRUE(s.ReadOnly());
  GasEntry gas{};
  memcpy(gas.name, "CO2     ", 8);
  gas.code = 16;
  EXPECT_FALSE(s.SetGas(gas));
  s.SetData(r.b);
  s.AttachUndo();
  ASSERT_TRUE(s.SetGas(gas));
  EXPECT_EQ(s.Record()[Off::Gas], 16);
  EXPECT_EQ(s.Record()[Off::GasIndex], 7);
  EXPECT_TRUE(s.CanUndo());
  gas.code = 251;
  EXPECT_FALSE(s.SetGas(gas));
  EXPECT_TRUE(s.UpdateText(0, 1, 2));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Record()) + 236, 20).substr(0, 19),
            "CO2       G 01  T 0");
  EXPECT_FALSE(s.UpdateText(0, 1, 2));  // nothing changed the second time
  s.CancelEdit();
  EXPECT_EQ(memcmp(s.Record(), r.b, 120), 0);
}

// Normalization ------------------------------------------------------------

TEST(WeldNormalize, OlderLayoutIsConverted) {
  Rec r = PlausiblePart(0);
  r[Off::Options175] = 0x3F;  // bit 7 clear
  r[Off::Programs] = 0x03;
  r[159] = 5;
  r[112] = 3;
  r[96] = 4;
  r[Off::Options123] = 0xFF;
  SchweissDaten::NormalizeRecord(r.b);
  EXPECT_TRUE(r[Off::Options175] & k175NewLayout);
  EXPECT_EQ(r[Off::Options175] & 0x41, 0);  // keeps bits 1-4 only
  EXPECT_EQ(r[159], kMaterialNormal);
  EXPECT_EQ(r[Off::Programs], 0x7F);
  EXPECT_EQ(r[112], 0x7E);  // 0xFF, then bits 0 and 7 cleared for process 0
  EXPECT_EQ(r[96], 0x7E);
  EXPECT_EQ(r[64], 0);
  for (int i = 65; i <= 70; ++i) EXPECT_EQ(r[i], 5) << i;
}

TEST(WeldNormalize, ProgramChain) {
  StatusCapture status;
  Rec r = PlausiblePart(0);
  r[Off::NextProgram + 3] = 3;  // P3 follows itself
  SchweissDaten::NormalizeRecord(r.b);
  EXPECT_EQ(r[Off::NextProgram + 3], 0);
  ASSERT_EQ(status.flashed.size(), 1u);
  EXPECT_EQ(status.flashed[0], L"P3 looped in itself and was set to EXTERN");

  status.flashed.clear();
  Rec gap = PlausiblePart(0);
  gap[Off::Programs] = 0x13;  // P5 present, P3 and P4 absent
  SchweissDaten::NormalizeRecord(gap.b);
  EXPECT_EQ(gap[Off::Programs], 0x1F);

  Rec after = PlausiblePart(0);
  after[Off::Programs] = 0x07;
  after[Off::NextProgram + 2] = 5;  // P2 runs on to the absent P5
  SchweissDaten::NormalizeRecord(after.b);
  EXPECT_EQ(after[Off::Programs], 0x1F);
  ASSERT_FALSE(status.flashed.empty());
  EXPECT_EQ(status.flashed[0], L"P5 runs after P2 and must not be deactivated!");

  status.flashed.clear();
  Rec angle = PlausiblePart(1);
  angle[Off::Mode] = 3;
  angle[Off::NextProgram + 1] = 0;
  SchweissDaten::NormalizeRecord(angle.b);
  EXPECT_EQ(angle[Off::NextProgram + 1], 8);
  ASSERT_FALSE(status.flashed.empty());
  EXPECT_EQ(status.flashed[0],
            L"EXTERN is an invalid next Program in operation mode ANGLE. P1 was set to END.");

  Rec tig = PlausiblePart(3);
  tig[Off::Mode] = 2;
  SchweissDaten::NormalizeRecord(tig.b);
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(tig[Off::NextProgram + n], 0);
  for (int n = 2; n <= 7; ++n) EXPECT_EQ(tig[Off::ProgramTime + n], 0);
}

TEST(WeldNormalize, ValuesAreClampedToTheirCells) {
  struct Case {
    int process, offset, value, expected;
    const char* what;
  } cases[] = {
      {0, 120, 0, 1, "gas preflow below its lowest"},
      {0, 120, 255, 250, "gas preflow above its highest, even from a machine"},
      {0, 24, 200, 174, "voltage correction"},
      {7, 144, 30, 50, "balance 26-49 becomes 50"},
      {7, 144, 20, 0, "balance 0-25 becomes 0"},
      {7, 144, 230, 250, "balance 225 and up becomes 250"},
      {7, 144, 210, 200, "balance 201-224 becomes 200"},
      {0, Off::Level, 7, 2, "operator level above its highest"},
      {0, Off::Diameter, 11, 10, "an invalid diameter becomes 1.0 mm"},
      {0, Off::Diameter, 8, 8, "0.8 mm stays"},
      {0, Off::Diameter, 0, 0, "no wire stays"},
      {3, Off::Diameter, 0, 0, "no wire stays on TIG"},
      {0, Off::GasQuantity, 0, 25, "no gas quantity becomes 5.0 l/min"},
  };
  for (const Case& c : cases) {
    Rec r = PlausiblePart(c.process);
    r[c.offset] = uint8_t(c.value);
    SchweissDaten::NormalizeRecord(r.b);
    EXPECT_EQ(r[c.offset], c.expected) << c.what;
  }
}

TEST(WeldNormalize, ReadOnlyModeChangesNothing) {
  Rec r = PlausiblePart(0);
  r[120] = 255;
  r[Off::NextProgram + 3] = 3;
  SchweissDaten s;
  s.SetData(r.b, false, Redraw::Yes, 0, 0, true);
  s.Normalize();
  EXPECT_EQ(memcmp(s.Record(), r.b, 256), 0);
}

TEST(WeldNormalize, DefaultMaterialOfProcesses9And10) {
  for (int process : {9, 10}) {
    Rec r = PlausiblePart(process);
    r[Off::MaterialIndex] = 3;
    // No list (no default material file): the rule is skipped, no crash.
    SetDefaultMaterials(nullptr);
    Rec empty = r;
    SchweissDaten::NormalizeRecord(empty.b);
    EXPECT_EQ(empty[Off::MaterialIndex], 3);
    {
      DefaultListGuard guard({});
      Rec none = r;
      SchweissDaten::NormalizeRecord(none.b);
      EXPECT_EQ(none[Off::MaterialIndex], 3);
    }
    DefaultListGuard guard(
        {Descriptor("FIRST", kMaterialNormal, 0), Descriptor("SECOND", kMaterialNormal, 0)});
    SchweissDaten::NormalizeRecord(r.b);
    EXPECT_EQ(r[Off::MaterialIndex], 0) << process;
    EXPECT_EQ(r.Str(Off::MaterialName, 8), "FIRST   ") << process;
  }
}

TEST(WeldNormalize, MaterialSheetAndSettingsBlock) {
  MaterialDescriptor d = Descriptor("ALU", 0x90, 0x05);
  SchweissDaten s;
  ASSERT_TRUE(s.SetMaterialData(&d));
  EXPECT_EQ(s.Kind(), kKindMaterial);
  EXPECT_EQ(s.Record()[22], kMaterialNormal);  // bit 7: a normal material
  d.type = 0x70;
  d.flags = 0xA5;  // qualified for process 5 and "I-Puls", not "U-Puls"
  ASSERT_TRUE(s.SetMaterialData(&d));
  EXPECT_EQ(s.Record()[22], 0x50);
  EXPECT_FALSE(s.SetMaterialData(nullptr));
  // An invalid diameter code is replaced; the qualification bits stay.
  d.type = 0x10;
  d.flags = 0xA4;
  ASSERT_TRUE(s.SetMaterialData(&d));
  EXPECT_EQ(s.Record()[31], 0xA3);
  for (int i = 32; i < 256; ++i) ASSERT_EQ(s.Record()[i], 0xFF);

  uint8_t block[256] = {};
  block[6] = 0xFF;
  block[3] = 0xFF;
  block[5] = 0x7F;
  SchweissDaten::NormalizeSettings(block);
  EXPECT_EQ(block[6], 0x17);
  EXPECT_EQ(block[3], 0x01);
  EXPECT_EQ(block[5], 0x81);
  EXPECT_EQ(block[2], 1);
}

TEST(WeldNormalize, ProcessRules) {
  Rec dw = PlausiblePart(1);
  dw[Off::Options175] |= k175DoubleWire | k175LiftArc | k175ProgramSlope;
  dw[Off::Options123] |= k123Laser;
  dw[Off::Switches39] |= 0x20;
  SchweissDaten::NormalizeRecord(dw.b);
  EXPECT_EQ(dw[Off::Options175] & (k175LiftArc | k175ProgramSlope), 0);
  EXPECT_EQ(dw[Off::Options123] & k123Laser, 0);
  EXPECT_EQ(dw[Off::Switches39] & 0x20, 0);

  Rec tig = PlausiblePart(6);
  tig[Off::Options175] |= k175DoubleWire;
  SchweissDaten::NormalizeRecord(tig.b);
  EXPECT_EQ(tig[Off::Options175] & k175DoubleWire, 0);

  Rec cv = PlausiblePart(0);
  cv[Off::Mode] = 1;
  cv[Off::Options175] |= k175RobotSpeed | k175DoubleWire;
  cv[Off::Options123] |= k123DpFast;
  SchweissDaten::NormalizeRecord(cv.b);
  EXPECT_EQ(cv[Off::Options175] & 3, 0);
  EXPECT_EQ(cv[40], 2);
  EXPECT_EQ(cv[Off::Options123] & k123DpFast, 0);

  Rec nine = PlausiblePart(9);
  nine[Off::Mode] = 3;
  SchweissDaten::NormalizeRecord(nine.b);
  EXPECT_EQ(nine[Off::Mode], 2);
  EXPECT_FALSE(nine[Off::Options123] & k123DpFast);  // only in mode 0
  EXPECT_TRUE(nine[Off::Options175] & k175LiftArc);

  Rec reduced = PlausiblePart(0);
  reduced[Off::Mode] = 0;
  reduced[Off::NextProgram + 2] = 6;  // P2 runs into P6, which the reduced set removes
  SchweissDaten::NormalizeRecord(reduced.b, true);
  EXPECT_EQ(reduced[Off::Programs], 0x0F);
  EXPECT_EQ(reduced[Off::NextProgram + 2], 8);  // "End", not a program that is gone

  Rec eight = PlausiblePart(8);
  eight[74] = 0;  // P3 without pulse
  eight[146] = 255;
  SchweissDaten::NormalizeRecord(eight.b);
  EXPECT_EQ(eight[26], 250);
  EXPECT_EQ(eight[170], 10);
  EXPECT_LE(eight[146], 250);
}

// Where a next program may point, for machines with seven programs and for
// those whose reduced set has only P1-P4: a program the machine does not have
// ends the sequence instead of being pointed at.
TEST(WeldNormalize, NextProgramsStayWithinTheMachinesPrograms) {
  const struct {
    const char* what;
    int process, mode;
    bool reduced;
    uint8_t programs;
    int program, next;
    uint8_t wantPrograms;
    int wantNext;
    const wchar_t* message;
  } cases[] = {
      {"reduced: P2 into the removed P6", 0, 0, true, 0x7F, 2, 6, 0x0F, 8, nullptr},
      {"reduced: P4 into the removed P5", 1, 0, true, 0x0F, 4, 5, 0x0F, 8, nullptr},
      {"reduced: P1 into the removed P7 in Angle", 1, 3, true, 0x0F, 1, 7, 0x0F, 8, nullptr},
      {"reduced: P2 into the absent P4", 0, 0, true, 0x07, 2, 4, 0x0F, 4,
       L"P4 runs after P2 and must not be deactivated!"},
      {"reduced: P3 into itself", 0, 0, true, 0x0F, 3, 3, 0x0F, 0,
       L"P3 looped in itself and was set to EXTERN"},
      {"reduced: P4 into Extern in Angle", 1, 3, true, 0x0F, 4, 0, 0x0F, 8,
       L"EXTERN is an invalid next Program in operation mode ANGLE. P4 was set to END."},
      {"reduced: P4 to End", 0, 0, true, 0x0F, 4, 8, 0x0F, 8, nullptr},
      {"reduced TIG in mode 2", 3, 2, true, 0x7F, 2, 6, 0x0F, 0, nullptr},
      {"reduced: an absent program is not looked at", 0, 0, true, 0x07, 4, 6, 0x07, 6, nullptr},
      {"seven programs: P2 into the absent P6", 0, 0, false, 0x03, 2, 6, 0x3F, 6,
       L"P6 runs after P2 and must not be deactivated!"},
      {"seven programs: P4 into P7", 0, 0, false, 0x7F, 4, 7, 0x7F, 7, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StatusCapture status;
    Rec r = PlausiblePart(c.process);
    r[Off::Mode] = uint8_t(c.mode);
    r[Off::Programs] = c.programs;
    r[Off::NextProgram + c.program] = uint8_t(c.next);
    SchweissDaten::NormalizeRecord(r.b, c.reduced);
    EXPECT_EQ(r[Off::Programs], c.wantPrograms);
    EXPECT_EQ(r[Off::NextProgram + c.program], c.wantNext);
    if (c.message) {
      ASSERT_FALSE(status.flashed.empty());
      EXPECT_EQ(status.flashed[0], c.message);
    } else {
      EXPECT_TRUE(status.flashed.empty());
    }
  }
}

// The mended next program is what the sheet shows; read back is the record
// as it came until the user changes something, and then it carries the mend.
TEST(WeldObject, NextProgramMendedForTheReducedSetIsShownNotStored) {
  Rec r = PlausiblePart(0);
  r[Off::NextProgram + 4] = 6;  // P4 runs into P6, which the machine does not have
  SchweissDaten s;
  s.SetData(r.b, true);
  s.AttachUndo();
  ASSERT_TRUE(s.SetOriginal(r.b));
  const int next4 = FindCell(s, 13, Off::NextProgram + 4);
  ASSERT_GE(next4, 0);
  EXPECT_EQ(s.GetCellText(next4), L"End");
  EXPECT_EQ(s.Record()[Off::Programs], 0x0F);
  EXPECT_FALSE(s.IsModified());
  uint8_t out[256];
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(memcmp(out, r.b, 256), 0);

  EditDescriptor d;
  const int preflow = FindCell(s, 6, 120);
  ASSERT_GE(preflow, 0);
  ASSERT_TRUE(s.GetEditInfo(preflow, d, false));
  d.value = d.value == 26 ? 27 : 26;
  ASSERT_TRUE(s.ApplyEdit(preflow, d, true));
  EXPECT_TRUE(s.IsModified());
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(out[Off::NextProgram + 4], 8);
  EXPECT_EQ(out[Off::Programs], 0x0F);
  ASSERT_TRUE(s.Undo());
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(memcmp(out, r.b, 256), 0);

  // An absent program's next program is mended once the user switches the
  // program on.
  Rec absent = PlausiblePart(0);
  absent[Off::Programs] = 0x07;
  absent[Off::NextProgram + 4] = 6;
  s.SetData(absent.b, true);
  EXPECT_EQ(s.Record()[Off::NextProgram + 4], 6);
  int p4 = -1;
  for (size_t i = 0; i < s.Cells().size(); ++i) {
    const DispRect& c = s.Cells()[i];
    if (c.kind == kBit && c.offset == Off::Programs && (c.caption & 15) == 3) p4 = int(i);
  }
  ASSERT_GE(p4, 0);
  EXPECT_FALSE(s.GetEditInfo(p4, d, true));
  EXPECT_EQ(s.Record()[Off::Programs], 0x0F);
  EXPECT_EQ(s.Record()[Off::NextProgram + 4], 8);
  ASSERT_TRUE(s.GetData(out, 256));
  EXPECT_EQ(out[Off::NextProgram + 4], 8);
}

TEST(WeldNormalize, ReverseOfProcess9KeepsTheMaterialType) {
  // The P7 reverse cell stands at byte 159, but shows and edits byte 150;
  // byte 159 is the material type and a clamp there would turn an own
  // material (0) into a table material (1).
  Rec r = PlausiblePart(9);
  r[159] = 0;
  r[150] = 0;
  r[149] = 255;
  SchweissDaten::NormalizeRecord(r.b);
  EXPECT_EQ(r[159], 0);
  EXPECT_EQ(r[150], 1);
  EXPECT_EQ(r[149], 250);
}

namespace {
struct CountingCanvas : ISheetCanvas {
  int redraws = 0;
  void RedrawChanged() override { ++redraws; }
};
}  // namespace

TEST(WeldObject, SettersDrawUnlessToldNotToAndKeepTheCallerTags) {
  Rec r = PlausiblePart(0);
  SchweissDaten s;
  CountingCanvas canvas;
  s.SetCanvas(&canvas);
  s.SetData(r.b, false, Redraw::No, 0x1234, 0xBEEF);
  EXPECT_EQ(canvas.redraws, 0);
  EXPECT_EQ(s.FirstCallerTag(), 0x1234u);
  EXPECT_EQ(s.SecondCallerTag(), 0xBEEFu);
  EXPECT_EQ(s.Kind(), 0);
  s.SetData(r.b);
  EXPECT_EQ(canvas.redraws, 1);
  EXPECT_EQ(s.FirstCallerTag(), 0u);
  uint8_t block[256];
  memset(block, 0x20, sizeof block);
  s.SetDeviceData(block, Redraw::No);
  EXPECT_EQ(canvas.redraws, 1);
  s.SetDeviceData(block);
  EXPECT_EQ(canvas.redraws, 2);
  // A change made through the sheet draws too.
  s.SetData(r.b);
  int before = canvas.redraws;
  EXPECT_TRUE(s.SetName(L"Renamed"));
  EXPECT_GT(canvas.redraws, before);
  s.SetCanvas(nullptr);
}
