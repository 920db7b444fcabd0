// A part that comes from the machine over changes of the user's that the
// machine did not get keeps them one Undo away, and the status bar says so:
// a value typed into the sheet of a part that is then received again, and
// an edit whose send was refused, after which the program reads the part
// back; and the parts of a machine read again whole. The machine keeps its
// bytes until the user's version is stored and sent. Typing needs the
// focus: a computer of its own.
#include "resources/ids/frame.h"
#include "tests/welddata/FindCell.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

constexpr int kTextCell = 15;
constexpr int kSecondLine = 196, kThirdLine = 216;

class ArrivingPart : public ServerPorts {
 protected:
  // The text typed into a text line of the shown sheet, closed by Enter.
  void TypeLine(int offset, const std::wstring& text) {
    CSchweissView* view = container->RecordView();
    ASSERT_NE(view, nullptr);
    const int cell = FindCell(view->Sheet(), kTextCell, offset);
    ASSERT_GE(cell, 0);
    SetFocus(view->m_hWnd);
    ASSERT_TRUE(view->BeginEdit(cell, false));
    ASSERT_NE(view->Editor(), nullptr);
    for (wchar_t ch : text) SendMessageW(GetFocus(), WM_CHAR, ch, 0);
    SendMessageW(GetFocus(), WM_CHAR, VK_RETURN, 0);
    PumpUntil([] { return false; }, 30);
  }
  std::string ShownText(int offset) {
    uint8_t shown[256] = {};
    EXPECT_TRUE(container->RecordView() && container->RecordView()->GetData(shown, sizeof shown));
    return std::string(reinterpret_cast<const char*>(shown + offset), 20);
  }
  std::string StoredText(uint32_t part, int offset) {
    PartRecord r{};
    EXPECT_TRUE(container->Model().GetPartRecord(part, r, nullptr, nullptr, true));
    return std::string(reinterpret_cast<const char*>(r.record.bytes + offset), 20);
  }
  static std::string Padded(const char* text) {
    std::string s(text);
    s.resize(20, ' ');
    return s;
  }
  static std::string Text(const std::vector<uint8_t>& block, int offset) {
    return std::string(reinterpret_cast<const char*>(block.data() + offset), 20);
  }
  size_t KeptNotes() {
    size_t n = 0;
    for (const std::wstring& t : g_statusTexts)
      n += t.find(L"Your changes that had not reached it are kept: Undo brings them back.") !=
           std::wstring::npos;
    return n;
  }
  // Undo, as the menu gives it to the sheet with the focus.
  void Undo() {
    ASSERT_NE(container->RecordView(), nullptr);
    SetFocus(container->RecordView()->m_hWnd);
    Command(ID_EDIT_UNDO);
  }
  // The number of the first used part of group 0, made to carry material
  // data, so that the machine takes it when it is sent, or of a welding
  // process newer than the machine's firmware, which the program refuses to
  // send.
  int UsedPart(bool sendable) {
    const std::vector<uint8_t> directory = SimBlock(0, 0x20);
    int taken = 0;
    for (int n = 1; n < 32 && !taken; ++n)
      if (directory[96 + n] & 0x80) taken = n;
    if (!taken) return 0;
    std::vector<uint8_t> record = SimBlock(0, 0x20 + taken);
    if (sendable) {
      record[175] |= 0x40;
      record[159] = 138;
    } else {
      record[14] = 8;  // a process the machine's firmware (6.50) is too old for
      record[175] |= 0x80;
    }
    PutSimBlock(0, 0x20 + taken, record.data());
    return taken;
  }
};

