#include "protolog/dialogs/LogOptions.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "foundation/ui/Geometry.h"
#include "protolog/dialogs/Pro2LogOptsDlg.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/logoptions.h"

namespace {

constexpr int kAttempts = 5;
constexpr DWORD kAttemptPauseMs = 200;

std::atomic<HWND> g_dialog{nullptr};
std::atomic<DWORD> g_threadId{0};
std::mutex g_threadLock;  // guards the slot of the thread object
CWinThread* g_thread = nullptr;

class COpenOptionsDlg : public Geometry::CGeometryWnd<CPro2LogOptsDlg> {
 public:
  using CGeometryWnd::CGeometryWnd;
  BOOL OnInitDialog() override {
    BOOL r = CGeometryWnd::OnInitDialog();
    g_dialog = m_hWnd;
    ::SetForegroundWindow(m_hWnd);
    return r;
  }
};

// The server frees a configuration given back after the requests queued
// before it, so one closed a moment ago may still be held: ask a few times.
std::unique_ptr<CPro2LogCfgClient> AskForConfiguration() {
  for (int attempt = 0;; ++attempt) {
    auto cfg = std::make_unique<CPro2LogCfgClient>();
    if (cfg->IsOwner() || attempt == kAttempts - 1) return cfg;
    cfg.reset();
    ::Sleep(kAttemptPauseMs);
  }
}

UINT OptionsThread(LPVOID) {
  {
    std::unique_ptr<CPro2LogCfgClient> cfg = AskForConfiguration();
    if (!cfg->IsOwner()) {
      ResMessageBox(nullptr, IDS_LOGOPT_REFUSED, MB_OK | MB_ICONINFORMATION);
    } else {
      COpenOptionsDlg dialog(nullptr, cfg.get());
      dialog.DoModal();
    }
    g_dialog = nullptr;
  }  // the configuration goes back here
  g_threadId = 0;
  return 0;
}

// A pause in which the messages sent to this thread are answered: the dialog
// has the process's main window as its owner, and a dialog that ends tells
// its owner's thread, which may be this one, waiting here.
void PauseAnsweringSentMessages(DWORD ms) {
  const DWORD start = ::GetTickCount();
  for (DWORD passed = 0; passed < ms; passed = ::GetTickCount() - start) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - passed, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // delivers them
    }
  }
}

BOOL CALLBACK CloseOne(HWND wnd, LPARAM) {
  if (::IsWindowVisible(wnd) || wnd == g_dialog.load()) {
    ::PostMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

}  // namespace

HWND Pro2LogOptionsWindow() {
  return g_dialog.load();
}

void ShowPro2LogOptions() {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (HWND open = g_dialog.load()) {
    ::SetForegroundWindow(open);
    return;
  }
  if (g_threadId.load()) return;                               // asking the server still
  if (g_thread) StopThreadWait(&g_thread, kThreadStopWaitMs);  // one that ended
  g_threadId = 1;
  g_thread = StartThread(OptionsThread, nullptr);
  if (g_thread)
    g_threadId = g_thread->m_nThreadID ? g_thread->m_nThreadID : 1;
  else
    g_threadId = 0;
}

bool ClosePro2LogOptions(DWORD waitMs) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  for (DWORD waited = 0; g_threadId.load() && waited < waitMs; waited += 55) {
    const DWORD id = g_threadId.load();
    // Nested dialogs and message boxes of the thread go first, the options
    // dialog with them: a cancel, then a close, each time round.
    if (id > 1) ::EnumThreadWindows(id, CloseOne, 0);
    PauseAnsweringSentMessages(55);
  }
  if (g_threadId.load()) return false;
  if (g_thread) StopThreadWait(&g_thread, kThreadStopWaitMs);
  return true;
}
