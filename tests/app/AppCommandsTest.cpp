// The application-wide commands through a test frame that is the main
// window and routes commands and menu updates to the application object as
// the program's frame does: the log-job menu and update states over the
// server's job list (from a stand-in switch), the units broadcast, Exit,
// the stand-ins of the logging windows, an exception escaping a handler,
// and the About box on its pixels.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/AboutDlg.h"
#include "app/shell/AccessHooks.h"
#include "app/shell/Z4ToolApp.h"
#include "classlib/window/MessageLoop.h"
#include "devicelink/client/Z4ToolClient.h"
#include "resources/ids/app.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"
#include "server/access/SecureObject.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

z4::CZ4ToolApp& TheApp() {
  static z4::CZ4ToolApp* app = new z4::CZ4ToolApp;  // lives to the end of the process
  return *app;
}

// The main window of the tests: counts WM_CLOSE and the program's setting
// broadcasts; everything else as a frame.
class CTestFrame : public CFrameWnd {
 public:
  int closes = 0;
  int settingChanges = 0;
  int idleUpdates = 0;  // the idle pass's command-state updates
  int appMessages = 0;  // WM_APP
  int keys = 0;         // WM_KEYDOWN and WM_CHAR
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_CLOSE) {
      ++closes;
      return 0;
    }
    if (msg == WM_IDLEUPDATECMDUI) ++idleUpdates;
    if (msg == WM_APP) ++appMessages;
    if (msg == WM_KEYDOWN || msg == WM_CHAR) ++keys;
    if (msg == TheApp().SettingChangeMessage() && msg) ++settingChanges;
    return CFrameWnd::WindowProc(msg, w, l);
  }
};

// What the menu shows for an item after the update pass.
struct ItemState {
  bool grey;
  bool check;
};
ItemState StateOf(HMENU menu, UINT id) {
  UINT s = ::GetMenuState(menu, id, MF_BYCOMMAND);
  return {(s & MF_GRAYED) != 0, (s & MF_CHECKED) != 0};
}

class AppCommands : public testing::Test {
 protected:
  void SetUp() override {
    TheApp();
    sw = std::make_unique<FakeSwitch>([this](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
      std::lock_guard<std::mutex> lock(m_lock);
      ids.push_back(p.header.id);
      uint32_t v = 0;
      if (p.body.size() >= 4) std::memcpy(&v, p.body.data(), 4);
      values.push_back(v);
      if (p.header.id == PACKET_ID_PRO2LOGNAMES) {
        s.Reply(c, p.header, &jobs, sizeof(jobs));
      } else {
        uint32_t answer = p.header.id == PACKET_ID_ISPRO2LOGON ? loggingOn : 1;
        s.Reply(c, p.header, &answer, 4);
      }
    });
    SetServerPipeName(sw->PipeName().c_str());
    new CZ4ToolClient;
    ASSERT_TRUE(CZ4ToolClient::Global()->Connect());
    frame = new CTestFrame;
    ASSERT_TRUE(frame->CreateEx(0, AfxRegisterWndClass(0), L"Z4Tool test frame", WS_OVERLAPPEDWINDOW, 50, 50, 400,
                                300, nullptr, nullptr));
    TheApp().m_pMainWnd = frame;
  }
  void TearDown() override {
    TheApp().m_pMainWnd = nullptr;
    if (frame) frame->DestroyWindow();  // none when the set-up failed
    delete frame;
    CZ4ToolClient::DestroyGlobal();
    sw.reset();
    SetServerPipeName(nullptr);
    TheApp().LogWindows() = {};
  }
  // The log-job pop-up as the tray makes it, built and updated through the frame.
  HMENU JobMenu() {
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, ID_LOG_JOBS_NONE, L"None");
    ::AppendMenuW(menu, MF_STRING, ID_LOG_JOBS_ALL, L"All");
    ::AppendMenuW(menu, MF_STRING, ID_LOG_OPTIONS, L"Log options");
    TheApp().BuildLogJobMenu(menu);
    ::SendMessageW(frame->m_hWnd, WM_INITMENUPOPUP, (WPARAM)menu, 0);
    return menu;
  }
  void SetJobs(uint8_t locked, std::vector<uint8_t> on) {
    jobs = {};
    jobs.locked = locked;
    jobs.count = uint32_t(on.size());
    for (size_t i = 0; i < on.size(); ++i) {
      jobs.jobs[i].loggingOn = on[i];
      std::string name = "Job " + std::to_string(i);
      std::memcpy(jobs.jobs[i].name, name.c_str(), name.size());
    }
  }
  std::vector<uint32_t> Sent(uint16_t id) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) out.push_back(values[i]);
    return out;
  }
  void Command(UINT id) { ::SendMessageW(frame->m_hWnd, WM_COMMAND, id, 0); }

  std::unique_ptr<FakeSwitch> sw;
  CTestFrame* frame = nullptr;
  PRO2LOG_NAMES jobs{};
  uint32_t loggingOn = 0;
  std::mutex m_lock;
  std::vector<uint16_t> ids;
  std::vector<uint32_t> values;
};

