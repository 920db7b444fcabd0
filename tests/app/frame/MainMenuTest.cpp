// The application's commands as the user reaches them in the main window's
// own menu: the program starts as its GUI does (this process holds the
// server's mutex for the real switch and server object running here, with a
// simulated machine on a COM port and the German library beside the
// program); each command is taken from the frame's menu after the frame has
// prepared it for opening (WM_INITMENU on its menu bar, WM_INITMENUPOPUP on
// each popup), and its effect is read back: the log options dialog, the
// server's logging jobs, the profile and the shown sheet's units, the rights
// editor owned by the main window, and the question and new frame of a
// language. A locked machine's password prompt is owned by the same window.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/remote/KeyPasswordDlg.h"
#include "foundation/names/ServerNames.h"
#include "foundation/profile/DataPaths.h"
#include "protolog/dialogs/LogOptions.h"
#include "protolog/jobs/LogCfgClient.h"
#include "protolog/jobs/LoggingJobs.h"
#include "resources/ids/access.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "welddata/sheet/DispRect.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"

namespace {

using namespace itemflags;
using wintest::PumpUntil;

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

std::wstring ItemText(HMENU menu, int position) {
  wchar_t text[256] = {};
  ::GetMenuStringW(menu, UINT(position), text, 256, MF_BYPOSITION);
  return text;
}

// An item of the menu bar: the popup that holds it and its position there.
struct Item {
  HMENU popup = nullptr;
  int position = -1;
  UINT id() const { return popup ? ::GetMenuItemID(popup, position) : 0; }
  UINT state() const { return popup ? ::GetMenuState(popup, UINT(position), MF_BYPOSITION) : 0; }
  bool checked() const { return (state() & MF_CHECKED) != 0; }
  bool greyed() const { return (state() & (MF_GRAYED | MF_DISABLED)) != 0; }
};

Item Find(HMENU menu, const std::function<bool(HMENU, int)>& match) {
  for (int i = 0, n = menu ? ::GetMenuItemCount(menu) : 0; i < n; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      if (Item found = Find(sub, match); found.popup) return found;
      continue;
    }
    if (match(menu, i)) return {menu, i};
  }
  return {};
}

// Every popup under the menu as the frame prepares it before it opens.
void InitPopups(CWnd* frame, HMENU menu) {
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      frame->SendMessage(WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(i, FALSE));
      InitPopups(frame, sub);
    }
  }
}