TEST_F(ArrivingPart, AValueTypedIntoAPartReceivedAgainIsOneUndoAwayAndGoesToTheMachineWhenKept) {
  const int number = UsedPart(true);
  ASSERT_NE(number, 0);
  HWND status = MakeStatusTarget();
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t part = m.FindPart(machine, 0, 0, unsigned(number));
  ASSERT_NE(part, kTreeItemNone);
  const std::string second = StoredText(part, kSecondLine);

  // A value typed into the part's sheet, not yet stored; meanwhile the
  // machine's own copy of the part changed at its panel.
  ASSERT_TRUE(container->SelectItem(part));
  TypeLine(kSecondLine, L"TYPED HERE");
  ASSERT_EQ(ShownText(kSecondLine), Padded("TYPED HERE"));
  std::vector<uint8_t> onMachine = SimBlock(0, 0x20 + number);
  std::memcpy(&onMachine[kThirdLine], Padded("FROM THE PANEL").data(), 20);
  PutSimBlock(0, 0x20 + number, onMachine.data());

  // Received again: the sheet shows the machine's part, the typed value is
  // one Undo away, and nothing went to the machine.
  const size_t received = LogLines(L"0034 - Received group").size();
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil(
      [&] { return LogLines(L"0034 - Received group").size() == received + 1 && Idle(part); }, 60000));
  PumpUntil([&] { return KeptNotes() > 0; }, 2000);
  EXPECT_EQ(KeptNotes(), 1u);
  EXPECT_EQ(StoredText(part, kSecondLine), second);
  EXPECT_EQ(StoredText(part, kThirdLine), Padded("FROM THE PANEL"));
  ASSERT_EQ(container->StoreItemOf(TreeView_GetSelection(container->Tree())), part);
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_EQ(ShownText(kSecondLine), second);
  EXPECT_EQ(ShownText(kThirdLine), Padded("FROM THE PANEL"));
  EXPECT_EQ(SimBlock(0, 0x20 + number), onMachine);
  Undo();
  EXPECT_EQ(ShownText(kSecondLine), Padded("TYPED HERE"));
  EXPECT_NE(ShownText(kThirdLine), Padded("FROM THE PANEL"));

  // Kept and left, the user's version is stored and sent.
  const size_t sent = LogLines(L"0035 - Transmitted group ").size();
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  ASSERT_TRUE(PumpUntil(
      [&] { return LogLines(L"0035 - Transmitted group ").size() == sent + 1 && Idle(part); }, 120000));
  EXPECT_EQ(StoredText(part, kSecondLine), Padded("TYPED HERE"));
  EXPECT_EQ(Text(SimBlock(0, 0x20 + number), kSecondLine), Padded("TYPED HERE"));
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

