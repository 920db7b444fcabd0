// "A&uto name" from the tool bar on a part of a machine in the Z4 pool: the
// sheet's text lines 2-4 are written anew from the part's parameters and its
// place in the machine, its name line stays; the sheet holds the change, and
// leaving the part stores it like any edit. The command is offered only for
// a part's sheet that takes edits.
#include <cstring>
#include <string>

#include "resources/ids/frame.h"
#include "tests/workspace/container/PoolWindowTest.h"
#include "welddata/record/WeldRecord.h"
#include "welddata/view/SchweissView.h"

using namespace itemflags;

namespace {

class AutoName : public pooltest::PoolWindowTest {
 protected:
  bool Enabled(UINT id) {
    CTestCmdUI probe;
    probe.m_nID = id;
    m_container->OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &probe, nullptr);
    return probe.m_bEnableChanged && probe.m_bEnabled;
  }
  void Command(UINT id) {
    SendMessageW(m_container->m_hWnd, WM_COMMAND, id, 0);
    wintest::Pump(30);
  }
  // The first part of a Z4 pool machine that is not its group's first.
  uint32_t MachinePart() {
    CWorkspaceModel& m = m_container->Model();
    const uint32_t pool = m.FindRoot(kDevicePool);
    for (uint32_t h = m.Store().Tree().GetNextItem(kTreeItemNone, pool); h != kTreeItemNone;
         h = m.Store().Tree().GetNextItem(h, pool)) {
      unsigned bank = 0, group = 0, number = 0;
      if ((m.Flags(h) & kPart) && !(m.Flags(h) & kPreset) && m.GetPartPosition(h, &bank, &group, &number) &&
          number > 1)
        return h;
    }
    return kTreeItemNone;
  }
  static std::string Line(const uint8_t* record, int offset) {
    return std::string(reinterpret_cast<const char*>(record + offset), 20);
  }
  static void PutLine(uint8_t* record, int offset, const char* text) {
    std::memset(record + offset, ' ', 20);
    std::memcpy(record + offset, text, std::strlen(text));
  }
};

TEST_F(AutoName, RebuildsThePartsTextLinesInTheSheetAndLeavingStoresThem) {
  CWorkspaceModel& m = m_container->Model();
  const uint32_t part = MachinePart();
  ASSERT_NE(part, kTreeItemNone) << "the fixture's pool holds a machine with parts";
  unsigned bank = 0, group = 0, number = 0;
  ASSERT_TRUE(m.GetPartPosition(part, &bank, &group, &number));
  ASSERT_EQ(bank, 0u);
  // Text lines that say nothing of the part, lines 3 and 4 in use.
  PartRecord stored{};
  uint32_t flags = 0;
  ASSERT_TRUE(m.GetPartRecord(part, stored, &flags, nullptr, true));
  ASSERT_LE(stored.record.bytes[Off::Process], 10);
  stored.record.bytes[Off::Options123] &= uint8_t(~(k123Laser | k123DoublePulse));
  for (int line : {Off::Line2, Off::Line3, Off::Line4}) PutLine(stored.record.bytes, line, "OLD TEXT");
  ASSERT_EQ(m.Store().SetItemData(part, flags, sizeof stored, &stored), 1);
  const std::string name = Line(stored.record.bytes, Off::Line1);
  const std::wstring label = m.Label(part);

  // Not offered for the machine's settings.
  ASSERT_TRUE(m_container->SelectItem(m.GetDeviceOfItem(part)));
  wintest::Pump(30);
  ASSERT_NE(m_container->RecordView(), nullptr);
  EXPECT_FALSE(Enabled(ID_AUTO_NAME)) << "the machine's sheet";

  ASSERT_TRUE(m_container->SelectItem(part));
  wintest::Pump(30);
  CSchweissView* view = m_container->RecordView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Enabled(ID_AUTO_NAME));
  Command(ID_AUTO_NAME);

  uint8_t shown[256];
  ASSERT_TRUE(view->GetData(shown, sizeof shown));
  EXPECT_EQ(Line(shown, Off::Line1), name) << "the name line stays";
  for (int line : {Off::Line2, Off::Line3, Off::Line4})
    EXPECT_EQ(Line(shown, line).find("OLD TEXT"), std::string::npos) << line;
  // Line 4: the gas, then the part's group and number in the machine.
  // (A TIG part keeps its gas name elsewhere.)
  const int gasName = IsTigProcess(stored.record.bytes[Off::Process]) ? 112 : Off::GasName;
  const std::string gas(reinterpret_cast<const char*>(stored.record.bytes + gasName), 8);
  char place[32];
  snprintf(place, sizeof place, "G %02u  T %02u", group, number);
  const std::string line4 = Line(shown, Off::Line4);
  EXPECT_EQ(line4.substr(0, 8), gas) << line4;
  EXPECT_NE(line4.find(place), std::string::npos) << line4 << " for " << place;
  EXPECT_EQ(m.Label(part), label);

  // The sheet holds the change; the part's record is not stored yet.
  PartRecord now{};
  ASSERT_TRUE(m.GetPartRecord(part, now, nullptr, nullptr, true));
  EXPECT_EQ(Line(now.record.bytes, Off::Line4), Line(stored.record.bytes, Off::Line4));
  EXPECT_EQ(LogText().find("0021 - Z4 or Part <"), std::string::npos);

  // Leaving the part stores the lines, logged as a change of the part.
  ASSERT_TRUE(m_container->SelectItem(m.FindRoot(kDevicePool)));
  wintest::Pump(30);
  ASSERT_TRUE(m.GetPartRecord(part, now, nullptr, nullptr, true));
  EXPECT_EQ(std::memcmp(now.record.bytes, shown, 256), 0);
  EXPECT_NE(LogText().find("0021 - Z4 or Part <"), std::string::npos);

  // Under Read Only the command is not offered.
  ASSERT_TRUE(m_container->SelectItem(part));
  wintest::Pump(30);
  EXPECT_TRUE(Enabled(ID_AUTO_NAME));
  m_container->SwitchReadOnly(true);
  EXPECT_FALSE(Enabled(ID_AUTO_NAME)) << "read only";
  m_container->SwitchReadOnly(false);
}

}  // namespace