class MainMenu : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    com = z4sim::ComNumber();
    if (!com) return;
    const std::string folder = z4test::ScratchDir() + "\\program";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    ::CopyFileA(z4test::BinaryPath("tests/app/lng/Deutsch.lng").c_str(), (folder + "\\Deutsch.lng").c_str(),
                FALSE);
    z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
    app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    ::DeleteFileW(app->Profile().Path().c_str());
    app->Profile().WriteString(L"MAIN_WINDOW", L"language", L"English");
    app->Profile().WriteInt(L"MAIN_WINDOW", L"ReadOnly", 0);  // records of machines may be changed
    // The simulator's port is shown; every other port is known and closed.
    for (unsigned n = 1; n < 100; ++n)
      app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
    // The server runs in this process: its logging jobs, its switch, its mutex.
    protolog::InstallLoggingJobs(&app->Profile(), nullptr);
    server = new switchtest::CInProcessSwitch(L"Menu");
    if (!server->Start(MakeObject)) return;
    serverMutex = ::CreateMutexW(nullptr, FALSE, z4::kServerMutex);
    app->SetMainWindowFactory(&z4::CreateMainFrame);
    std::vector<std::wstring> args = {L"Z4Tool.exe"};
    std::vector<wchar_t*> argv = {&args[0][0]};
    started = app->InitInstance(int(argv.size()), argv.data()) != FALSE;
  }

  void SetUp() override {
    if (!com) GTEST_SKIP() << "not run with the simulator";
    ASSERT_TRUE(server && server->Started());
    ASSERT_TRUE(started);
    ASSERT_NE(Frame(), nullptr);
  }

  static z4::CMainFrame* Frame() { return static_cast<z4::CMainFrame*>(app->m_pMainWnd); }
  static CWorkspaceContainer* Container() { return dynamic_cast<CWorkspaceContainer*>(Frame()->Workspace()); }

  // The frame's own menu bar, prepared as for the user's click on it.
  static HMENU OpenMenu() {
    HMENU bar = ::GetMenu(Frame()->m_hWnd);
    Frame()->SendMessage(WM_INITMENU, WPARAM(bar), 0);
    InitPopups(Frame(), bar);
    return bar;
  }
  static Item ById(UINT id) {
    return Find(OpenMenu(), [id](HMENU m, int i) { return ::GetMenuItemID(m, i) == id; });
  }
  static Item ByText(const std::wstring& text) {
    return Find(OpenMenu(), [&](HMENU m, int i) { return ItemText(m, i) == text; });
  }
  // Chooses the item as a click does: its command, sent by the frame's menu.
  static void Choose(const Item& item) {
    ASSERT_NE(item.popup, nullptr);
    ASSERT_FALSE(item.greyed()) << item.id();
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(item.id(), 0), 0);
  }

  static std::wstring Ini(const wchar_t* section, const wchar_t* key) {
    return app->Profile().GetString(section, key, L"");
  }

  // The jobs as the server lists them.
  static PRO2LOG_NAMES ServerJobs() {
    PRO2LOG_NAMES list{};
    CZ4ToolClient::Global()->GetPro2LogNames(reinterpret_cast<uint8_t*>(&list));
    return list;
  }

  static uint32_t Machine() {
    CWorkspaceModel& model = Container()->Model();
    for (uint32_t computer : model.Children(model.Workplace())) {
      if (model.Flags(computer) != kComputerItem) continue;
      const uint32_t port = model.FindPortItem(computer, com);
      if (port == kTreeItemNone) continue;
      for (uint32_t c : model.Children(port)) {
        const uint32_t f = model.Flags(c);
        if (KindOf(f) == kDevice && !(f & (kBusy | kNotCurrent))) return c;
      }
    }
    return kTreeItemNone;
  }

  // A part of the simulated machine once it is received. The port's scan
  // gives up after two lost answers: the user scans it again.
  static uint32_t MachinePart() {
    CWorkspaceModel& model = Container()->Model();
    bool received = Machine() != kTreeItemNone;
    for (int round = 0; round < 4 && !received; ++round) {
      if (round > 0) {
        for (uint32_t computer : model.Children(model.Workplace()))
          if (model.Flags(computer) == kComputerItem &&
              Container()->SelectItem(model.FindPortItem(computer, com))) {
            ::SetFocus(Container()->Tree());
            Frame()->SendMessage(WM_COMMAND, ID_RESCAN_PORTS, 0);
          }
      }
      received = PumpUntil([&] { return Machine() != kTreeItemNone; }, 90000);
    }
    if (!received) return kTreeItemNone;
    for (uint32_t group : model.Children(Machine()))
      if (KindOf(model.Flags(group)) == kGroup)
        for (uint32_t c : model.Children(group))
          if (KindOf(model.Flags(c)) == kPart) return c;
    return kTreeItemNone;
  }

  static inline unsigned com = 0;
  static inline z4::CZ4ToolApp* app = nullptr;
  static inline switchtest::CInProcessSwitch* server = nullptr;
  static inline HANDLE serverMutex = nullptr;
  static inline bool started = false;
};

TEST_F(MainMenu, LogOptionsOpenTheirDialog) {
  Choose(ById(ID_LOG_OPTIONS));
  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (dialog = Pro2LogOptionsWindow()) != nullptr && ::IsWindowVisible(dialog); }, 30000))
      << "no log options dialog";
  wchar_t title[128] = {};
  ::GetWindowTextW(dialog, title, 128);
  EXPECT_NE(std::wstring(title), L"");
  EXPECT_TRUE(ClosePro2LogOptions());
}

