/*
 * Starts threads that are each represented by a CWinThread, and runs either a plain procedure or a
 * message loop on them. CreateThread hands the object to ThreadEntry, which records it in a
 * thread-local slot, runs the work, clears the slot and lets Delete free the object if
 * m_bAutoDelete is set. AfxGetThread and AfxEndThread find the current object through that slot.
 * Idle work and message filtering can be supplied from outside through g_hooks.
 */
#include "classlib/core/ClThread.h"

#include <process.h>

#include "classlib/core/ClApp.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {

ClThreadHooks g_hooks;

// The slot is allocated on first use and shared by all threads, each of which sees its own value
// in it.
DWORD ThreadSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}

unsigned __stdcall ThreadEntry(void* p) {
  CWinThread* thread = static_cast<CWinThread*>(p);
  TlsSetValue(ThreadSlot(), thread);
  if (!thread->m_pMainWnd)
    if (CWinApp* app = AfxGetApp()) thread->m_pMainWnd = app->m_pMainWnd;
  UINT code;
  // A procedure replaces the whole InitInstance and Run sequence. Without one, the base
  // InitInstance returns FALSE and the thread ends at once, so a derived class must override it to
  // reach Run.
  if (thread->m_pfnThreadProc)
    code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  else if (!thread->InitInstance())
    code = (UINT)thread->ExitInstance();
  else
    code = (UINT)thread->Run();
  // The slot is cleared before the object may be freed, and the exit code is already in a local.
  TlsSetValue(ThreadSlot(), nullptr);
  thread->Delete();
  return code;
}

}  // namespace

void ClSetThreadHooks(const ClThreadHooks& hooks) { g_hooks = hooks; }

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param)
    : m_pThreadParams(param), m_pfnThreadProc(proc) {}

CWinThread::~CWinThread() {
  // This closes the handle but does not stop the thread.
  if (m_hThread) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  // Always created suspended, so that m_hThread and m_nThreadID are set
  // before the thread can end and delete the object.
  unsigned id = 0;
  uintptr_t h = _beginthreadex(security, stackSize, ThreadEntry, this, CREATE_SUSPENDED, &id);
  if (!h) return FALSE;
  m_hThread = (HANDLE)h;
  m_nThreadID = id;
  // From here on an auto-deleting object may already be gone, so no member is touched after this
  // call.
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  BOOL idle = TRUE;
  LONG idleCount = 0;
  for (;;) {
    // OnIdle is called with 0, 1, 2 and so on while the queue is empty, until it returns FALSE.
    // PumpMessage then blocks until a message comes.
    while (idle && !PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = FALSE;
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        idle = TRUE;
        idleCount = 0;
      }
    } while (PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

// After WM_QUIT, m_msgCur still holds that message, so its exit code becomes the thread's.
int CWinThread::ExitInstance() { return (int)m_msgCur.wParam; }

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  if (!msg->hwnd) {
    // A message for the thread itself goes to the thread's message map.
    const MsgMapEntry* e = FindEntry(kMsgThread, msg->message, 0, 0);
    if (!e) e = FindEntry(kMsgRegisteredThread, msg->message, 0, 0);
    if (e) {
      MsgCall call{msg->message, msg->wParam, msg->lParam, 0, 0, 0, nullptr};
      // Such a message has no window, so DispatchMessageW could not deliver it; TRUE keeps
      // PumpMessage from trying.
      e->thunk(this, call);
      return TRUE;
    }
  }
  return g_hooks.preTranslateMessage ? g_hooks.preTranslateMessage(this, msg) : FALSE;
}

BOOL CWinThread::PumpMessage() {
  // Both WM_QUIT (0) and an error (-1) end the loop.
  if (GetMessageW(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::OnIdle(LONG count) {
  return g_hooks.onIdle ? g_hooks.onIdle(this, count) : FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* msg) {
  // Repeated mouse moves, paints and caret blinks do not restart idle work.
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    if (msg->pt.x == m_lastMousePos.x && msg->pt.y == m_lastMousePos.y) return FALSE;
    m_lastMousePos = msg->pt;
    return TRUE;
  }
  return msg->message != WM_PAINT && msg->message != 0x0118;  // WM_SYSTIMER
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize,
                           DWORD flags, LPSECURITY_ATTRIBUTES security) {
  if (!proc) return nullptr;
  CWinThread* thread = new CWinThread(proc, param);
  // The thread is held suspended until its priority is set, which also keeps the object from
  // deleting itself before then. A caller that must still change the object passes
  // CREATE_SUSPENDED and resumes it later.
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority, UINT stackSize,
                           DWORD flags, LPSECURITY_ATTRIBUTES security) {
  // The cast below is valid only for classes derived from CWinThread.
  if (!threadClass || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) return nullptr;
  CWinThread* thread = static_cast<CWinThread*>(threadClass->CreateObject());
  if (!thread) return nullptr;
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

// Does ThreadEntry's cleanup itself, because _endthreadex does not return there. Destructors of
// locals still on the thread's stack do not run.
void AfxEndThread(UINT exitCode, BOOL deleteThread) {
  CWinThread* thread = static_cast<CWinThread*>(TlsGetValue(ThreadSlot()));
  TlsSetValue(ThreadSlot(), nullptr);
  if (thread && deleteThread) thread->Delete();
  _endthreadex(exitCode);
  for (;;) {}
}

CWinThread* AfxGetThread() {
  if (auto* t = static_cast<CWinThread*>(TlsGetValue(ThreadSlot()))) return t;
  CWinApp* app = AfxGetApp();
  // The application object is recognised by its thread id if the slot is empty. Other threads not
  // started through ThreadEntry get null.
  if (app && app->m_nThreadID == GetCurrentThreadId()) return app;
  return nullptr;
}

CWnd* AfxGetMainWnd() {
  if (CWinThread* t = AfxGetThread()) {
    if (CWnd* w = t->GetMainWnd()) return w;
  }
  CWinApp* app = AfxGetApp();
  return app ? app->GetMainWnd() : nullptr;
}
