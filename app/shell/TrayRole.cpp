// The tray process (and the Windows 9x server, which has no tray process of
// its own): the icon of the notification area as the main window, the
// server's notices beside it, and its stop at the common shut-down.
#include <winsock2.h>

#include "app/shell/Messages.h"
#include "app/shell/ServerObjects.h"
#include "app/shell/SystemTray.h"
#include "app/shell/Z4ToolApp.h"
#include "app/tray/TrayMsgWnd.h"
#include "devicelink/client/ClientHooks.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/profile/ProfileKeys.h"
#include "resources/ids/app.h"

namespace z4 {
namespace {

void ShowServerNotice(const uint8_t* body, uint32_t length) { ShowTrayMessage(body, length); }
void StopTrayStep() { App().StopTray(); }

}  // namespace

BOOL CZ4ToolApp::TrayRole() {
  if (IsWindows9x()) return TRUE;  // nothing to run: the loop ends at once
  m_trayMutex = CreateMutexW(nullptr, FALSE, kTrayMutex);
  if (!m_trayMutex || GetLastError() == ERROR_ALREADY_EXISTS) return End(0);  // silently
  ShowServerNotices();
  if (!EnsureGlobalClient()) return End(1);
  AttachTray();
  return TRUE;
}

void CZ4ToolApp::ShowServerNotices() {
  // Before the client links: it tells the switch that it shows them.
  Z4ClientHooks hooks = GetZ4ClientHooks();  // keep what others plugged in
  hooks.trayMessage = ShowServerNotice;
  SetZ4ClientHooks(hooks);
}

void CZ4ToolApp::AttachTray() {
  ShowServerNotices();
  m_steps.stopTray = StopTrayStep;
  StartTray();
}

void CZ4ToolApp::StartTray() {
  if (m_profile.GetInt(profile::kSetup, profile::kServerLogWndVis, 0) != 0 && m_logWindows.showServerLogWindow)
    m_logWindows.showServerLogWindow(true);
  auto* tray = new CSystemTray;
  tray->Create();  // a failed icon add is retried by the tray's poll
  m_tray = tray;
  m_pMainWnd = tray;
}

void CZ4ToolApp::CloseLogOptions() {
  if (m_logWindows.closeLogOptions) m_logWindows.closeLogOptions();
}

void CZ4ToolApp::StopTrayWindows() {
  CloseLogOptions();
  if (!m_logWindows.isServerLogWindowVisible) return;
  const bool open = m_logWindows.isServerLogWindowVisible();
  m_profile.WriteInt(profile::kSetup, profile::kServerLogWndVis, open ? 1 : 0);
  if (open && m_logWindows.showServerLogWindow) m_logWindows.showServerLogWindow(false);
}

void CZ4ToolApp::StopTray() {
  if (!m_tray) return;
  StopTrayWindows();
  CloseAllTrayMessages();
  auto* tray = static_cast<CSystemTray*>(m_tray);
  tray->RemoveIcon();
  // Not the main window any more: its end must not end the message loop.
  if (m_pMainWnd == tray) m_pMainWnd = nullptr;
  m_tray = nullptr;
  delete tray;
}

}  // namespace z4
