// A rename of the shown part through the tree's label editor (F2) goes into
// the part's sheet, as an edit its Undo takes back, and is stored with it;
// the machine gets the name with the next transfer of the record. A part of
// the port's machine is not renamed in the tree at all (its name is edited
// in its sheet), and the machine keeps every byte. The label editor takes
// the focus: a computer of its own.
#include "resources/ids/frame.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

class RenameShown : public ServerPorts {
 protected:
  // F2 on the item's row, the text typed and Enter; false when no editor opened.
  bool RenameByF2(uint32_t item, const wchar_t* text) {
    HWND tree = container->Tree();
    SetFocus(tree);
    SendMessageW(tree, WM_KEYDOWN, VK_F2, 0x003C0001);
    SendMessageW(tree, WM_KEYUP, VK_F2, 0xC03C0001);
    PumpUntil([] { return false; }, 30);
    HWND edit = (HWND)SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0);
    if (!edit) return false;
    EXPECT_EQ(container->StoreItemOf(TreeView_GetSelection(tree)), item);
    SetWindowTextW(edit, text);
    SendMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
    PumpUntil([] { return false; }, 30);
    return true;
  }
  std::string ShownName() {
    uint8_t shown[256] = {};
    EXPECT_TRUE(container->RecordView() && container->RecordView()->GetData(shown, sizeof shown));
    return std::string(reinterpret_cast<const char*>(shown + 176), 20);
  }
  static std::string Padded(const char* name) {
    std::string s(name);
    s.resize(20, ' ');
    return s;
  }
};

TEST_F(RenameShown, AShownPartRenamedInTheTreeGoesIntoItsSheetAndOnToTheMachine) {
  // The first part of the machine's first group carries its material data,
  // so that the machine takes it back (its random data would be refused).
  const std::vector<uint8_t> directory = SimBlock(0, 0x20);
  int taken = 0;
  for (int n = 1; n < 32 && !taken; ++n)
    if (directory[96 + n] & 0x80) taken = n;
  ASSERT_NE(taken, 0);
  std::vector<uint8_t> record = SimBlock(0, 0x20 + taken);
  record[175] |= 0x40;
  record[159] = 138;
  PutSimBlock(0, 0x20 + taken, record.data());

  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t portPart = FirstPart(m, machine, &key);
  ASSERT_NE(portPart, kTreeItemNone);
  PartRecord onPort{};
  ASSERT_TRUE(m.GetPartRecord(portPart, onPort, nullptr, nullptr, true));
  const int block = 0x21 + onPort.index;
  const std::vector<uint8_t> before = SimBlock(int(key), block), header = SimBlock(int(key), 0x20);

  // The port's part, shown: F2 opens no editor, and nothing goes to the machine.
  ASSERT_TRUE(container->SelectItem(portPart));
  EXPECT_FALSE(RenameByF2(portPart, L"NOT RENAMED"));
  EXPECT_FALSE(container->RenameItem(portPart, L"NOT RENAMED"));
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  ASSERT_TRUE(PumpUntil([&] { return Idle(machine) && Idle(portPart); }, 60000));
  EXPECT_EQ(SimBlock(int(key), block), before);
  EXPECT_EQ(SimBlock(int(key), 0x20), header);

  // The machine's copy in the Z4 pool, its part shown and renamed by F2.
  const uint32_t pool = CopyIntoDevicePool(machine);
  ASSERT_NE(pool, kTreeItemNone);
  const uint32_t poolPart = m.FindPart(pool, 0, 0, unsigned(taken));
  ASSERT_NE(poolPart, kTreeItemNone);
  ASSERT_TRUE(container->SelectItem(poolPart));
  ASSERT_TRUE(RenameByF2(poolPart, L"RENAMED SHOWN"));
  EXPECT_EQ(ShownName(), Padded("RENAMED SHOWN")) << "the sheet shows the new name";
  PartRecord stored{};
  ASSERT_TRUE(m.GetPartRecord(poolPart, stored, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.record.bytes + 176), 20),
            Padded("RENAMED SHOWN"));
  EXPECT_NE(m.Label(poolPart).find(L"RENAMED SHOWN"), std::wstring::npos);
  // The rename is an edit of the sheet: Undo takes it back, and leaving the
  // part stores the name it then shows.
  ASSERT_TRUE(container->RecordView()->CanUndo());
  container->RecordView()->OnEditUndo();
  EXPECT_NE(ShownName(), Padded("RENAMED SHOWN"));
  container->RecordView()->OnEditRedo();
  EXPECT_EQ(ShownName(), Padded("RENAMED SHOWN"));
  ASSERT_TRUE(container->SelectItem(pool));
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(pool)));
  ASSERT_TRUE(m.GetPartRecord(poolPart, stored, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.record.bytes + 176), 20),
            Padded("RENAMED SHOWN"));

  // Copied onto its part of the port's machine (the drop's overwrite), the
  // machine holds the name.
  unsigned bank = 0, group = 0, number = 0;
  ASSERT_TRUE(m.GetPartPosition(poolPart, &bank, &group, &number));
  const uint32_t target = m.FindPart(machine, bank, group, number);
  ASSERT_NE(target, kTreeItemNone);
  const size_t sent = LogLines(L"0035 - Transmitted group ").size();
  ASSERT_TRUE(container->CopyOntoItem(target, poolPart, false, false, false));
  ASSERT_TRUE(PumpUntil([&] { return LogLines(L"0035 - Transmitted group ").size() == sent + 1; }, 120000));
  const std::vector<uint8_t> after = SimBlock(int(group), 0x20 + int(number));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + 176), 20), Padded("RENAMED SHOWN"));
}

}  // namespace
