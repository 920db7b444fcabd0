// User-interface threads and the application's loop: a thread with its own
// message loop creates its window in InitInstance, takes messages posted to
// the window and to the thread, filters through PreTranslateMessage, runs
// idle work, and ends with the exit code of its WM_QUIT after ExitInstance.
#include <gtest/gtest.h>

#include <atomic>

#include "classlib/core/ClApp.h"
#include "classlib/core/ClThread.h"
#include "classlib/window/WindowLib.h"
#include "tests/window/WindowHarness.h"

namespace {

constexpr UINT kPing = WM_APP + 20;       // to the window: counted
constexpr UINT kSwallowed = WM_APP + 21;  // to the window: taken by PreTranslateMessage
constexpr UINT kQuitWith = WM_APP + 22;   // to the thread: quit with wParam
constexpr UINT kClose = WM_APP + 23;      // to the window: destroy it

// What the thread saw, read by the test after the thread has ended.
struct Record {
  std::atomic<int> pings{0}, swallowedSeen{0}, swallowedFiltered{0}, idleZero{0}, idleUpdates{0};
  std::atomic<int> initCalls{0}, exitCalls{0};
  std::atomic<HWND> wnd{nullptr};
  std::atomic<DWORD> wndThread{0};
  HANDLE ready = nullptr;
  HANDLE idle = nullptr;  // set at each idle time with count 0
  // Only a visible main window gets the idle update; hidden ones are quicker
  // to make and destroy under the test display.
  bool visible = false;
};
Record* g_record = nullptr;

class ThreadWnd : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  LRESULT OnPing(WPARAM, LPARAM) { ++g_record->pings; return 0; }
  LRESULT OnSwallowed(WPARAM, LPARAM) { ++g_record->swallowedSeen; return 0; }
  LRESULT OnClose(WPARAM, LPARAM) { DestroyWindow(); return 0; }
  LRESULT OnIdleUpdate(WPARAM, LPARAM) { ++g_record->idleUpdates; return 0; }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == kSwallowed) {
      ++g_record->swallowedFiltered;
      return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
  }
  void PostNcDestroy() override { delete this; }
};
BEGIN_MESSAGE_MAP(ThreadWnd, CWnd)
  ON_MESSAGE(kPing, OnPing)
  ON_MESSAGE(kSwallowed, OnSwallowed)
  ON_MESSAGE(kClose, OnClose)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

class CTestUiThread : public CWinThread {
  DECLARE_DYNCREATE(CTestUiThread)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL InitInstance() override {
    ++g_record->initCalls;
    auto* w = new ThreadWnd;
    if (!w->CreateEx(0, AfxRegisterWndClass(0), L"ui thread", WS_OVERLAPPEDWINDOW | (g_record->visible ? WS_VISIBLE : 0), 0, 0, 200, 100, nullptr, nullptr)) return FALSE;
    m_pMainWnd = w;
    g_record->wnd = w->m_hWnd;
    g_record->wndThread = ::GetWindowThreadProcessId(w->m_hWnd, nullptr);
    ::SetEvent(g_record->ready);
    return TRUE;
  }
  BOOL OnIdle(LONG count) override {
    BOOL more = CWinThread::OnIdle(count);
    if (count == 0) {
      ++g_record->idleZero;
      ::SetEvent(g_record->idle);
    }
    return more;
  }
  int ExitInstance() override {
    ++g_record->exitCalls;
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();
    return CWinThread::ExitInstance();
  }
  void OnQuitWith(WPARAM code, LPARAM) { ::PostQuitMessage((int)code); }
};
IMPLEMENT_DYNCREATE(CTestUiThread, CWinThread)
BEGIN_MESSAGE_MAP(CTestUiThread, CWinThread)
  ON_THREAD_MESSAGE(kQuitWith, OnQuitWith)
END_MESSAGE_MAP()

// Starts the thread (kept after it ends) and waits until its window stands.
CWinThread* StartThread(Record& rec) {
  g_record = &rec;
  rec.ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  rec.idle = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CTestUiThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!t) return nullptr;
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  HANDLE both[] = {rec.ready, t->m_hThread};
  ::WaitForMultipleObjects(2, both, FALSE, 10000);
  return t;
}