TEST_F(AppCommands, LogJobMenuFollowsTheJobsAndTheLockFlag) {
  struct Case {
    const char* what;
    uint8_t locked;
    std::vector<uint8_t> on;
    bool none, all;
  } cases[] = {
      {"no jobs", 0, {}, true, true},
      {"all off", 0, {0, 0}, true, false},
      {"mixed", 0, {1, 0, 1}, false, false},
      {"all on", 0, {1, 1}, false, true},
      {"locked", 1, {1, 0}, false, false},
  };
  for (const Case& k : cases) {
    SetJobs(k.locked, k.on);
    HMENU menu = JobMenu();
    ASSERT_EQ(::GetMenuItemCount(menu), int(3 + k.on.size())) << k.what;
    EXPECT_EQ(StateOf(menu, ID_LOG_JOBS_NONE).check, k.none) << k.what;
    EXPECT_EQ(StateOf(menu, ID_LOG_JOBS_ALL).check, k.all) << k.what;
    EXPECT_EQ(StateOf(menu, ID_LOG_JOBS_NONE).grey, k.locked != 0) << k.what;
    EXPECT_EQ(StateOf(menu, ID_LOG_JOBS_ALL).grey, k.locked != 0) << k.what;
    // Log options: greyed and checked while a client holds them.
    EXPECT_EQ(StateOf(menu, ID_LOG_OPTIONS).grey, k.locked != 0) << k.what;
    EXPECT_EQ(StateOf(menu, ID_LOG_OPTIONS).check, k.locked != 0) << k.what;
    for (size_t i = 0; i < k.on.size(); ++i) {
      wchar_t text[64] = {};
      ::GetMenuStringW(menu, UINT(ID_LOG_JOB_FIRST + i), text, 64, MF_BYCOMMAND);
      EXPECT_EQ(std::wstring(text), L"Job " + std::to_wstring(i)) << k.what;
      EXPECT_EQ(StateOf(menu, UINT(ID_LOG_JOB_FIRST + i)).check, k.on[i] != 0) << k.what << i;
      EXPECT_EQ(StateOf(menu, UINT(ID_LOG_JOB_FIRST + i)).grey, k.locked != 0) << k.what << i;
    }
    ::DestroyMenu(menu);
  }
}

TEST_F(AppCommands, JobCommandsReachTheServerOnlyWhenUnlocked) {
  SetJobs(0, {0, 1, 0});
  ::DestroyMenu(JobMenu());
  Command(ID_LOG_JOB_FIRST + 2);
  Command(ID_LOG_JOBS_ALL);
  Command(ID_LOG_JOBS_NONE);
  EXPECT_EQ(Sent(PACKET_ID_TOGGLELOGJOB), std::vector<uint32_t>{2});
  EXPECT_EQ(Sent(PACKET_ID_ALLLOGJOBSONOFF), (std::vector<uint32_t>{1, 0}));
  // A job beyond the list is greyed and so not routed.
  Command(ID_LOG_JOB_FIRST + 3);
  EXPECT_EQ(Sent(PACKET_ID_TOGGLELOGJOB).size(), 1u);
  SetJobs(1, {0, 1, 0});
  ::DestroyMenu(JobMenu());
  Command(ID_LOG_JOB_FIRST);
  Command(ID_LOG_JOBS_ALL);
  EXPECT_EQ(Sent(PACKET_ID_TOGGLELOGJOB).size(), 1u);
  EXPECT_EQ(Sent(PACKET_ID_ALLLOGJOBSONOFF).size(), 2u);
}

