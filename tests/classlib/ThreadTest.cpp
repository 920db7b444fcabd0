// Run-time classes, worker and user-interface threads, the application base.
#include <gtest/gtest.h>

#include <atomic>

#include "classlib/core/ClassLib.h"

namespace {

// Exercises run-time class data, worker and message-loop threads, and the application object on
// real Win32 threads. The shape classes give IsKindOf and CreateObject a small tree to climb. The
// worker tests hand a WorkerState to the thread by pointer and read what the thread wrote once the
// wait on its handle has ended, so the plain pointer field needs no lock. A test that deletes the
// CWinThread itself follows one order: create suspended, clear m_bAutoDelete, resume, wait,
// delete.
class CShape : public CObject {
  DECLARE_DYNCREATE(CShape)
};
IMPLEMENT_DYNCREATE(CShape, CObject)

class CCircle : public CShape {
  DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CNotCreatable : public CObject {
  // This declares run-time class data without a factory, so IsKindOf works but CreateObject gives
  // null, as the test below expects.
  DECLARE_DYNAMIC(CNotCreatable)
};
IMPLEMENT_DYNAMIC(CNotCreatable, CObject)

TEST(RuntimeClass, KindOfNamesAndCreation) {
  CCircle circle;
  const CObject& o = circle;
  EXPECT_TRUE(o.IsKindOf(RUNTIME_CLASS(CCircle)));
  EXPECT_TRUE(o.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(o.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(o.IsKindOf(RUNTIME_CLASS(CNotCreatable)));
  // The check climbs from the object's class towards its bases, so a base object is no kind of its
  // derived class.
  EXPECT_FALSE(CShape().IsKindOf(RUNTIME_CLASS(CCircle)));
  EXPECT_STREQ("CCircle", o.GetRuntimeClass()->m_lpszClassName);
  CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
  delete made;
  EXPECT_EQ(nullptr, RUNTIME_CLASS(CNotCreatable)->CreateObject());
  CFileException e;
  EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_STREQ("CFileException", e.GetRuntimeClass()->m_lpszClassName);
}

struct WorkerState {
  // Atomic because the test reads it while the suspended worker still exists.
  std::atomic<int> calls{0};
  CWinThread* seenThread = nullptr;
  // Null lets the worker run at once. A set handle holds it until the event is signalled, for at
  // most 5 seconds, so a missed signal cannot hang the run.
  HANDLE go = nullptr;
};

UINT __cdecl Worker(LPVOID param) {
  auto* s = static_cast<WorkerState*>(param);
  if (s->go) WaitForSingleObject(s->go, 5000);
  s->seenThread = AfxGetThread();
  s->calls++;
  return 42;
}

TEST(Thread, WorkerRunsAndReportsExitCode) {
  WorkerState state;
  // Starting suspended leaves time to clear m_bAutoDelete; a running worker could end and free the
  // object before that line.
  CWinThread* t = AfxBeginThread(Worker, &state, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, t);
  t->m_bAutoDelete = FALSE;  // we wait for it below
  EXPECT_NE(nullptr, t->m_hThread);
  EXPECT_NE(0u, t->m_nThreadID);
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, t->GetThreadPriority());
  Sleep(20);
  EXPECT_EQ(0, state.calls.load());  // still suspended
  t->ResumeThread();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->m_hThread, 5000));
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  EXPECT_EQ(42u, code);
  EXPECT_EQ(1, state.calls.load());
  EXPECT_EQ(t, state.seenThread);
  delete t;
}

TEST(Thread, AutoDeleteThreadFreesItself) {
  WorkerState state;
  // A manual-reset event that starts unset keeps the worker, and with it the thread object, alive
  // until the handle has been duplicated.
  state.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CWinThread* t = AfxBeginThread(Worker, &state);
  ASSERT_NE(nullptr, t);
  HANDLE h = nullptr;
  // The thread object may be gone as soon as the worker ends, so the test waits on a handle of its
  // own. SYNCHRONIZE is the one right that a wait needs.
  DuplicateHandle(GetCurrentProcess(), t->m_hThread, GetCurrentProcess(), &h, SYNCHRONIZE, FALSE, 0);
  SetEvent(state.go);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 5000));
  EXPECT_EQ(1, state.calls.load());
  CloseHandle(h);
  CloseHandle(state.go);
  // The cast picks the worker overload, since a bare nullptr would also fit the one that takes a
  // run-time class.
  EXPECT_EQ(nullptr, AfxBeginThread((AFX_THREADPROC) nullptr, nullptr));
}