TEST_F(MainMenu, NoneAllAndAJobSwitchTheServersJobs) {
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    auto job = cfg.AddJob();
    ASSERT_TRUE(job);
    job->SetName(L"Menu job");
    job->SaveCfg();
    cfg.Save();
  }
  // An accelerator key sends the frame WM_INITMENU alone: that asks the
  // server nothing, so the new job is not in the menu yet.
  HMENU bar = ::GetMenu(Frame()->m_hWnd);
  Frame()->SendMessage(WM_INITMENU, WPARAM(bar), 0);
  EXPECT_EQ(Find(bar, [](HMENU m, int i) { return ItemText(m, i) == L"Menu job"; }).popup, nullptr);
  // The job's item, built by the frame as its popup opens.
  Item job;
  ASSERT_TRUE(PumpUntil([&] { return (job = ByText(L"Menu job")).popup != nullptr; }, 20000))
      << "no job item in the main menu";
  EXPECT_EQ(job.id(), UINT(ID_LOG_JOB_FIRST));
  EXPECT_EQ(job.popup, ById(ID_LOG_JOBS_NONE).popup);
  auto jobOn = [] {
    PRO2LOG_NAMES list = ServerJobs();
    return list.count == 1 ? int(list.jobs[0].loggingOn) : -1;
  };
  Choose(ById(ID_LOG_JOBS_NONE));
  EXPECT_TRUE(PumpUntil([&] { return jobOn() == 0; }, 20000));
  EXPECT_TRUE(ById(ID_LOG_JOBS_NONE).checked());
  EXPECT_FALSE(ByText(L"Menu job").checked());

  Choose(ById(ID_LOG_JOBS_ALL));
  EXPECT_TRUE(PumpUntil([&] { return jobOn() == 1; }, 20000));
  EXPECT_TRUE(ByText(L"Menu job").checked());
  EXPECT_TRUE(ById(ID_LOG_JOBS_ALL).checked());
  EXPECT_FALSE(ById(ID_LOG_JOBS_NONE).checked());

  Choose(ByText(L"Menu job"));  // the job's own item toggles it
  EXPECT_TRUE(PumpUntil([&] { return jobOn() == 0; }, 20000));
  EXPECT_FALSE(ByText(L"Menu job").checked());
  Choose(ByText(L"Menu job"));
  EXPECT_TRUE(PumpUntil([&] { return jobOn() == 1; }, 20000));

  Choose(ById(ID_LOG_JOBS_NONE));
  EXPECT_TRUE(PumpUntil([&] { return jobOn() == 0; }, 20000));
  EXPECT_TRUE(ById(ID_LOG_JOBS_NONE).checked());
}

TEST_F(MainMenu, MetricAndEnglishChangeTheProfileAndTheShownSheet) {
  // A part of the simulated machine, shown in the sheet.
  const uint32_t part = MachinePart();
  ASSERT_NE(part, kTreeItemNone) << "no part of the machine received";
  ASSERT_TRUE(Container()->SelectItem(part));
  CSchweissView* sheet = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (sheet = dynamic_cast<CSchweissView*>(Container()->View())) != nullptr; }, 20000));
  auto captions = [&](const wchar_t* unit) {
    int n = 0;
    const auto& cells = sheet->Sheet().Cells();
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i].kind == kCaption && sheet->Sheet().GetCellText(int(i)) == unit) ++n;
    return n;
  };

  Choose(ById(ID_UNITS_METRIC));  // from whatever the computer's own units are
  Choose(ById(ID_UNITS_ENGLISH));
  EXPECT_EQ(Ini(L"Setup", L"Z4UseMetricMeasures"), L"0");
  EXPECT_TRUE(ById(ID_UNITS_ENGLISH).checked());
  EXPECT_FALSE(ById(ID_UNITS_METRIC).checked());
  PumpUntil([] { return false; }, 300);  // the settings broadcast
  const int inchOnly = captions(L"inch/min"), metricLeft = captions(L"m/min");
  EXPECT_GT(inchOnly, 0);

  Choose(ById(ID_UNITS_METRIC));
  EXPECT_EQ(Ini(L"Setup", L"Z4UseMetricMeasures"), L"1");
  EXPECT_TRUE(ById(ID_UNITS_METRIC).checked());
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(captions(L"m/min"), metricLeft + inchOnly);  // each speed caption back in metres
  EXPECT_EQ(captions(L"inch/min"), 0);
}

