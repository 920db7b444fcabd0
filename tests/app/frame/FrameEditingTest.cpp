// The workspace in the program's own main window: the program's application
// object and frame run in this process over the real switch and server
// object, on pools the independent pool writer made. Keys go through the
// program's message loop, so that the frame's accelerators see them first:
// Delete and Ctrl+Z in the folder view's name editor and in a sheet cell's
// editor stay in the editor; Read Only is switched both ways by the main
// window's command with a part shown. The tool bar's labels are whole at
// every font size.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "classlib/window/MessageLoop.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/frame.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/welddata/FindCell.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/files/Fixtures.h"
#include "welddata/view/DynCtrl.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/win/Stores.h"

namespace {

using wintest::PumpUntil;

constexpr UINT kReadOnlyCommand = 34078;
constexpr int kPreflowKind = 6, kPreflowOffset = 120;  // gas preflow, 0.02 s steps

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

void Put(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(std::string(path.begin(), path.end()), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::wstring TextOf(HWND h) {
  wchar_t text[256] = {};
  GetWindowTextW(h, text, 256);
  return text;
}

class FrameEditing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string folder = z4test::ScratchDir() + "\\program";
    CreateDirectoryA(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
    app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    DeleteFileW(app->Profile().Path().c_str());
    // Every port known and closed: the window opens no line.
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), 40);
    app->Profile().WriteInt(L"MAIN_WINDOW", L"ReadOnly", 0);
    const StorePaths paths = StorePaths::Defaults();
    Put(paths.devicePool, Fixture("nested.bin"));
    Put(paths.partPool, Fixture("parts_nested.bin"));
    server = new switchtest::CInProcessSwitch(L"FrameEditing");
    if (!server->Start(MakeObject)) return;
    app->SetMainWindowFactory(&z4::CreateMainFrame);
    if (!app->CreateMainWindow()) return;
    frame = static_cast<z4::CMainFrame*>(app->m_pMainWnd);
    container = dynamic_cast<CWorkspaceContainer*>(frame->Workspace());
  }

  void SetUp() override {
    ASSERT_TRUE(server && server->Started());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(container, nullptr);
    SetForegroundWindow(frame->m_hWnd);
    Pump();
    if (IsReadOnlyMode()) SetReadOnlyMode(FALSE);
  }

  // The program's message loop handles what is waiting, for a while.
  static void Pump(int ms = 100) {
    const DWORD end = GetTickCount() + DWORD(ms);
    do {
      wndlib::PumpWaitingMessages(1000, frame);
      Sleep(5);
    } while (int(end - GetTickCount()) > 0);
  }

  // A key pressed in the window with the focus, as the keyboard hands it to
  // the message loop (Ctrl held when asked).
  static void Press(WPARAM key, bool ctrl = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND focus = GetFocus();
    const UINT scan = MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC);
    PostMessageW(focus, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageW(focus, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000);
    Pump(50);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0;
    SetKeyboardState(keys);
  }
  static void Type(HWND edit, const std::wstring& text) {
    for (wchar_t ch : text) PostMessageW(edit, WM_CHAR, ch, 1);
    Pump(30);
  }

  CWorkspaceModel& Model() { return container->Model(); }
  HWND Tree() { return container->Tree(); }
  // The item under the pool top whose labels lead there.
  uint32_t Find(uint32_t top, const std::vector<std::wstring>& labels) {
    uint32_t at = top;
    for (const std::wstring& label : labels) {
      uint32_t next = kTreeItemNone;
      for (uint32_t c : Model().Children(at))
        if (Model().Label(c) == label) next = c;
      if (next == kTreeItemNone) return kTreeItemNone;
      at = next;
    }
    return at;
  }
  // The pool machine's part "Cell 1 G0P5", whichever number label it shows.
  uint32_t PoolPart() {
    const std::wstring name = L"Cell 1 G0P5";
    std::vector<uint32_t> open{Model().FindRoot(itemflags::kDevicePool)};
    while (!open.empty()) {
      const uint32_t at = open.back();
      open.pop_back();
      const std::wstring label = Model().Label(at);
      if ((Model().Flags(at) & itemflags::kPart) && label.size() >= name.size() &&
          label.compare(label.size() - name.size(), name.size(), name) == 0)
        return at;
      for (uint32_t c : Model().Children(at)) open.push_back(c);
    }
    return kTreeItemNone;
  }
  std::vector<uint8_t> Stored(uint32_t part) {
    PartRecord r{};
    EXPECT_TRUE(Model().GetPartRecord(part, r, nullptr, nullptr, true));
    return std::vector<uint8_t>(r.record.bytes, r.record.bytes + 256);
  }
  // Shows the item as a click in the tree does.
  void Show(uint32_t item) {
    ASSERT_TRUE(container->SelectItem(item));
    SetFocus(Tree());
    Pump(100);
  }
  // The shown sheet's editor on the gas preflow cell; null when it did not open.
  HWND OpenPreflowEditor() {
    CSchweissView* sheet = container->RecordView();
    if (!sheet) return nullptr;
    const int cell = FindCell(sheet->Sheet(), kPreflowKind, kPreflowOffset);
    if (cell < 0 || !sheet->BeginEdit(cell, false)) return nullptr;
    Pump(30);
    return sheet->Editor() ? sheet->Editor()->Window() : nullptr;
  }

