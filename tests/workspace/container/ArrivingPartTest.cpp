// A part that comes from the machine over changes of the user's that the
// machine did not get keeps them one Undo away, and the status bar says so:
// a value typed into the sheet of a part that is then received again, and
// an edit whose send was refused, after which the program reads the part
// back. The machine keeps its bytes until the user's version is stored and
// sent. Typing needs the focus: a computer of its own.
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

}  // namespace