// Wine's rights editor, once it is up: its owner and caption noted, pictured
// and closed with nothing applied.
HWND g_editorOwner = nullptr;
std::wstring g_editorTitle;
void CALLBACK NoteAndCloseTheEditor(HWND, UINT, UINT_PTR id, DWORD) {
  HWND sheet = ::GetActiveWindow();
  if (!sheet || sheet == g_editorOwner) return;
  ::KillTimer(nullptr, id);
  g_editorOwner = ::GetWindow(sheet, GW_OWNER);
  wchar_t title[256] = {};
  ::GetWindowTextW(sheet, title, 256);
  g_editorTitle = title;
  wintest::Pump(300);
  ::RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  wintest::SavePng(wintest::CaptureWindow(sheet), z4test::BinaryPath("test-results/main-menu-security.png"));
  ::PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(MainMenu, SecurityOpensTheRightsEditorOwnedByTheMainWindow) {
  g_editorOwner = Frame()->m_hWnd;
  g_editorTitle.clear();
  UINT_PTR timer = ::SetTimer(nullptr, 0, 300, NoteAndCloseTheEditor);
  Choose(ById(ID_APP_SECURITY));  // returns when the editor has closed
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(g_editorOwner, Frame()->m_hWnd);
  EXPECT_FALSE(g_editorTitle.empty()) << "no editor came up";
}

// The simulated machine's blocks, as its own memory holds them.
std::vector<uint8_t> SimBlock(int block) {
  std::string s = z4sim::GetBlock(0, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}
void PutSimBlock(int block, const std::vector<uint8_t>& data) {
  std::string hex;
  char b[3];
  for (uint8_t c : data) {
    snprintf(b, sizeof(b), "%02x", c);
    hex += b;
  }
  z4sim::Ask("{\"cmd\": \"put\", \"group\": 0, \"block\": " + std::to_string(block) + ", \"data\": \"" + hex +
             "\"}");
}

// The password prompts as they come up, answered from the modal loop they
// run in once they are ready (a tick after they are seen): owner, prompt
// and pixels noted, the machine's password entered. Any other box of the
// unlock is noted and closed.
struct Prompts {
  HWND seen = nullptr;
  std::vector<HWND> owners;
  std::vector<std::wstring> texts, buttons, other;
  int ink = 0;
};
Prompts g_prompts;
void CALLBACK AnswerThePrompt(HWND, UINT, UINT_PTR, DWORD) {
  HWND dlg = wintest::FindOwnWindow(L"#32770", nullptr);
  if (!dlg) return;
  if (dlg != g_prompts.seen) {
    g_prompts.seen = dlg;
    return;
  }
  g_prompts.seen = nullptr;
  if (!::GetDlgItem(dlg, kKeyPasswordEditId)) {
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dlg, 0xFFFF, text, 256);  // a message box's text
    g_prompts.other.push_back(text);
    ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  g_prompts.owners.push_back(::GetWindow(dlg, GW_OWNER));
  wchar_t text[256] = {};
  ::GetDlgItemTextW(dlg, kKeyPasswordPromptId, text, 256);
  g_prompts.texts.push_back(text);
  ::GetDlgItemTextW(dlg, IDOK, text, 256);
  g_prompts.buttons.push_back(text);
  ::RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  wintest::Pixels prompt = wintest::CaptureClient(::GetDlgItem(dlg, kKeyPasswordPromptId));
  if (prompt.width > 0) {
    const COLORREF face = prompt.At(0, 0);
    g_prompts.ink = 0;
    for (int y = 0; y < prompt.height; ++y)
      for (int x = 0; x < prompt.width; ++x) g_prompts.ink += prompt.At(x, y) != face;
  }
  wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath("test-results/main-window-unlock.png"));
  ::SetDlgItemTextW(dlg, kKeyPasswordEditId, L"gEHEIM");  // the case does not count
  ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(MainMenu, ALockedMachineAsksForItsPasswordOwnedByTheMainWindow) {
  const uint32_t part = MachinePart();
  ASSERT_NE(part, kTreeItemNone) << "no part of the machine received";
  const std::vector<uint8_t> identBefore = SimBlock(24), cfgBefore = SimBlock(1);
  ASSERT_EQ(identBefore.size(), 256u);
  ASSERT_EQ(cfgBefore.size(), 256u);
  // The machine locks itself: a password, its name and ID in the prompt.
  std::vector<uint8_t> ident = identBefore, cfg = cfgBefore;
  ident[150] |= 0x04;
  cfg[252] = 0x17;
  std::memset(&cfg[150], 0, 64);
  std::memcpy(&cfg[150], "Geheim", 6);
  std::memset(&cfg[214], ' ', 30);
  std::memcpy(&cfg[214], "CELL 4", 6);
  const uint32_t id = 4711;
  std::memcpy(&cfg[244], &id, 4);
  PutSimBlock(24, ident);
  PutSimBlock(1, cfg);
  // The port's copy of the identification ages out of use.
  PumpUntil([] { return false; }, 5500);

  g_prompts = Prompts{};
  UINT_PTR timer = ::SetTimer(nullptr, 0, 300, AnswerThePrompt);
  // The machine's settings to show (the part was shown before): a record
  // of a locked machine. The simulated machine keeps its lock flag until it
  // is restored, so that only this one selection is made.
  ASSERT_TRUE(Container()->SelectItem(Machine()));
  PumpUntil([] { return !g_prompts.texts.empty(); }, 20000);
  ::KillTimer(nullptr, timer);
  PutSimBlock(24, identBefore);
  const std::vector<uint8_t> written = SimBlock(1);
  PutSimBlock(1, cfgBefore);

  ASSERT_FALSE(g_prompts.texts.empty()) << "no password prompt";
  EXPECT_EQ(g_prompts.owners[0], Frame()->m_hWnd);
  EXPECT_EQ(g_prompts.texts[0], L"CELL 4 (ID 4711), enter your password to unlock this machine.");
  EXPECT_EQ(g_prompts.buttons[0], L"Unlock");
  EXPECT_GT(g_prompts.ink, 50) << "no prompt drawn";
  EXPECT_TRUE(g_prompts.other.empty()) << std::string(g_prompts.other[0].begin(), g_prompts.other[0].end());
  // Unlocked on the machine, its password not written back.
  ASSERT_EQ(written.size(), 256u);
  EXPECT_EQ(written[252] & 0x30, 0x20);
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 150, written.begin() + 214), std::vector<uint8_t>(64, 0));
}