TEST_F(ArrivingPart, AnEditTheMachineRefusedIsOneUndoAwayWhenThePartIsReadBack) {
  const int number = UsedPart(false);
  ASSERT_NE(number, 0);
  HWND status = MakeStatusTarget();
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t part = m.FindPart(machine, 0, 0, unsigned(number));
  ASSERT_NE(part, kTreeItemNone);
  const std::vector<uint8_t> before = SimBlock(0, 0x20 + number);
  const std::string second = StoredText(part, kSecondLine);

  // Typed and left: the send is refused (the machine's firmware cannot run
  // the part's process), the part selected again and read back.
  ASSERT_TRUE(container->SelectItem(part));
  TypeLine(kSecondLine, L"REFUSED EDIT");
  const size_t received = LogLines(L"0034 - Received group").size();
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  ASSERT_TRUE(PumpUntil(
      [&] {
        return LogLines(L"0034 - Received group").size() == received + 1 && Idle(part) &&
               !(m.Flags(part) & itemflags::kNotCurrent);
      },
      120000))
      << [&] {
           std::string all;
           for (const std::wstring& l : LogLines(L"")) all += std::string(l.begin(), l.end()) + "\n";
           for (const std::wstring& l : g_statusTexts)
             all += "status: " + std::string(l.begin(), l.end()) + "\n";
           return all + "flags " + std::to_string(m.Flags(part));
         }();
  PumpUntil([&] { return KeptNotes() > 0; }, 2000);
  EXPECT_EQ(KeptNotes(), 1u);
  EXPECT_EQ(SimBlock(0, 0x20 + number), before) << "the edit did not go to the machine";
  EXPECT_EQ(StoredText(part, kSecondLine), second);
  ASSERT_EQ(container->StoreItemOf(TreeView_GetSelection(container->Tree())), part);
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_EQ(ShownText(kSecondLine), second);
  Undo();
  EXPECT_EQ(ShownText(kSecondLine), Padded("REFUSED EDIT"));
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

// A machine read again whole rebuilds its parts from what it sends; a part
// whose change did not reach it keeps that change one Undo away, as a part
// read by itself does. The change went nowhere: the machine refused the
// part and the directory that were sent (which leaves it to be read
// again). Read by Receive on its entry in the port's folder view, by
// selecting it, and by Rescan ports, which opens the port anew; and a part
// deleted at the machine meanwhile, whose change the status bar says is
// not kept.
class ArrivingMachine : public ArrivingPart {
 protected:
  // The machine refuses every command until the faults are cleared.
  static bool Fault(const std::string& kind) {
    return z4sim::Field(z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"" + kind + "\", \"count\": 100000}"),
                        "ok") == "true";
  }
  // Receive (Ctrl+R) with the focus on the machine's entry in the folder
  // view of its port.
  void ReceiveFromFolderView(uint32_t machine) {
    CWorkspaceModel& m = container->Model();
    ASSERT_TRUE(container->SelectItem(m.Store().GetParentItem(machine)));
    HWND pane = GetDlgItem(container->m_hWnd, 59699);
    HWND list = pane ? GetDlgItem(pane, 164) : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    SetFocus(list);
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, (LPARAM)&state);
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, 0);
    ASSERT_EQ(container->FocusedItem(), machine);
    Command(ID_RECEIVE);
  }
};