DWORD Finish(CWinThread* t, Record& rec) {
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 10000));
  DWORD code = 0xDEAD;
  ::GetExitCodeThread(t->m_hThread, &code);
  delete t;
  ::CloseHandle(rec.ready);
  ::CloseHandle(rec.idle);
  g_record = nullptr;
  return code;
}

TEST(UiThread, OwnLoopWindowMessagesFilterIdleAndExitCode) {
  Record rec;
  rec.visible = true;
  CWinThread* t = StartThread(rec);
  ASSERT_NE(nullptr, t);
  HWND w = rec.wnd;
  ASSERT_TRUE(::IsWindow(w));
  EXPECT_EQ(t->m_nThreadID, rec.wndThread.load());  // the window belongs to the new thread
  // Idle work runs once the queue is empty, and again after new messages.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(rec.idle, 10000));
  int updatesBefore = rec.idleUpdates;
  EXPECT_GE(updatesBefore, 1);  // the idle pass reached the main window
  for (int i = 0; i < 5; ++i) ::PostMessageW(w, kPing, 0, 0);
  ::PostMessageW(w, kSwallowed, 0, 0);
  ::PostMessageW(w, kPing, 0, 0);
  // An idle pass of the window's own start-up (paint, activation) may have
  // set the event already; the pass after the posted messages comes next.
  for (int passes = 0; passes < 50 && (rec.pings.load() + rec.swallowedFiltered.load() < 7 ||
                                       rec.idleUpdates.load() <= updatesBefore);
       ++passes)
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(rec.idle, 10000));
  EXPECT_EQ(6, rec.pings.load());
  EXPECT_EQ(1, rec.swallowedFiltered.load());
  EXPECT_EQ(0, rec.swallowedSeen.load());  // PreTranslateMessage took it
  EXPECT_GT(rec.idleUpdates.load(), updatesBefore);
  ::PostThreadMessageW(t->m_nThreadID, kQuitWith, 42, 0);
  EXPECT_EQ(42u, Finish(t, rec));
  EXPECT_EQ(1, rec.initCalls.load());
  EXPECT_EQ(1, rec.exitCalls.load());
  EXPECT_FALSE(::IsWindow(w));
}

TEST(UiThread, DestroyingTheMainWindowEndsTheThread) {
  Record rec;
  CWinThread* t = StartThread(rec);
  ASSERT_NE(nullptr, t);
  ::PostMessageW(rec.wnd, kClose, 0, 0);
  EXPECT_EQ(0u, Finish(t, rec));
  EXPECT_EQ(1, rec.exitCalls.load());
}

// The application's own loop on this thread: commands routed to the
// application's map, idle work, and the end when its main window closes.
class TestApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  int about = 0, idle0 = 0, exits = 0;
  void OnAbout() { ++about; }
  BOOL OnIdle(LONG count) override {
    // The first idle time closes the main window, which ends the loop.
    if (count == 0 && idle0++ == 0 && m_pMainWnd) m_pMainWnd->PostMessage(kClose);
    return CWinApp::OnIdle(count);
  }
  int ExitInstance() override {
    ++exits;
    return CWinApp::ExitInstance();
  }
};
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  ON_COMMAND(57664, OnAbout)
END_MESSAGE_MAP()

TEST(UiThread, ApplicationRunEndsWithItsMainWindow) {
  TestApp app;
  ASSERT_EQ(&app, AfxGetApp());
  EXPECT_TRUE(app.OnCmdMsg(57664, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(app.OnCmdMsg(57665, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(1, app.about);

  auto* w = new ThreadWnd;
  Record rec;
  g_record = &rec;
  ASSERT_TRUE(w->CreateEx(0, AfxRegisterWndClass(0), L"app", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  app.m_pMainWnd = w;
  EXPECT_EQ(w, AfxGetMainWnd());
  EXPECT_EQ(w, wndlib::MainWnd());
  ::PostMessageW(w->m_hWnd, kPing, 0, 0);
  EXPECT_EQ(0, app.Run());
  EXPECT_EQ(1, rec.pings.load());
  EXPECT_EQ(nullptr, app.m_pMainWnd);
  EXPECT_GE(app.idle0, 1);
  EXPECT_EQ(1, app.exits);
  g_record = nullptr;
  wintest::Pump();
}

TEST(UiThread, ApplicationWithoutMainWindowEndsAtOnce) {
  TestApp app;
  EXPECT_EQ(0, app.Run());
  EXPECT_EQ(1, app.exits);
}

}  // namespace
