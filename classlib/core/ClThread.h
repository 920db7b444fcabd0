#pragma once
// CWinThread and AfxBeginThread.
//
// A worker thread runs a function with one parameter; a user-interface
// thread runs InitInstance, then its message loop (Run) and ExitInstance.
// With m_bAutoDelete (the default) the object deletes itself, closing
// m_hThread, when the thread ends: whoever waits for the thread later must
// clear m_bAutoDelete first (start suspended) or duplicate the handle.
//
// The window kit plugs its message filtering and idle work into every
// thread's loop through ClSetThreadHooks.
#include "classlib/core/ClCmdTarget.h"

typedef UINT(__cdecl* AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();                                    // user-interface thread
  CWinThread(AFX_THREADPROC proc, LPVOID param);   // worker thread
  ~CWinThread() override;                          // closes m_hThread

  // Starts the thread (flags: CREATE_SUSPENDED or 0).
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
  DWORD SuspendThread() { return ::SuspendThread(m_hThread); }
  int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
  BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
  operator HANDLE() const { return m_hThread; }

  // User-interface threads override these.
  virtual BOOL InitInstance();
  virtual int Run();           // message loop until WM_QUIT, then ExitInstance
  virtual int ExitInstance();  // the exit code: WM_QUIT's wParam
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();  // one message; FALSE on WM_QUIT
  virtual BOOL OnIdle(LONG count);
  virtual BOOL IsIdleMessage(MSG* msg);
  // Frees the object when m_bAutoDelete is set.
  virtual void Delete();
  virtual CWnd* GetMainWnd();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  CWnd* m_pMainWnd = nullptr;    // inherited from the application at start
  CWnd* m_pActiveWnd = nullptr;
  MSG m_msgCur{};
  LPVOID m_pThreadParams = nullptr;
  AFX_THREADPROC m_pfnThreadProc = nullptr;

 private:
  POINT m_lastMousePos{-1, -1};
};

// Starts a worker thread. NULL when it cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0,
                           LPSECURITY_ATTRIBUTES security = nullptr);
// Starts a user-interface thread of a class made with IMPLEMENT_DYNCREATE.
CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0,
                           LPSECURITY_ATTRIBUTES security = nullptr);
// Ends the calling thread at once (no destructors of the caller's locals run).
[[noreturn]] void AfxEndThread(UINT exitCode, BOOL deleteThread = TRUE);
// The CWinThread of the calling thread (the application on the main
// thread); NULL for threads not started here.
CWinThread* AfxGetThread();
// The calling thread's main window, else the application's.
CWnd* AfxGetMainWnd();

// Hooks of the window kit, run by every thread's message loop.
struct ClThreadHooks {
  // TRUE when the message was handled (e.g. a dialog or accelerator).
  BOOL (*preTranslateMessage)(CWinThread* thread, MSG* msg) = nullptr;
  // More idle work wanted.
  BOOL (*onIdle)(CWinThread* thread, LONG count) = nullptr;
};
void ClSetThreadHooks(const ClThreadHooks& hooks);
