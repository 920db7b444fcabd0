// The welding sheet in the program's own main window: the program's
// application object and frame run in this process over the real switch and
// server object, on a part pool written by the program's pool writer. The
// user's steps arrive as mouse and key messages through the program's
// message loop: a list choice applies its dependent-value rules, a live step
// that changes which cells show leaves the editor open on its cell, Ctrl+E
// in the shown sheet writes the view's own export with what it shows, a
// pasted block that is no record is refused, and the service password that
// an administrator sets with "Z4Tool /SETPASSWORD SERVICE" is the one the
// sheet asks for.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "classlib/window/MessageLoop.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/access.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/files/Fixtures.h"
#include "welddata/compute/Materials.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/view/DynCtrl.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/files/win/Stores.h"

namespace {

constexpr UINT kPasteCommand = 57637;
constexpr int kPreflowKind = 6, kPreflowOffset = 120;  // gas preflow, 0.02 s steps
constexpr int kModeKind = 12, kDiameterKind = 19, kProcessKind = 37, kLevelKind = 11;
constexpr int kNoOffset = 255;
constexpr unsigned kNotPastedText = 64036, kAngleEndText = 64039, kInvalidPassword = 61648;
constexpr unsigned kExportFailed = 64174, kPasswordSet = 64573, kPasswordCleared = 64574;
constexpr UINT kRedoCommand = 57644;

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

void Put(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(std::string(path.begin(), path.end()), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The parts of the test, each named by its first text line.
Rec Named(Rec r, const char* name) {
  r.Text(176, name, 20);
  return r;
}
Rec ExternPart() {
  Rec r = PlausiblePart(0);
  for (int i = 33; i <= 38; ++i) r[i] = uint8_t(40 + i);  // program times
  return Named(r, "Mode extern");
}
Rec AnglePart() {
  Rec r = PlausiblePart(0);
  for (int n = 1; n <= 7; ++n) r[Off::NextProgram + n] = 0;  // every next program "Extern"
  return Named(r, "Mode angle");
}
Rec EndCraterPart() {
  Rec r = PlausiblePart(0);
  r[Off::Programs] = 0x3F;  // P7 off: its cells show with an end crater only
  r[Off::EndCrater] = 0;
  return Named(r, "End crater");
}
Rec GasPart() {
  Rec r = PlausiblePart(10);  // cold wire: no gas is a value of its own
  return Named(r, "Cold wire gas");
}
// A material applied from a descriptor: its defaults depend on the diameter.
Rec DiameterPart() {
  Rec r = PlausiblePart(0);
  r[Off::Options175] |= k175FromDescriptor;
  for (int i = 151; i <= 158; ++i) r[i] = uint8_t(90 + i - 151);
  return Named(r, "Wire diameter");
}
Rec NoRecordPart() {
  Rec r = PlausiblePart(0);
  r[Off::Process] = 0xFF;  // no record (process byte 11 or more): the sheet shows nothing
  return Named(r, "Not a record");
}
std::vector<Rec> TestParts() {
  return {ExternPart(),
          Named(ExternPart(), "Mode extern too"),
          AnglePart(),
          DiameterPart(),
          Named(PlausiblePart(0), "Process"),
          EndCraterPart(),
          GasPart(),
          Named(PlausiblePart(0), "Export part"),
          NoRecordPart(),
          Named(PlausiblePart(0), "Paste target"),
          Named(PlausiblePart(0), "Service level")};
}

// The part pool file as the program writes it.
std::vector<uint8_t> PartPool() {
  CWorkspaceModel model;
  model.BuildFixedShape();
  for (const Rec& r : TestParts()) {
    WeldDataRecord record{};
    memcpy(record.bytes, r.b, 256);
    model.AddPartToPool(record);
  }
  return WritePool(model, model.FindRoot(itemflags::kPartPool), PoolKind::kParts);
}

// Every error text the sheet flashes in the status bar, as the status bar
// receives it (sent in this thread).
std::vector<std::wstring> g_flashed;
LRESULT CALLBACK WatchStatus(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (m->message == StatusErrorMessage() && m->lParam)
      g_flashed.push_back(reinterpret_cast<const wchar_t*>(m->lParam));
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
bool Contains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::wstring& t) { return t.find(part) != std::wstring::npos; });
}

std::wstring TextOf(HWND h) {
  wchar_t text[256] = {};
  GetWindowTextW(h, text, 256);
  return text;
}

// The texts of a dialog's static controls.
BOOL CALLBACK CollectStatics(HWND child, LPARAM l) {
  wchar_t cls[16] = {};
  GetClassNameW(child, cls, 16);
  if (!lstrcmpiW(cls, L"Static")) *reinterpret_cast<std::wstring*>(l) += TextOf(child);
  return TRUE;
}

void ClickButton(HWND dlg, int id) {
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dlg, id)));
}