// A user-interface thread with its own message loop.
std::atomic<int> g_uiInit{0}, g_uiExit{0};
class CUiThread : public CWinThread {
  DECLARE_DYNCREATE(CUiThread)
 public:
  BOOL InitInstance() override {
    g_uiInit++;
    // TRUE lets the thread go on into its message loop; FALSE would end it without one.
    return TRUE;
  }
  int ExitInstance() override {
    g_uiExit++;
    return CWinThread::ExitInstance();
  }
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)

TEST(Thread, UserInterfaceThreadLoopsUntilQuit) {
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CUiThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, t);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  // Post until the thread has a queue.
  for (int i = 0; i < 500 && !PostThreadMessageW(t->m_nThreadID, WM_QUIT, 7, 0); ++i) Sleep(10);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->m_hThread, 5000));
  DWORD code = 0;
  GetExitCodeThread(t->m_hThread, &code);
  // The 7 is the wParam of WM_QUIT, which the base ExitInstance returns as the thread's exit code.
  EXPECT_EQ(7u, code);
  EXPECT_EQ(1, g_uiInit.load());
  EXPECT_EQ(1, g_uiExit.load());
  delete t;
  EXPECT_EQ(nullptr, AfxBeginThread(RUNTIME_CLASS(CShape)));  // not a thread class
}

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp(L"TestApp") {}
};

TEST(App, ApplicationObjectAndMainWindow) {
  EXPECT_EQ(nullptr, AfxGetApp());
  {
    // The inner block destroys the application object before the last check, which expects
    // AfxGetApp to be null again.
    CTestApp app;
    EXPECT_EQ(&app, AfxGetApp());
    EXPECT_EQ(&app, AfxGetThread());  // the main thread is the application's
    ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, (LPWSTR)L"", SW_SHOW));
    EXPECT_STREQ(L"TestApp", app.m_pszAppName);
    // This holds while the test program is built under the name classlib_tests; renaming it breaks
    // this line and the next.
    EXPECT_STREQ(L"classlib_tests", app.m_pszExeName);
    EXPECT_STREQ(L"classlib_tests.INI", app.m_pszProfileName);
    // Workers inherit the application's main window.
    CWnd* fakeMain = reinterpret_cast<CWnd*>(&app);
    // The address is just a recognizable value to compare. It is no window, so the test calls
    // nothing through it.
    app.m_pMainWnd = fakeMain;
    EXPECT_EQ(fakeMain, AfxGetMainWnd());
    struct Seen {
      CWnd* main = nullptr;
    } seen;
    // The lambda captures nothing, so it converts to a plain thread function; its result travels
    // through the Seen pointer, which stays valid because the test waits before leaving the block.
    CWinThread* t = AfxBeginThread(
        [](LPVOID p) -> UINT {
          static_cast<Seen*>(p)->main = AfxGetMainWnd();
          return 0;
        },
        &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    WaitForSingleObject(t->m_hThread, 5000);
    delete t;
    EXPECT_EQ(fakeMain, seen.main);
    // The made-up pointer has to go before Run, which would otherwise find a main window.
    app.m_pMainWnd = nullptr;
    // Without a main window Run ends at once.
    EXPECT_EQ(0, app.Run());
  }
  EXPECT_EQ(nullptr, AfxGetApp());
}

}  // namespace