  static inline z4::CZ4ToolApp* app = nullptr;
  static inline switchtest::CInProcessSwitch* server = nullptr;
  static inline z4::CMainFrame* frame = nullptr;
  static inline CWorkspaceContainer* container = nullptr;
};

TEST_F(FrameEditing, DeleteAndUndoKeysStayInTheNameEditorAndTheCellEditor) {
  wintest::ModalResponder questions;  // any question (Delete's) is answered No
  for (int i = 0; i < 4; ++i) questions.Queue(IDNO);

  // The folder view's name editor, opened with F2 on the entry.
  const uint32_t pool = Model().FindRoot(itemflags::kDevicePool);
  Show(pool);
  HWND view = GetDlgItem(container->m_hWnd, 59699);
  ASSERT_NE(view, nullptr);
  HWND list = FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr);
  ASSERT_NE(list, nullptr);
  LVFINDINFOW find{};
  find.flags = LVFI_STRING;
  find.psz = L"Hall 7";
  const int entry = (int)SendMessageW(list, LVM_FINDITEMW, (WPARAM)-1, (LPARAM)&find);
  ASSERT_GE(entry, 0);
  SetFocus(list);
  LVITEMW state{};
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, entry, (LPARAM)&state);
  SendMessageW(list, LVM_SETSELECTIONMARK, 0, entry);
  Press(VK_F2);
  HWND name = (HWND)SendMessageW(list, LVM_GETEDITCONTROL, 0, 0);
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(GetFocus(), name);
  ASSERT_EQ(TextOf(name), L"Hall 7");
  SendMessageW(name, EM_SETSEL, 0, -1);
  Type(name, L"Shed");
  ASSERT_EQ(TextOf(name), L"Shed");
  Press('Z', true);
  EXPECT_EQ(TextOf(name), L"Hall 7") << "Ctrl+Z undoes the typing";
  SendMessageW(name, EM_SETSEL, 0, 0);
  Press(VK_DELETE);
  EXPECT_EQ(TextOf(name), L"all 7") << "Delete deletes the character after the caret";
  Press(VK_ESCAPE);
  EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0) << "Escape ends the edit";
  EXPECT_NE(Find(pool, {L"Hall 7"}), kTreeItemNone);

  // A cell of the shown part's sheet.
  const uint32_t part = PoolPart();
  ASSERT_NE(part, kTreeItemNone);
  Show(part);
  const std::vector<uint8_t> before = Stored(part);
  HWND cell = OpenPreflowEditor();
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(GetFocus(), cell);
  const std::wstring shown = TextOf(cell);
  ASSERT_GE(shown.size(), 2u);
  SendMessageW(cell, EM_SETSEL, 0, -1);
  Type(cell, L"0.7");
  ASSERT_EQ(TextOf(cell), L"0.7");
  Press('Z', true);
  EXPECT_EQ(TextOf(cell), shown) << "Ctrl+Z undoes the typing";
  SendMessageW(cell, EM_SETSEL, 0, 0);
  Press(VK_DELETE);
  EXPECT_EQ(TextOf(cell), shown.substr(1)) << "Delete deletes the character after the caret";
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_NE(container->RecordView()->Editor(), nullptr) << "the editor is still open";
  Press(VK_ESCAPE);
  EXPECT_EQ(container->RecordView()->Editor(), nullptr) << "Escape ends the edit";

  // Neither editor's Delete reached the workspace's Delete: nothing was
  // asked, the part is where it was, as stored.
  EXPECT_TRUE(questions.seen.empty()) << testing::PrintToString(questions.seen);
  EXPECT_EQ(PoolPart(), part);
  Show(pool);
  EXPECT_EQ(Stored(part), before);
}

