// The tray as Z4Tool.exe starts it ("/TRAY"), in this process over the real
// switch and server object: the application's own start wires the log
// windows, so the live server log window takes the tray's commands for its
// shown list, the job items stand at their positions in the tray's menu,
// and an open "Log options" closes when a language is chosen (the tray is
// made anew in it) and when the server goes.
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/SystemTray.h"
#include "app/shell/Z4ToolApp.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/DataPaths.h"
#include "protolog/dialogs/LogOptions.h"
#include "protolog/jobs/LogCfgClient.h"
#include "protolog/jobs/LoggingJobs.h"
#include "protolog/serverlogwindow/ServerLogWindow.h"
#include "resources/ids/frame.h"
#include "resources/ids/lists.h"
#include "resources/ids/tray.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

constexpr int kLanguagePosition = 2;
constexpr int kLogJobsPosition = 6;

// Every wait is for a state, with a limit only a stuck program reaches.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 30000) {
  return wintest::PumpUntil(done, ms);
}

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

std::wstring ItemText(HMENU menu, int position) {
  wchar_t text[128] = {};
  ::GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
  return text;
}

z4::CZ4ToolApp* g_app = nullptr;
switchtest::CInProcessSwitch* g_server = nullptr;

class TrayRole : public testing::Test {
 protected:
  // Once per process, as the program starts.
  static void SetUpTestSuite() {
    const std::string folder = z4test::ScratchDir() + "\\program";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::wstring programFolder(folder.begin(), folder.end());
    z4::SetProgramFolderOverride(programFolder);
    // A language library beside the program, so that the tray's language
    // menu offers one to choose.
    ::CopyFileA(z4test::BinaryPath("tests/app/lng/Deutsch.lng").c_str(), (folder + "\\Deutsch.lng").c_str(),
                FALSE);
    g_app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
    ::DeleteFileW(g_app->Profile().Path().c_str());
    g_app->Profile().WriteString(L"MAIN_WINDOW", L"language", L"English");
    // The server's logging jobs, as the server role keeps them.
    protolog::InstallLoggingJobs(&g_app->Profile(), nullptr);
    g_server = new switchtest::CInProcessSwitch(L"Tray");
    if (!g_server->Start(MakeObject)) return;
    std::vector<std::wstring> args = {L"Z4Tool.exe", L"/TRAY"};
    std::vector<wchar_t*> argv = {&args[0][0], &args[1][0]};
    started = g_app->InitInstance(int(argv.size()), argv.data()) != FALSE;
  }

  void SetUp() override {
    ASSERT_TRUE(g_server && g_server->Started());
    ASSERT_TRUE(started);
    ASSERT_NE(Tray(), nullptr);
  }

  static z4::CSystemTray* Tray() { return static_cast<z4::CSystemTray*>(g_app->Tray()); }
  static HWND TrayWindow() { return Tray() ? Tray()->m_hWnd : nullptr; }
  static void Command(UINT id) { ::SendMessageW(TrayWindow(), WM_COMMAND, id, 0); }