TEST_F(ArrivingMachine, AChangeThatDidNotReachTheMachineIsOneUndoAwayWhenTheMachineIsReadAgain) {
  const int number = UsedPart(true);
  ASSERT_NE(number, 0);
  HWND status = MakeStatusTarget();
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const int block = 0x20 + number;
  size_t rounds = 0;
  // Typed and left while the machine refuses every command: the send fails.
  auto typeAndFailToSend = [&](uint32_t part, const wchar_t* typed) {
    ASSERT_TRUE(container->SelectItem(part));
    TypeLine(kSecondLine, typed);
    ASSERT_TRUE(Fault("nak"));
    const size_t sent = LogLines(L"0035 - Transmitted group ").size();
    ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
    ASSERT_TRUE(PumpUntil(
        [&] {
          return Idle(part) && Idle(machine) && (m.Flags(part) & itemflags::kNotCurrent) &&
                 (m.Flags(machine) & itemflags::kNotCurrent);
        },
        180000));
    ASSERT_TRUE(Fault("clear"));
    ASSERT_EQ(LogLines(L"0035 - Transmitted group ").size(), sent);
    ASSERT_EQ(StoredText(part, kSecondLine), Padded(std::string(typed, typed + std::wcslen(typed)).c_str()));
  };
  // The machine read again, each time a new node.
  auto readAgain = [&](const std::function<void(uint32_t)>& read) {
    const size_t received = LogLines(L"0037 - Received Z4 <").size();
    const uint32_t before = machine;
    read(machine);
    return PumpUntil(
        [&] {
          machine = ReceivedMachine();
          return machine != kTreeItemNone && machine != before &&
                 LogLines(L"0037 - Received Z4 <").size() == received + 1;
        },
        180000);
  };

  auto keptOverARead = [&](const wchar_t* typed, const std::function<void(uint32_t)>& read) {
    SCOPED_TRACE(std::string(typed, typed + std::wcslen(typed)));
    uint32_t part = m.FindPart(machine, 0, 0, unsigned(number));
    ASSERT_NE(part, kTreeItemNone);
    const std::string second = StoredText(part, kSecondLine);
    std::string typedText(typed, typed + std::wcslen(typed));

    ASSERT_NO_FATAL_FAILURE(typeAndFailToSend(part, typed));
    // Meanwhile the machine's own copy of the part changed at its panel.
    std::vector<uint8_t> onMachine = SimBlock(0, block);
    std::memcpy(&onMachine[kThirdLine], Padded("FROM THE PANEL").data(), 20);
    PutSimBlock(0, block, onMachine.data());

    // Read again whole: the part is the machine's, the typed value one Undo
    // away, and nothing went to the machine.
    ASSERT_TRUE(readAgain(read));
    ++rounds;
    PumpUntil([&] { return KeptNotes() >= rounds; }, 2000);
    EXPECT_EQ(KeptNotes(), rounds);
    EXPECT_EQ(SimBlock(0, block), onMachine);
    part = m.FindPart(machine, 0, 0, unsigned(number));
    ASSERT_NE(part, kTreeItemNone);
    EXPECT_EQ(StoredText(part, kSecondLine), second);
    EXPECT_EQ(StoredText(part, kThirdLine), Padded("FROM THE PANEL"));
    ASSERT_TRUE(container->SelectItem(part));
    ASSERT_NE(container->RecordView(), nullptr);
    EXPECT_EQ(ShownText(kSecondLine), second);
    EXPECT_EQ(ShownText(kThirdLine), Padded("FROM THE PANEL"));
    Undo();
    EXPECT_EQ(ShownText(kSecondLine), Padded(typedText.c_str()));
    EXPECT_NE(ShownText(kThirdLine), Padded("FROM THE PANEL"));

    // Taken back and left, the user's version is stored and sent.
    const size_t sentNow = LogLines(L"0035 - Transmitted group ").size();
    ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
    ASSERT_TRUE(PumpUntil(
        [&] { return LogLines(L"0035 - Transmitted group ").size() == sentNow + 1 && Idle(part); }, 120000));
    EXPECT_EQ(Text(SimBlock(0, block), kSecondLine), Padded(typedText.c_str()));
  };
  keptOverARead(L"NOT SENT", [&](uint32_t machine) { ReceiveFromFolderView(machine); });
  keptOverARead(L"NOT SENT EITHER", [&](uint32_t machine) { ASSERT_TRUE(container->SelectItem(machine)); });
  keptOverARead(L"NOR THIS ONE", [&](uint32_t) {
    ASSERT_TRUE(Enabled(ID_RESCAN_PORTS));
    Command(ID_RESCAN_PORTS);
  });

  // A part the machine no longer has when it is read again: the user is
  // told that the change to it could not be kept.
  const uint32_t part = m.FindPart(machine, 0, 0, unsigned(number));
  ASSERT_NE(part, kTreeItemNone);
  ASSERT_NO_FATAL_FAILURE(typeAndFailToSend(part, L"NOT KEPT"));
  std::vector<uint8_t> directory = SimBlock(0, 0x20);
  directory[96 + number] &= 0x7F;  // deleted at the machine's panel
  PutSimBlock(0, 0x20, directory.data());
  const std::vector<uint8_t> onMachine = SimBlock(0, block);
  ASSERT_TRUE(readAgain([&](uint32_t machine) { ASSERT_TRUE(container->SelectItem(machine)); }));
  EXPECT_EQ(m.FindPart(machine, 0, 0, unsigned(number)), kTreeItemNone);
  auto lacking = [&] {
    size_t n = 0;
    for (const std::wstring& t : g_statusTexts)
      n += t.find(L"which no longer has part") != std::wstring::npos;
    return n;
  };
  PumpUntil([&] { return lacking() > 0; }, 2000);
  EXPECT_EQ(lacking(), 1u);
  EXPECT_EQ(KeptNotes(), rounds);
  EXPECT_EQ(SimBlock(0, block), onMachine);
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

}  // namespace
