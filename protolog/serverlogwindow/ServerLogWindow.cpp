#include "protolog/serverlogwindow/ServerLogWindow.h"

#include <mmsystem.h>

#include <cstring>
#include <mutex>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/Packet.h"
#include "foundation/threads/ThreadStart.h"
#include "protolog/lines/LogTexts.h"
#include "protolog/serverlogwindow/Pro2WndLogDlg.h"

namespace {

constexpr DWORD kWaitStepMs = 100;
constexpr DWORD kWaitMs = 2500;

// The open window, used by the reader only while it holds the lock. A
// kernel mutex: its waiters take turns, so the window's thread gets it
// between two lines of a busy reader, and it can wait for it while
// answering sent messages.
const HANDLE g_slotLock = ::CreateMutexW(nullptr, FALSE, nullptr);
CPro2WndLogDlg* g_window = nullptr;

class CSlotGuard {
 public:
  CSlotGuard() { ::WaitForSingleObject(g_slotLock, INFINITE); }
  ~CSlotGuard() { ::ReleaseMutex(g_slotLock); }
  CSlotGuard(const CSlotGuard&) = delete;
  CSlotGuard& operator=(const CSlotGuard&) = delete;
};

std::mutex g_threadLock;  // guards the window thread's slot
CWinThread* g_thread = nullptr;

// The server stops sending the live lists to this process.
void Unregister() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client || !client->IsLinked()) return;
  PACKET_HEADER h = {};
  h.id = PACKET_ID_LOGDLG_DEL;
  h.dst = {kEndpointLocalServer, 0, kOwnComputer};
  client->Post(h, nullptr);
}

UINT WindowThread(LPVOID) {
  ::timeBeginPeriod(1);
  {
    CPro2WndLogDlg window;
    window.Run();
  }
  ::timeEndPeriod(1);
  return 0;
}

void InstallHook() {
  Z4ClientHooks hooks = GetZ4ClientHooks();
  if (hooks.liveLogPacket == ServerLogWindowPacket) return;
  hooks.liveLogPacket = ServerLogWindowPacket;
  SetZ4ClientHooks(hooks);
}

bool WaitUntil(bool open) {
  for (DWORD waited = 0;; waited += kWaitStepMs) {
    // An open window shows itself a moment after it became the open one.
    if (open ? IsServerLogWindowVisible() : ServerLogWindowHandle() == nullptr) return true;
    if (waited >= kWaitMs) return false;
    ::Sleep(kWaitStepMs);
  }
}

}  // namespace

HWND ServerLogWindowHandle() {
  CSlotGuard guard;
  return g_window ? g_window->m_hWnd : nullptr;
}

BOOL ServerLogWindowOnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  HWND window = ServerLogWindowHandle();
  if (!window) return FALSE;
  // Sent, not posted: the arguments live on this thread's stack until the
  // window has answered. A window gone meanwhile answers 0.
  ServerLogCommand call{id, code, extra, info};
  return ::SendMessageW(window, CPro2WndLogDlg::OfferedCommandMessage(), 0,
                        reinterpret_cast<LPARAM>(&call)) != 0;
}

void OpenServerLogWindow() {
  InstallHook();
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (ServerLogWindowHandle()) return;
  if (g_thread) StopThreadWait(&g_thread, kThreadStopWaitMs);  // one that ended or is ending
  g_thread = StartThread(WindowThread, nullptr);
  if (g_thread) WaitUntil(true);
}

bool CloseServerLogWindow() {
  std::lock_guard<std::mutex> guard(g_threadLock);
  HWND window = ServerLogWindowHandle();
  if (!window) return false;
  ::SendMessageW(window, WM_CLOSE, 0, 0);
  WaitUntil(false);
  // Gone with its window destroyed and its placement saved: the thread's
  // end (a window opened next restores that placement).
  if (g_thread && g_thread->m_hThread && g_thread->m_nThreadID != ::GetCurrentThreadId())
    ::WaitForSingleObject(g_thread->m_hThread, kWaitMs);
  return true;
}

void ShowServerLogWindow(bool show) {
  if (show)
    OpenServerLogWindow();
  else
    CloseServerLogWindow();
}

bool IsServerLogWindowVisible() {
  HWND window = ServerLogWindowHandle();
  return window && ::IsWindowVisible(window);
}

bool BecomeOpenServerLogWindow(CPro2WndLogDlg* window) {
  CSlotGuard guard;
  if (g_window) return false;
  g_window = window;
  return true;
}

void StopBeingOpenServerLogWindow(CPro2WndLogDlg* window) {
  // The reader may hold the lock while it waits for this thread to answer
  // a sent message: answer such messages while waiting for the lock.
  for (;;) {
    const DWORD got = ::MsgWaitForMultipleObjects(1, &g_slotLock, FALSE, INFINITE, QS_SENDMESSAGE);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED_0) break;
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // delivers sent messages
  }
  if (g_window == window) g_window = nullptr;
  ::ReleaseMutex(g_slotLock);
}

namespace {

// Uses the source's list (made when new) while the window pointer is held.
template <typename Use>
bool WithSourceList(const PRO2SOURCEID& source, Use use) {
  CSlotGuard guard;
  if (!g_window) {
    Unregister();
    return false;
  }
  CPro2WndLogWnd* list = g_window->SourceList(source);
  if (!list) return false;
  use(*list);
  return true;
}

}  // namespace

bool Pro2WndLogAddMessage(const PRO2LOGLISTMSG& message) {
  return WithSourceList(message.source, [&](CPro2WndLogWnd& list) { list.AddRecord(message); });
}

bool Pro2WndLogSetName(const PRO2LOGLISTNAME& name) {
  return WithSourceList(name.source, [&](CPro2WndLogWnd& list) {
    list.SetDeviceName(
        z4::protolog::FieldText(reinterpret_cast<const uint8_t*>(name.deviceName), sizeof name.deviceName));
  });
}

bool Pro2WndLogDeleteList(const PRO2SOURCEID& source) {
  CSlotGuard guard;
  if (!g_window) {
    Unregister();
    return false;
  }
  return g_window->DeleteList(source);
}

namespace {

// The body as its structure; false for a body of another length.
template <typename T>
bool BodyAs(const uint8_t* body, uint32_t length, T* out) {
  if (!body || length != sizeof(T)) return false;
  std::memcpy(out, body, sizeof(T));
  return true;
}

}  // namespace

void ServerLogWindowPacket(uint16_t id, const uint8_t* body, uint32_t length) {
  PRO2LOGLISTMSG message;
  PRO2LOGLISTNAME name;
  PRO2SOURCEID source;
  if (id == PACKET_ID_LOGLISTMESSAGE && BodyAs(body, length, &message))
    Pro2WndLogAddMessage(message);
  else if (id == PACKET_ID_LOGLISTNAME && BodyAs(body, length, &name))
    Pro2WndLogSetName(name);
  else if (id == PACKET_ID_DELLOGLIST && BodyAs(body, length, &source))
    Pro2WndLogDeleteList(source);
}