TEST_F(FrameEditing, ReadOnlySwitchedByTheMainWindowsCommandLocksAndFreesTheShownPart) {
  const uint32_t part = PoolPart(), pool = Model().FindRoot(itemflags::kDevicePool);
  ASSERT_NE(part, kTreeItemNone);
  Show(part);
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_FALSE(container->RecordView()->Sheet().ReadOnly());
  const std::vector<uint8_t> before = Stored(part);

  // On: the shown sheet takes no edit, and leaving the part stores nothing.
  frame->SendMessage(WM_COMMAND, kReadOnlyCommand, 0);
  Pump();
  ASSERT_TRUE(IsReadOnlyMode());
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_EQ(container->Selection(), part);
  EXPECT_TRUE(container->RecordView()->Sheet().ReadOnly());
  EXPECT_EQ(OpenPreflowEditor(), nullptr) << "no editor opens";
  Show(pool);
  EXPECT_EQ(Stored(part), before);

  // Off again with the part shown: the same sheet takes the edit, which is
  // stored when the part is left.
  Show(part);
  frame->SendMessage(WM_COMMAND, kReadOnlyCommand, 0);
  Pump();
  ASSERT_FALSE(IsReadOnlyMode());
  ASSERT_NE(container->RecordView(), nullptr);
  EXPECT_FALSE(container->RecordView()->Sheet().ReadOnly());
  HWND cell = OpenPreflowEditor();
  ASSERT_NE(cell, nullptr);
  SendMessageW(cell, EM_SETSEL, 0, -1);
  Type(cell, L"0.70");
  Press(VK_RETURN);
  Show(pool);
  const std::vector<uint8_t> after = Stored(part);
  EXPECT_EQ(after[kPreflowOffset], 35) << "0.70 s in steps of 0.02 s";
}

// Every label of the tool bar drawn whole, at the first font size and after
// two steps of Font size +: the control draws a label between the button's
// edges and cuts what does not fit there with an ellipsis.
TEST_F(FrameEditing, EveryToolBarLabelIsWholeAtTheFirstFontAndTwoStepsLarger) {
  HWND bar = GetDlgItem(frame->m_hWnd, IDW_MAIN_TOOLBAR);
  ASSERT_NE(bar, nullptr);
  auto check = [&](const char* when) {
    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageW(bar, WM_GETFONT, 0, 0));
    const int edge = GetSystemMetrics(SM_CXEDGE);
    int labels = 0;
    for (int i = 0; i < int(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0)); ++i) {
      TBBUTTON b{};
      SendMessageW(bar, TB_GETBUTTON, i, (LPARAM)&b);
      wchar_t text[256] = {};
      if ((b.fsStyle & BTNS_SEP) || SendMessageW(bar, TB_GETBUTTONTEXTW, b.idCommand, 0) <= 0) continue;
      SendMessageW(bar, TB_GETBUTTONTEXTW, b.idCommand, (LPARAM)text);
      RECT extent{}, button{};
      DrawTextW(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
      SendMessageW(bar, TB_GETITEMRECT, i, (LPARAM)&button);
      EXPECT_LE(extent.right - extent.left, button.right - button.left - 2 * edge)
          << when << ": " << std::string(text, text + wcslen(text));
      ++labels;
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    EXPECT_GE(labels, 15) << when;
  };
  check("first font");
  for (int step = 0; step < 2; ++step) {
    const LRESULT before = SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0);
    Pump(350);  // one step of the font size per 301 ms
    frame->SendMessage(WM_COMMAND, ID_FONT_LARGER, 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
          wndlib::PumpWaitingMessages(1000, frame);
          return SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0) != before;
        },
        10000));
  }
  check("two steps larger");
  for (int step = 0; step < 2; ++step) {
    Pump(350);
    frame->SendMessage(WM_COMMAND, ID_FONT_SMALLER, 0);
  }
  Pump(350);
}

}  // namespace