TEST_F(AppCommands, AListCountAboveTheFieldIsClamped) {
  SetJobs(0, {1});
  jobs.count = 0xFFFFFFFF;  // as a broken server might send
  HMENU menu = JobMenu();
  EXPECT_EQ(::GetMenuItemCount(menu), int(3 + kMaxLogJobs));
  ::DestroyMenu(menu);
}

TEST_F(AppCommands, LoggingInvertsTheServersStateAndShowsIt) {
  Command(ID_LOGGING);
  EXPECT_EQ(Sent(PACKET_ID_PRO2LOGONOFF), std::vector<uint32_t>{3});
  for (uint32_t on : {0u, 1u}) {
    loggingOn = on;
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, ID_LOGGING, L"Logging");
    ::SendMessageW(frame->m_hWnd, WM_INITMENUPOPUP, (WPARAM)menu, 0);
    EXPECT_EQ(StateOf(menu, ID_LOGGING).check, on != 0);
    EXPECT_FALSE(StateOf(menu, ID_LOGGING).grey);
    ::DestroyMenu(menu);
  }
}

TEST_F(AppCommands, UnitsBroadcastOnlyOnAChange) {
  TheApp().SetMetric(false);
  wintest::Pump(100);
  frame->settingChanges = 0;
  Command(ID_UNITS_METRIC);
  wintest::Pump(200);
  EXPECT_EQ(frame->settingChanges, 1);
  EXPECT_TRUE(TheApp().UseMetric());
  Command(ID_UNITS_METRIC);  // already metric: nothing posted
  wintest::Pump(200);
  EXPECT_EQ(frame->settingChanges, 1);
  Command(ID_UNITS_ENGLISH);
  wintest::Pump(200);
  EXPECT_EQ(frame->settingChanges, 2);
  EXPECT_FALSE(TheApp().UseMetric());
}

TEST_F(AppCommands, ExitClosesTheMainWindowAndSplitToggles) {
  Command(ID_APP_EXIT);
  wintest::Pump(100);
  EXPECT_EQ(frame->closes, 1);
  const bool split = TheApp().SeparateMeasures();
  Command(ID_SPLIT_MEASURES);
  EXPECT_EQ(TheApp().SeparateMeasures(), !split);
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, ID_SPLIT_MEASURES, L"Split");
  ::SendMessageW(frame->m_hWnd, WM_INITMENUPOPUP, (WPARAM)menu, 0);
  EXPECT_EQ(StateOf(menu, ID_SPLIT_MEASURES).check, !split);
  ::DestroyMenu(menu);
  Command(ID_SPLIT_MEASURES);
}

std::vector<std::string> g_steps;
TEST_F(AppCommands, LoggingWindowsGoToTheirPartsOrAreNotAvailable) {
  wintest::ModalResponder answer;
  for (int i = 0; i < 3; ++i) answer.Queue(IDOK);
  Command(ID_LOG_OPTIONS);
  Command(ID_LOG_WINDOW);
  Command(ID_AUTO_BACKUP);
  ASSERT_EQ(answer.seen.size(), 3u);
  for (const std::wstring& seen : answer.seen)
    EXPECT_NE(seen.find(L"This command is not available"), std::wstring::npos) << seen;
  static bool visible = false;
  g_steps.clear();
  auto& steps = TheApp().LogWindows();
  steps.openLogOptions = [] { g_steps.push_back("options"); };
  steps.showServerLogWindow = [](bool show) { g_steps.push_back(show ? "show" : "close"); visible = show; };
  steps.isServerLogWindowVisible = [] { return visible; };
  steps.openLogBrowser = [] { g_steps.push_back("browser"); };
  steps.showAutoBackupDialog = [] { g_steps.push_back("backup"); };
  Command(ID_LOG_OPTIONS);
  Command(ID_LOG_WINDOW);
  Command(ID_LOG_WINDOW);
  Command(ID_VIEW_LOGS);
  Command(ID_AUTO_BACKUP);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"options", "show", "close", "browser", "backup"}));
  EXPECT_EQ(answer.seen.size(), 3u);
}