  // An item of a menu after the tray's update pass, the one its menu gets
  // before it opens.
  static bool EnabledByTheTray(HMENU menu, UINT id) {
    ::SendMessageW(TrayWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    return !(::GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
  }

  // "Log options" from the tray's menu, once its dialog shows the jobs.
  static HWND OpenLogOptions() {
    Command(ID_LOG_OPTIONS);
    HWND dialog = nullptr;
    PumpUntil([&] { return (dialog = Pro2LogOptionsWindow()) != nullptr && ::IsWindowVisible(dialog); });
    return dialog;
  }

  // The command of a language item of the tray's menu; 0 when it offers none.
  static UINT LanguageCommand(const std::wstring& name) {
    HMENU popup = nullptr;
    HMENU menu = Tray()->LoadPreparedMenu(&popup);
    UINT id = 0;
    HMENU languages = popup ? ::GetSubMenu(popup, kLanguagePosition) : nullptr;
    for (int i = 0; languages && i < ::GetMenuItemCount(languages); ++i)
      if (ItemText(languages, i) == name) id = ::GetMenuItemID(languages, i);
    if (menu) ::DestroyMenu(menu);
    return id;
  }

  static inline bool started = false;
};

TEST_F(TrayRole, TheServerLogWindowTakesTheTraysCommandsForItsShownList) {
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, ID_LIST_COPY, L"Copy");
  ::AppendMenuW(menu, MF_STRING, ID_LIST_DELETE, L"Delete");
  // Without the window nothing on the tray's way takes the list's commands.
  EXPECT_FALSE(EnabledByTheTray(menu, ID_LIST_COPY));
  EXPECT_FALSE(EnabledByTheTray(menu, ID_LIST_DELETE));

  Command(ID_LOG_WINDOW);
  ASSERT_TRUE(PumpUntil([] { return IsServerLogWindowVisible(); })) << "no server log window";
  // An empty list offers neither.
  EXPECT_FALSE(EnabledByTheTray(menu, ID_LIST_COPY));
  PRO2LOGLISTMSG line{};
  line.source = {3, 5551, 0x0100007F};
  line.record.kind = 6;
  line.record.time = 0x01DC000000000000ull;
  ASSERT_TRUE(Pro2WndLogAddMessage(line));
  EXPECT_TRUE(PumpUntil([&] { return EnabledByTheTray(menu, ID_LIST_COPY); }));
  EXPECT_TRUE(EnabledByTheTray(menu, ID_LIST_DELETE));

  // Delete sent to the tray empties the window's shown list.
  Command(ID_LIST_DELETE);
  EXPECT_TRUE(PumpUntil([&] { return !EnabledByTheTray(menu, ID_LIST_COPY); }));
  EXPECT_FALSE(EnabledByTheTray(menu, ID_LIST_DELETE));

  // The tray's own items still reach the application behind the window.
  HMENU trayItems = ::CreatePopupMenu();
  ::AppendMenuW(trayItems, MF_STRING, ID_LOG_WINDOW, L"Log window");
  EXPECT_TRUE(EnabledByTheTray(trayItems, ID_LOG_WINDOW));
  EXPECT_TRUE(::GetMenuState(trayItems, ID_LOG_WINDOW, MF_BYCOMMAND) & MF_CHECKED);
  Command(ID_LOG_WINDOW);
  EXPECT_TRUE(PumpUntil([] { return ServerLogWindowHandle() == nullptr; }));
  EXPECT_FALSE(EnabledByTheTray(menu, ID_LIST_DELETE));
  ::DestroyMenu(trayItems);
  ::DestroyMenu(menu);
}

TEST_F(TrayRole, TheJobItemsStandAtTheirPositionsAheadOfNoneAndAll) {
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    for (const wchar_t* name : {L"Cell 1", L"Cell 2"}) {
      auto job = cfg.AddJob();
      ASSERT_TRUE(job);
      job->SetName(name);
      job->SaveCfg();
    }
    cfg.Save();
  }
  // The configuration given back, the server lists the jobs.
  HMENU popup = nullptr, menu = nullptr, jobs = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    if (menu) ::DestroyMenu(menu);
    menu = Tray()->LoadPreparedMenu(&popup);
    jobs = popup ? ::GetSubMenu(popup, kLogJobsPosition) : nullptr;
    return jobs && ::GetMenuItemCount(jobs) == 4;
  }));
  EXPECT_EQ(ItemText(jobs, 0), L"Cell 1");
  EXPECT_EQ(ItemText(jobs, 1), L"Cell 2");
  EXPECT_EQ(::GetMenuItemID(jobs, 0), UINT(ID_LOG_JOB_FIRST));
  EXPECT_EQ(::GetMenuItemID(jobs, 1), UINT(ID_LOG_JOB_FIRST + 1));
  EXPECT_EQ(::GetMenuItemID(jobs, 2), UINT(ID_LOG_JOBS_NONE));
  EXPECT_EQ(::GetMenuItemID(jobs, 3), UINT(ID_LOG_JOBS_ALL));
  // Opened again, the list is built anew, not added to.
  ::DestroyMenu(menu);
  menu = Tray()->LoadPreparedMenu(&popup);
  jobs = ::GetSubMenu(popup, kLogJobsPosition);
  EXPECT_EQ(::GetMenuItemCount(jobs), 4);
  ::DestroyMenu(menu);
}

TEST_F(TrayRole, ALanguageChosenClosesTheLogOptionsAndMakesTheTrayAnew) {
  HWND dialog = OpenLogOptions();
  ASSERT_TRUE(dialog) << "no log options";
  HWND before = TrayWindow();
  const UINT german = LanguageCommand(L"Deutsch");
  ASSERT_NE(german, 0u) << "the tray's menu offers no Deutsch";
  Command(german);
  g_app->OnIdle(0);  // the message loop's idle pass applies the choice
  EXPECT_FALSE(::IsWindow(dialog));
  EXPECT_EQ(Pro2LogOptionsWindow(), nullptr);
  EXPECT_FALSE(::IsWindow(before));
  ASSERT_NE(Tray(), nullptr);
  EXPECT_TRUE(::IsWindow(TrayWindow()));
  EXPECT_EQ(g_app->m_pMainWnd, Tray());
  EXPECT_EQ(g_app->Language().Current(), L"Deutsch");
  EXPECT_EQ(g_app->Profile().GetString(L"MAIN_WINDOW", L"language", L""), L"Deutsch");

  // Back to English the same way; nothing is open, nothing to close.
  const UINT english = LanguageCommand(L"English");
  ASSERT_NE(english, 0u);
  Command(english);
  g_app->OnIdle(0);
  EXPECT_EQ(g_app->Language().Current(), L"English");
  ASSERT_NE(Tray(), nullptr);
  EXPECT_TRUE(::IsWindow(TrayWindow()));
}

// Last: the server does not come back.
TEST_F(TrayRole, TheServerGoneClosesTheLogOptions) {
  HWND dialog = OpenLogOptions();
  ASSERT_TRUE(dialog) << "no log options";
  g_server->StopSwitch();
  // The tray's poll finds the server gone.
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog) && Pro2LogOptionsWindow() == nullptr; }, 60000));
  EXPECT_TRUE(PumpUntil([] { return Tray()->ShownIcon() == IDI_TRAY_NO_SERVER; }));
}

}  // namespace