// "Z4Tool /SETPASSWORD SERVICE" as an administrator runs it, the password
// on its standard input; its exit code.
DWORD SetServicePasswordWithProgram(const std::string& line, unsigned message) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return 0xFFFFFFFF;
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  WriteFile(writeEnd, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(writeEnd);
  // The program's answer goes to the message log instead of a box.
  const std::wstring log = Wide(z4test::ScratchDir()) + L"\\password-messages.txt";
  DeleteFileW(log.c_str());
  SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", log.c_str());
  std::wstring command = L"\"" + Wide(z4test::ProgramPath("Z4Tool.exe")) + L"\" /SETPASSWORD SERVICE";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = readEnd;
  si.hStdOutput = si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  DWORD code = 0xFFFFFFFF;
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    // The program's own windows are not this thread's: wait, still answering
    // this thread's messages.
    wintest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 60000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(readEnd);
  SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", nullptr);
  std::ifstream in(std::string(log.begin(), log.end()), std::ios::binary);
  const std::string said(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(said.find(std::to_string(message)), std::string::npos) << said;
  return code;
}

class FrameSheet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string folder = z4test::ScratchDir() + "\\sheet-program";
    CreateDirectoryA(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(Wide(folder));
    app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    DeleteFileW(app->Profile().Path().c_str());
    // Every port known and closed: the window opens no line.
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), 40);
    app->Profile().WriteInt(L"MAIN_WINDOW", L"ReadOnly", 0);
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    results = here;
    const StorePaths paths = StorePaths::Defaults();
    Put(paths.devicePool, Fixture("nested.bin"));
    Put(paths.partPool, PartPool());
    server = new switchtest::CInProcessSwitch(L"FrameSheet");
    if (!server->Start(MakeObject)) return;
    // The program's parts as its start connects them: its settings, status
    // bar and export profile.
    app->ConnectProgramParts();
    app->SetMainWindowFactory(&z4::CreateMainFrame);
    if (!app->CreateMainWindow()) return;
    frame = static_cast<z4::CMainFrame*>(app->m_pMainWnd);
    container = dynamic_cast<CWorkspaceContainer*>(frame->Workspace());
    frame->SetWindowPos(nullptr, 0, 0, 1260, 980, SWP_NOZORDER);
    statusHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchStatus, nullptr, GetCurrentThreadId());
  }

  void SetUp() override {
    ASSERT_TRUE(server && server->Started());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(container, nullptr);
    SetForegroundWindow(frame->m_hWnd);
    Pump();
    if (IsReadOnlyMode()) SetReadOnlyMode(FALSE);
    g_flashed.clear();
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
  // A click of the left button at a point of the window, as the mouse
  // hands it to the message loop.
  static void Click(HWND h, POINT p) {
    PostMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    Pump(60);
  }

  CWorkspaceModel& Model() { return container->Model(); }
  HWND Tree() { return container->Tree(); }
  CSchweissView* View() { return container->RecordView(); }
  uint32_t PartPoolTop() { return Model().FindRoot(itemflags::kPartPool); }
  uint32_t Part(const std::wstring& name) {
    for (uint32_t c : Model().Children(PartPoolTop()))
      if (Model().Label(c) == name) return c;
    return kTreeItemNone;
  }
  std::vector<uint8_t> Stored(uint32_t part) {
    PartRecord r{};
    EXPECT_TRUE(Model().GetPartRecord(part, r, nullptr, nullptr, true));
    return std::vector<uint8_t>(r.record.bytes, r.record.bytes + 256);
  }
  // The record the view shows, read back as the workspace reads it.
  std::vector<uint8_t> Shown() {
    std::vector<uint8_t> r(256);
    EXPECT_TRUE(View()->GetData(r.data(), r.size()));
    return r;
  }
  // Shows the part as a click in the tree does.
  void Show(uint32_t item) {
    ASSERT_NE(item, kTreeItemNone);
    ASSERT_TRUE(container->SelectItem(item));
    SetFocus(Tree());
    Pump(150);
  }
  void ShowPart(const std::wstring& name) {
    Show(Part(name));
    ASSERT_NE(View(), nullptr) << "the record view shows " << std::string(name.begin(), name.end());
    RedrawWindow(View()->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  // Leaves the part (the pool shown), which stores the sheet's edits.
  void Leave() { Show(PartPoolTop()); }

  // The cell's rectangle in the view, scrolled into the client area first.
  RECT CellRect(int cell) {
    HWND view = View()->m_hWnd;
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT r{}, client{};
    EXPECT_TRUE(View()->Painter().GetCellRect(cell, &r)) << "cell " << cell;
    GetClientRect(view, &client);
    if (r.bottom > client.bottom || r.top < 0) {
      const int pos = GetScrollPos(view, SB_VERT) + (r.top - client.bottom / 2);
      SendMessageW(view, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, std::max(pos, 0)), 0);
      RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      View()->Painter().GetCellRect(cell, &r);
    }
    return r;
  }
  // A short click on the cell: its editor opens (a two-choice cell switches).
  void ClickCell(int cell) {
    const RECT r = CellRect(cell);
    Click(View()->m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  // The list editor's item chosen with the mouse as a user does, in one of
  // two ways. Turning the wheel over the closed list steps through its
  // items, each step shown at once (a live value change: the dependent
  // cells follow while the list is open); a click elsewhere on the sheet
  // then ends the editor. Or a click on the closed list drops it, and a
  // click on the item in the dropped box takes it and closes the box.
  // False when the list has no such item.
  enum class Mouse { kWheel, kDroppedList };
  bool ChooseWithMouse(const std::wstring& item, Mouse how = Mouse::kWheel) {
    CDynCtrl* editor = View()->Editor();
    if (!editor) return false;
    HWND combo = editor->Window();
    const int index = int(SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(item.c_str())));
    if (index < 0) return false;
    RECT c{};
    GetClientRect(combo, &c);
    if (how == Mouse::kWheel) {
      POINT at{c.right / 2, c.bottom / 2};
      ClientToScreen(combo, &at);
      for (int n = 0; n < 12; ++n) {
        const int now = int(SendMessageW(combo, CB_GETCURSEL, 0, 0));
        if (now == index) break;
        const short delta = now < index ? -WHEEL_DELTA : WHEEL_DELTA;
        PostMessageW(combo, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
        Pump(80);
        if (!View()->Editor()) return false;  // the editor went away while stepping
      }
      if (int(SendMessageW(combo, CB_GETCURSEL, 0, 0)) != index) return false;
      // A click on the sheet's margin, right of every cell.
      RECT client{};
      GetClientRect(View()->m_hWnd, &client);
      Click(View()->m_hWnd, POINT{client.right - 3, client.bottom - 3});
      Pump(100);
      return true;
    }
    Click(combo, POINT{c.right / 2, c.bottom / 2});
    COMBOBOXINFO info{sizeof info};
    if (!GetComboBoxInfo(combo, &info) || !IsWindowVisible(info.hwndList)) return false;
    RECT r{};
    SendMessageW(info.hwndList, LB_GETITEMRECT, WPARAM(index), LPARAM(&r));
    Click(info.hwndList, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Pump(100);
    return true;
  }
  // The cell's list editor opened with a click and its item chosen with the
  // mouse; the record shown afterwards.
  std::vector<uint8_t> ChooseInCell(int kind, int offset, const std::wstring& item,
                                    Mouse how = Mouse::kWheel) {
    const int cell = FindCell(View()->Sheet(), kind, offset);
    EXPECT_GE(cell, 0) << "kind " << kind;
    if (cell < 0) return {};
    ClickCell(cell);
    EXPECT_NE(View()->Editor(), nullptr) << "no list editor on the cell of kind " << kind;
    EXPECT_TRUE(ChooseWithMouse(item, how)) << std::string(item.begin(), item.end());
    Pump(100);
    EXPECT_EQ(View()->Editor(), nullptr) << "the editor has ended";
    return Shown();
  }
  int VisibleCells() {
    int n = 0;
    for (const DispRect& c : View()->Sheet().Cells()) n += (c.state & State::Visible) != 0;
    return n;
  }

  static inline z4::CZ4ToolApp* app = nullptr;
  static inline switchtest::CInProcessSwitch* server = nullptr;
  static inline z4::CMainFrame* frame = nullptr;
  static inline CWorkspaceContainer* container = nullptr;
  static inline HHOOK statusHook = nullptr;
  static inline std::wstring results;
};

// Mode "Extern" chosen in the list: the next programs and the program
// times are cleared, in the sheet and in the stored part.
TEST_F(FrameSheet, ModeExternChosenInTheListClearsNextProgramsAndProgramTimes) {
  ShowPart(L"Mode extern");
  const std::vector<uint8_t> before = Shown();
  ASSERT_EQ(before[Off::Mode], 0);
  ASSERT_NE(before[33], 0);
  const std::vector<uint8_t> after = ChooseInCell(kModeKind, Off::Mode, L"Extern");
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(after[Off::Mode], 2);
  for (int i = 40; i <= 46; ++i) EXPECT_EQ(after[i], 0) << "next program byte " << i;
  for (int i = 33; i <= 38; ++i) EXPECT_EQ(after[i], 0) << "program time byte " << i;
  Leave();
  EXPECT_EQ(Stored(Part(L"Mode extern")), after);
}

// The same choice made in the dropped list with a click on its item.
TEST_F(FrameSheet, ModeExternChosenInTheDroppedListClearsNextProgramsAndProgramTimes) {
  ShowPart(L"Mode extern too");
  ASSERT_NE(Shown()[33], 0);
  const std::vector<uint8_t> after = ChooseInCell(kModeKind, Off::Mode, L"Extern", Mouse::kDroppedList);
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(after[Off::Mode], 2);
  for (int i = 40; i <= 46; ++i) EXPECT_EQ(after[i], 0) << "next program byte " << i;
  for (int i = 33; i <= 38; ++i) EXPECT_EQ(after[i], 0) << "program time byte " << i;
}

// Mode "Angle" chosen in the list: every next program "Extern" points at the
// following program (the last at "End"), with no correction told.
TEST_F(FrameSheet, ModeAngleChosenInTheListPointsNextProgramsAtTheFollowingOnes) {
  ShowPart(L"Mode angle");
  ASSERT_EQ(Shown()[Off::NextProgram + 1], 0);
  const std::vector<uint8_t> after = ChooseInCell(kModeKind, Off::Mode, L"Angle");
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(after[Off::Mode], 3);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(after[Off::NextProgram + n], n + 1) << "P" << n;
  EXPECT_EQ(after[Off::NextProgram + 7], 8) << "P7 ends";
  const std::wstring angleEnd = L"EXTERN is an invalid next Program";
  EXPECT_FALSE(Contains(g_flashed, angleEnd)) << "no " << kAngleEndText << " correction";
  Leave();
  EXPECT_EQ(Stored(Part(L"Mode angle")), after);
}

// A wire diameter chosen in the list: the material's defaults for it are
// applied, and the voltage corrections of processes 0-2 reset.
TEST_F(FrameSheet, AWireDiameterChosenInTheListAppliesTheMaterialDefaults) {
  ShowPart(L"Wire diameter");
  const std::vector<uint8_t> before = Shown();
  ASSERT_EQ(before[Off::Diameter], 10);
  std::vector<uint8_t> expected = before;
  expected[Off::Diameter] = 12;
  ApplyMaterialDefaults(expected.data());
  std::vector<int> defaults = {7, 8, 9, 10, 13};
  for (int i = 0; i < 7; ++i)
    for (int base : {72, 80, 88}) defaults.push_back(base + i);
  bool differs = false;
  for (int i : defaults) differs |= expected[i] != before[i];
  ASSERT_TRUE(differs) << "the defaults of 1.2 mm are those of 1.0 mm: nothing to see";
  const std::vector<uint8_t> after = ChooseInCell(kDiameterKind, Off::Diameter, L"1.2");
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(after[Off::Diameter], 12);
  for (int i : defaults) EXPECT_EQ(int(after[i]), int(expected[i])) << "byte " << i;
  for (int i = 24; i <= 30; ++i) EXPECT_EQ(after[i], 125) << "voltage correction byte " << i;
}

// A process chosen in the list while the list is open: the sheet of the new
// kind shows the record exactly as the sheet object computes that choice,
// and no value lands in a cell of the new kind's template by an old index.
TEST_F(FrameSheet, AProcessChosenInTheListShowsTheNewKindWithTheRecordTheSheetComputes) {
  ShowPart(L"Process");
  const std::vector<uint8_t> before = Shown();
  ASSERT_EQ(before[Off::Process], 0);
  // The same choice made on a windowless sheet of the record.
  SchweissDaten reference;
  std::vector<uint8_t> start = before;
  reference.SetData(start.data());
  const int cell = FindCell(reference, kProcessKind, kNoOffset);
  ASSERT_GE(cell, 0);
  EditDescriptor d;
  ASSERT_TRUE(reference.GetEditInfo(cell, d, false));
  ASSERT_GE(d.items.size(), 2u);
  // The next process in the list: one step of the wheel.
  d.selected = d.selected + 1 < int(d.items.size()) ? d.selected + 1 : d.selected - 1;
  const std::wstring other = d.items[size_t(d.selected)];
  ASSERT_TRUE(reference.ApplyEdit(cell, d, true));
  std::vector<uint8_t> expected(256);
  reference.GetData(expected.data(), expected.size());
  ASSERT_NE(expected[Off::Process], 0);

  const std::vector<uint8_t> after = ChooseInCell(kProcessKind, kNoOffset, other);
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(View()->Sheet().Kind(), expected[Off::Process]);
  EXPECT_EQ(after, expected);
  EXPECT_EQ(View()->Sheet().Cells().size(), SheetTemplate(expected[Off::Process]).size());
  // Undo brings the process back with its sheet.
  SetFocus(View()->m_hWnd);
  Press('Z', true);
  EXPECT_EQ(View()->Sheet().Kind(), 0);
  EXPECT_EQ(Shown(), before);
}

// Spinning the end crater up from 0 makes program 7's cells show: the editor
// stays open on the end crater cell at its new place, and goes on spinning.
TEST_F(FrameSheet, ASpinStepThatShowsCellsLeavesTheEditorOpenOnItsCell) {
  ShowPart(L"End crater");
  const int cell = FindCell(View()->Sheet(), 1, Off::EndCrater);
  ASSERT_GE(cell, 0);
  const int shownBefore = VisibleCells();
  ClickCell(cell);
  ASSERT_NE(View()->Editor(), nullptr);
  HWND edit = View()->Editor()->Window();
  ASSERT_EQ(GetFocus(), edit);
  Press(VK_UP);
  Pump(100);
  EXPECT_EQ(View()->Sheet().Record()[Off::EndCrater], 1);
  EXPECT_GT(VisibleCells(), shownBefore) << "P7's cells show with an end crater";
  ASSERT_NE(View()->Editor(), nullptr) << "the editor stays open";
  EXPECT_EQ(View()->EditedCell(), cell);
  EXPECT_EQ(GetFocus(), View()->Editor()->Window());
  // Over its cell at the cell's new place.
  RECT cellRect{}, editorRect{};
  ASSERT_TRUE(View()->Painter().GetCellRect(cell, &cellRect));
  GetWindowRect(View()->Editor()->Outer(), &editorRect);
  MapWindowPoints(nullptr, View()->m_hWnd, reinterpret_cast<POINT*>(&editorRect), 2);
  RECT overlap{};
  EXPECT_TRUE(IntersectRect(&overlap, &cellRect, &editorRect));
  EXPECT_GE(overlap.bottom - overlap.top, (cellRect.bottom - cellRect.top) / 2);
  Press(VK_UP);
  EXPECT_EQ(View()->Sheet().Record()[Off::EndCrater], 2);
  Press(VK_RETURN);
  EXPECT_EQ(View()->Editor(), nullptr);
  EXPECT_EQ(Shown()[Off::EndCrater], 2);
  // Undo takes the whole spin back as one step.
  SetFocus(View()->m_hWnd);
  Press('Z', true);
  EXPECT_EQ(Shown()[Off::EndCrater], 0);
  EXPECT_EQ(VisibleCells(), shownBefore);
}

// Spinning the cold wire's gas quantity below its lowest flow gives no gas,
// which hides the gas cells: the editor stays open on the quantity.
TEST_F(FrameSheet, ASpinStepThatHidesCellsLeavesTheEditorOpenOnItsCell) {
  ShowPart(L"Cold wire gas");
  const int cell = FindCell(View()->Sheet(), 34, Off::GasQuantity);
  ASSERT_GE(cell, 0);
  ASSERT_EQ(View()->Sheet().Record()[Off::GasQuantity], 25);
  const int shownBefore = VisibleCells();
  ClickCell(cell);
  ASSERT_NE(View()->Editor(), nullptr);
  Press(VK_DOWN);
  Pump(100);
  EXPECT_EQ(View()->Sheet().Record()[Off::GasQuantity], 0);
  EXPECT_LT(VisibleCells(), shownBefore) << "no gas: the gas cells go";
  ASSERT_NE(View()->Editor(), nullptr) << "the editor stays open";
  EXPECT_EQ(View()->EditedCell(), cell);
  Press(VK_UP);
  EXPECT_EQ(View()->Sheet().Record()[Off::GasQuantity], 25);
  EXPECT_NE(View()->Editor(), nullptr);
  Press(VK_ESCAPE);
  EXPECT_EQ(View()->Editor(), nullptr);
  EXPECT_EQ(Shown()[Off::GasQuantity], 25);
}

// Ctrl+E with the shown sheet focused writes the view's own export with
// what the sheet shows: an edit not yet stored, and a value still being
// typed. Python's parsers read the files (check_sheet_export.py).
TEST_F(FrameSheet, CtrlEInTheShownSheetWritesItsHtmlPageAndCsvWithTheUnsentEdit) {
  ShowPart(L"Export part");
  const uint32_t part = Part(L"Export part");
  const std::vector<uint8_t> stored = Stored(part);
  const int cell = FindCell(View()->Sheet(), kPreflowKind, kPreflowOffset);
  ASSERT_GE(cell, 0);
  auto exportAs = [&](int filter, const std::wstring& name) {
    const std::wstring path = results + L"\\" + name;
    DeleteFileW(path.c_str());
    app->Profile().WriteInt(L"Setup", L"StdFilterIndex", filter);
    bool asked = false;
    wintest::DialogDriver answer(cmb1, {[&](HWND dialog) {
                                   for (int id : {cmb13, edt1})
                                     if (GetDlgItem(dialog, id)) SetDlgItemTextW(dialog, id, path.c_str());
                                   asked = true;
                                   ClickButton(dialog, IDOK);
                                   return true;
                                 }});
    Press('E', true);
    Pump(200);
    EXPECT_TRUE(asked) << "the view's save dialog";
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "written";
    EXPECT_EQ(GetFileAttributesW((path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES) << "moved in";
  };
  // An edit ended with Enter: in the sheet, not yet stored.
  ClickCell(cell);
  ASSERT_NE(View()->Editor(), nullptr);
  HWND edit = View()->Editor()->Window();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  Type(edit, L"0.70");
  Press(VK_RETURN);
  ASSERT_EQ(View()->Editor(), nullptr);
  SetFocus(View()->m_hWnd);
  exportAs(2, L"app_frame_sheet_export.htm");
  const std::wstring htmlValue = View()->Sheet().GetCellText(cell);
  EXPECT_EQ(Stored(part), stored) << "the export stores nothing";
  // A value still being typed when Ctrl+E comes.
  ClickCell(cell);
  ASSERT_NE(View()->Editor(), nullptr);
  edit = View()->Editor()->Window();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  Type(edit, L"0.74");
  exportAs(4, L"app_frame_sheet_export.csv");
  EXPECT_EQ(View()->Sheet().Record()[kPreflowOffset], 37) << "0.74 s taken into the sheet";
  const std::wstring csvValue = View()->Sheet().GetCellText(cell);
  // What the checker looks for: the part's name, and the preflow cell's
  // texts at its grid place.
  const DispRect& c = View()->Sheet().Cells()[size_t(cell)];
  std::ofstream expect(std::string(results.begin(), results.end()) + "\\app_frame_sheet_export.txt");
  expect << "Export part\n"
         << c.gridRow << "\t" << c.gridColumn << "\t" << std::string(htmlValue.begin(), htmlValue.end())
         << "\t" << std::string(csvValue.begin(), csvValue.end()) << "\n";
  EXPECT_EQ(std::string(htmlValue.begin(), htmlValue.end()), "0.70");
  EXPECT_EQ(std::string(csvValue.begin(), csvValue.end()), "0.74");
  Leave();
}

// Ctrl+E on a shown part that is no record: nothing to export, "Export
// failed!".
TEST_F(FrameSheet, CtrlEOnAShownPartWithNothingToExportSaysExportFailed) {
  ShowPart(L"Not a record");
  ASSERT_FALSE(View()->CanSaveToFile());
  wintest::ModalResponder answers;
  answers.Queue(IDOK);
  SetFocus(View()->m_hWnd);
  Press('E', true);
  Pump(200);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_NE(answers.seen[0].find(L"Export failed!"), std::wstring::npos) << kExportFailed;
}

// Paste on the shown sheet: a block that is no record is refused with a
// status text; a record is an edit like any other, normalized, stored when
// the part is left, and undone by Undo.
TEST_F(FrameSheet, APastedBlockThatIsNoRecordIsRefusedAndARecordIsAnEdit) {
  ShowPart(L"Paste target");
  const uint32_t part = Part(L"Paste target");
  const std::vector<uint8_t> before = Shown();
  auto put = [&](const uint8_t* bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 256);
    memcpy(GlobalLock(block), bytes, 256);
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(View()->PartFormat(), block), nullptr);
    CloseClipboard();
  };
  Rec kind11 = PlausiblePart(0);
  kind11[Off::Process] = 11;
  put(kind11.b);
  SetFocus(View()->m_hWnd);
  Press('V', true);
  EXPECT_TRUE(Contains(g_flashed, L"no welding record (record kind 11)")) << kNotPastedText;
  EXPECT_EQ(View()->Sheet().Kind(), 0);
  EXPECT_EQ(Shown(), before);
  // A record of process 1 whose program 3 follows itself: the sheet corrects
  // it as it corrects an edit.
  Rec looping = Named(PlausiblePart(1), "Pasted part");
  looping[Off::NextProgram + 3] = 3;
  put(looping.b);
  g_flashed.clear();
  frame->SendMessage(WM_COMMAND, kPasteCommand, 0);
  Pump(150);
  EXPECT_EQ(View()->Sheet().Kind(), 1);
  std::vector<uint8_t> normalized(looping.b, looping.b + 256);
  SchweissDaten::NormalizeRecord(normalized.data());
  ASSERT_NE(normalized, std::vector<uint8_t>(looping.b, looping.b + 256)) << "nothing to normalize";
  EXPECT_EQ(Shown(), normalized);
  EXPECT_TRUE(View()->Sheet().UserChanged());
  // Undo brings the part it replaced back, Redo the paste.
  SetFocus(View()->m_hWnd);
  Press('Z', true);
  EXPECT_EQ(View()->Sheet().Kind(), 0);
  EXPECT_EQ(Shown(), before);
  frame->SendMessage(WM_COMMAND, kRedoCommand, 0);
  Pump(100);
  EXPECT_EQ(Shown(), normalized);
  Leave();
  EXPECT_EQ(Stored(part), normalized);
}

// The service password is a setting of this computer that an administrator
// changes with "Z4Tool /SETPASSWORD SERVICE": afterwards operator level 2,
// chosen in the sheet's list, refuses the old password and takes the new.
TEST_F(FrameSheet, TheServicePasswordSetByTheAdministratorIsTheOneTheSheetTakes) {
  ASSERT_EQ(SetServicePasswordWithProgram("mx42\r\n", kPasswordSet), 0u);
  ShowPart(L"Service level");
  ASSERT_EQ(Shown()[Off::Level], 1);
  // Level "Service" chosen in the list, the password typed into the
  // program's prompt; what the program said to it.
  auto tryLevelTwo = [&](const std::wstring& password) {
    std::wstring said;
    bool asked = false;
    wintest::DialogDriver driver(IDOK, {[&](HWND dlg) {
                                          HWND edit = GetDlgItem(dlg, IDC_LOGON_PASSWORD);
                                          if (!edit) return false;
                                          asked = true;
                                          for (wchar_t ch : password) SendMessageW(edit, WM_CHAR, ch, 1);
                                          ClickButton(dlg, IDOK);
                                          return true;
                                        },
                                        [&](HWND box) {
                                          if (GetDlgItem(box, IDC_LOGON_PASSWORD)) return false;
                                          EnumChildWindows(box, CollectStatics, LPARAM(&said));
                                          ClickButton(box, IDOK);
                                          return true;
                                        }});
    ClickCell(FindCell(View()->Sheet(), kLevelKind, Off::Level));
    EXPECT_NE(View()->Editor(), nullptr);
    EXPECT_TRUE(ChooseWithMouse(L"Service"));
    wintest::PumpUntil([&] { return asked; }, 5000);
    Pump(400);
    EXPECT_TRUE(asked) << "the password prompt";
    // The editor opens on the level again: Escape ends it.
    if (View()->Editor()) {
      SetFocus(View()->Editor()->Window());
      Press(VK_ESCAPE);
    }
    return said;
  };
  const std::wstring refused = tryLevelTwo(L"qj");
  EXPECT_NE(refused.find(L"Invalid password!"), std::wstring::npos) << kInvalidPassword;
  EXPECT_EQ(Shown()[Off::Level], 1) << "the old password opens nothing";
  const std::wstring taken = tryLevelTwo(L"mx42");
  EXPECT_EQ(taken, L"");
  EXPECT_EQ(Shown()[Off::Level], 2) << "the new one opens level 2";
  Leave();
  // An empty line: the default again.
  EXPECT_EQ(SetServicePasswordWithProgram("\n", kPasswordCleared), 0u);
}

}  // namespace