// Long operations of every layer pump through the application: ten messages
// at most, then the idle pass that brings the main window's command states
// up to date; busy, with the wait cursor and without keys; the quit message
// kept for the message loop.
TEST_F(AppCommands, LongOperationsPumpThroughTheApplicationWithItsIdlePass) {
  frame->ShowWindow(SW_SHOW);
  wintest::Pump(100);
  frame->idleUpdates = frame->appMessages = frame->keys = 0;
  for (int i = 0; i < 15; ++i) ::PostMessageW(frame->m_hWnd, WM_APP, 0, 0);
  EXPECT_EQ(wndlib::PumpLongOperation(), 11);
  EXPECT_EQ(frame->appMessages, 10);
  EXPECT_GE(frame->idleUpdates, 1);
  // The rest, and whatever the window's timers added meanwhile on a busy machine.
  EXPECT_GE(TheApp().PumpWaitingMessages(), 6);
  EXPECT_EQ(frame->appMessages, 15);

  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  ::PostMessageW(frame->m_hWnd, WM_KEYDOWN, 'A', 0);
  ::PostMessageW(frame->m_hWnd, WM_CHAR, 'a', 0);
  ::PostMessageW(frame->m_hWnd, WM_APP, 0, 0);
  frame->idleUpdates = 0;
  EXPECT_EQ(wndlib::PumpLongOperation(true), 2);  // the keys dropped, not counted
  EXPECT_EQ(frame->keys, 0);
  EXPECT_EQ(frame->appMessages, 16);
  EXPECT_GE(frame->idleUpdates, 1);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
  ::PostMessageW(frame->m_hWnd, WM_KEYDOWN, 'B', 0);
  EXPECT_GE(TheApp().PumpWaitingMessages(), 3);  // not busy: the key and its character
  EXPECT_EQ(frame->keys, 2);

  ::PostMessageW(frame->m_hWnd, WM_APP, 0, 0);
  ::PostQuitMessage(5);
  EXPECT_EQ(TheApp().PumpWaitingMessagesBusy(), 0);
  MSG msg{};
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM(5));
  EXPECT_EQ(frame->appMessages, 17);
}

// A grouping chosen while a long operation pumps is not applied inside it
// (that makes the main window anew under the operation): the question comes
// at the message loop's next idle pass, and No keeps the numbering.
TEST_F(AppCommands, AChoiceDuringALongOperationWaitsForTheMessageLoop) {
  frame->ShowWindow(SW_SHOW);
  const bool groups = TheApp().UseGroups();
  wintest::ModalResponder answer;
  answer.Queue(IDNO);
  Command(groups ? ID_USE_SEAM_NUMBERS : ID_USE_GROUPS);
  for (int i = 0; i < 3; ++i) TheApp().PumpWaitingMessages();
  EXPECT_TRUE(answer.seen.empty());
  EXPECT_EQ(answer.Pending(), 1u);
  TheApp().OnIdle(0);  // the message loop with an empty queue
  ASSERT_EQ(answer.seen.size(), 1u);
  EXPECT_NE(answer.seen[0].find(L"You'll have to restart the Application"), std::wstring::npos)
      << answer.seen[0];
  EXPECT_EQ(TheApp().UseGroups(), groups);
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, ID_USE_GROUPS, L"Files and Groups");
  ::AppendMenuW(menu, MF_STRING, ID_USE_SEAM_NUMBERS, L"Seam Number");
  ::SendMessageW(frame->m_hWnd, WM_INITMENUPOPUP, (WPARAM)menu, 0);
  EXPECT_EQ(StateOf(menu, ID_USE_GROUPS).check, groups);
  EXPECT_EQ(StateOf(menu, ID_USE_SEAM_NUMBERS).check, !groups);
  ::DestroyMenu(menu);
  TheApp().OnIdle(0);  // answered: nothing more to ask
  EXPECT_EQ(answer.seen.size(), 1u);
}

// A window whose command handler throws.
class CThrowingWnd : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  void OnThrow() { throw new CSimpleException(L"The handler failed on purpose."); }
};
BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
ON_COMMAND(100, OnThrow)
END_MESSAGE_MAP()