// Last: Yes makes the frame anew in the other language.

TEST_F(MainMenu, ALanguageIsAskedForAndMakesTheFrameAnew) {
  const Item german = ByText(L"Deutsch");
  ASSERT_NE(german.popup, nullptr) << "no Deutsch in the language menu";
  EXPECT_FALSE(german.checked());
  {
    wintest::ModalResponder answer;
    answer.Queue(IDNO);
    Choose(german);
    app->OnIdle(0);  // the message loop's idle pass asks
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_NE(answer.seen[0].find(L"You'll have to restart the Application"), std::wstring::npos);
  }
  EXPECT_EQ(app->Language().Current(), L"English");
  EXPECT_EQ(Ini(L"MAIN_WINDOW", L"language"), L"English");
  EXPECT_FALSE(ByText(L"Deutsch").checked());

  const HWND before = Frame()->m_hWnd;
  {
    wintest::ModalResponder answer;
    answer.Queue(IDYES);
    Choose(ByText(L"Deutsch"));
    app->OnIdle(0);
    ASSERT_GE(answer.seen.size(), 1u);
    EXPECT_NE(answer.seen[0].find(L"You'll have to restart the Application"), std::wstring::npos);
    // The only other window is the splash the old frame's workspace shows
    // while it saves: a picture without a text.
    for (size_t i = 1; i < answer.seen.size(); ++i) {
      std::wstring text = answer.seen[i];
      text.erase(std::remove(text.begin(), text.end(), L'|'), text.end());
      EXPECT_EQ(text, L"") << i;
    }
  }
  EXPECT_FALSE(::IsWindow(before));
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(::IsWindow(Frame()->m_hWnd));
  EXPECT_EQ(app->Language().Current(), L"Deutsch");
  EXPECT_EQ(Ini(L"MAIN_WINDOW", L"language"), L"Deutsch");
  const Item now = ByText(L"Deutsch");
  std::string items;
  for (int i = 0; now.popup && i < ::GetMenuItemCount(now.popup); ++i) {
    std::wstring t = ItemText(now.popup, i);
    items += std::string(t.begin(), t.end()) + ":" + std::to_string(::GetMenuItemID(now.popup, i)) + ":" +
             std::to_string(::GetMenuState(now.popup, i, MF_BYPOSITION)) + " ";
  }
  EXPECT_TRUE(now.checked()) << items;
}

}  // namespace