TEST_F(AppCommands, AnExceptionEscapingAHandlerIsShownAndTheThreadLivesOn) {
  CThrowingWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  wintest::ModalResponder answer;
  answer.Queue(IDOK);
  answer.Queue(IDOK);
  ::SendMessageW(wnd.m_hWnd, WM_COMMAND, 100, 0);
  ::SendMessageW(wnd.m_hWnd, WM_COMMAND, 100, 0);
  std::wstring all;
  for (const std::wstring& one : answer.seen) all += one + L"\n";
  ASSERT_EQ(answer.seen.size(), 2u) << testing::PrintToString(all);
  EXPECT_NE(answer.seen[0].find(L"The handler failed on purpose."), std::wstring::npos) << answer.seen[0];
  EXPECT_TRUE(::IsWindow(wnd.m_hWnd));
  wnd.DestroyWindow();
}

// The About box measured as it opens and once it has grown.
class CMeasuredAbout : public z4::CAboutDlg {
 public:
  RECT before{}, after{}, client{};
  wintest::Pixels pixels;
  std::wstring title;
  BOOL OnInitDialog() override {
    ::GetWindowRect(m_hWnd, &before);
    BOOL r = z4::CAboutDlg::OnInitDialog();
    ::GetWindowRect(m_hWnd, &after);
    ::GetClientRect(m_hWnd, &client);
    wchar_t text[128] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_ABOUT_TITLE, text, 128);
    title = text;
    ::SetTimer(m_hWnd, 7, 300, nullptr);
    return r;
  }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_TIMER && w == 7) {
      ::KillTimer(m_hWnd, 7);
      ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      pixels = wintest::CaptureWindow(m_hWnd);
      wintest::SavePng(pixels, z4test::BinaryPath("test-results/about-box.png"));
      EndDialog(IDOK);
      return 0;
    }
    return z4::CAboutDlg::WindowProc(msg, w, l);
  }
};

TEST_F(AppCommands, TheAboutBoxGrowsToThePictureAroundItsCentre) {
  CMeasuredAbout about;
  ASSERT_EQ(about.DoModal(), IDOK);
  HBITMAP bitmap = static_cast<HBITMAP>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof(info), &info);
  EXPECT_EQ(about.client.right, info.bmWidth);
  EXPECT_EQ(about.client.bottom, info.bmHeight);
  // The centre moves by at most the pixel lost in halving an odd growth.
  EXPECT_LE(std::abs((about.before.left + about.before.right) - (about.after.left + about.after.right)), 1);
  EXPECT_LE(std::abs((about.before.top + about.before.bottom) - (about.after.top + about.after.bottom)), 1);
  EXPECT_EQ(about.title.rfind(L"Z4Tool ", 0), 0u);
  EXPECT_EQ(about.title.find(L"%s"), std::wstring::npos);
  // The client area shows the picture: compare a point near the bottom-left
  // corner, where no control stands.
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const int x = 3, y = info.bmHeight - 3;
  COLORREF expected = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(bitmap);
  ASSERT_GT(about.pixels.width, 0);
  const int frameX = (about.pixels.width - about.client.right) / 2;
  const int frameY = about.pixels.height - about.client.bottom - frameX;
  EXPECT_EQ(about.pixels.At(frameX + x, frameY + y), expected);
}

// An applied rights edit whose file cannot be written is told, with the
// file and the reason, and written by a later save once it can be.
TEST(SavingRights, AnEditThatCannotBeWrittenIsToldAndKeptForALaterSave) {
  const std::string folder = z4test::ScratchDir() + "\\rights-later";
  RemoveDirectoryA(folder.c_str());
  const CString path = CString(folder.c_str()) + L"\\Access.BIN";
  DeleteFileW(path);
  CSecureObject rights(L"Z4Tool", path);
  ASSERT_TRUE(rights.SetDacl(rights.GetDacl()));
  ASSERT_TRUE(rights.IsChanged());
  wintest::ModalResponder answer;
  answer.Queue(IDOK);
  EXPECT_FALSE(z4::SaveEditedRights(nullptr, rights));
  ASSERT_EQ(answer.seen.size(), 1u);
  const std::wstring& box = answer.seen[0];
  EXPECT_NE(box.find(L"The access rights could not be saved"), std::wstring::npos) << box;
  EXPECT_NE(box.find(static_cast<LPCWSTR>(path)), std::wstring::npos) << box;
  EXPECT_TRUE(rights.IsChanged());

  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_TRUE(z4::SaveEditedRights(nullptr, rights));
  EXPECT_EQ(answer.seen.size(), 1u) << "a save that worked asks nothing";
  EXPECT_FALSE(rights.IsChanged());
  EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(path);
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
