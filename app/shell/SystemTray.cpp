/*
 * Shows the server's state as an icon in the notification area and turns clicks on it into
 * commands. Create makes a hidden window, adds the icon and starts a timer; a timer pass lets Poll
 * fetch five state bytes, which ShowState turns into an icon and a tip. The same bytes, as last
 * fetched, decide later what the menu greys and checks, which item is the default and whether a
 * stop needs a question. Commands from the menu come back to this window and pass through
 * OnCmdMsg.
 */
#include "app/shell/SystemTray.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "app/shell/Elevation.h"
#include "app/shell/Messages.h"
#include "app/shell/Z4ToolApp.h"
#include "app/service/ServerNames.h"
#include "app/tray/TrayMsgWnd.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/threads/InstanceProbe.h"
#include "protolog/serverlogwindow/ServerLogWindow.h"
#include "resources/ids/access.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"

namespace z4 {
namespace {

// Both numbers stay 0 if the registration fails. WindowProc therefore also tests that the message
// is not 0, or the WM_NULL posted after the menu closes would count as a request to terminate.
UINT g_terminateMessage = 0;
UINT g_settingChangeMessage = 0;

// Zero-based places of two sub-menus in the tray pop-up, which are fetched by position: an item
// added above them in the menu resource shifts both numbers.
constexpr int kLanguagePosition = 2;
constexpr int kLogJobsPosition = 6;

bool GuiRuns() { return IsInstanceRunning(kGuiMutex) != FALSE; }

CZ4ToolClient* LinkedClient() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  return client && client->IsLinked() ? client : nullptr;
}

void Grey(HMENU menu, UINT id, bool grey) {
  ::EnableMenuItem(menu, id, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
}
void Check(HMENU menu, UINT id, bool check) {
  ::CheckMenuItem(menu, id, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

BEGIN_MESSAGE_MAP(CSystemTray, CWnd)
ON_WM_TIMER()
ON_COMMAND(ID_TRAY_START_GUI, OnStartGui)
ON_UPDATE_COMMAND_UI(ID_TRAY_START_GUI, OnUpdateStartGui)
ON_COMMAND(ID_TRAY_STOP_SERVER, OnStopServer)
ON_COMMAND(ID_TRAY_RESTART_SERVER, OnRestartServer)
ON_UPDATE_COMMAND_UI(ID_TRAY_STOP_SERVER, OnUpdateEnabled)
ON_UPDATE_COMMAND_UI(ID_TRAY_RESTART_SERVER, OnUpdateEnabled)
ON_UPDATE_COMMAND_UI(ID_AUTO_BACKUP, OnUpdateEnabled)
END_MESSAGE_MAP()

CSystemTray::CSystemTray() {
  g_terminateMessage = ::RegisterWindowMessageW(L"TERMINATE_Z4TOOL_SERVER");
  g_settingChangeMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
}

CSystemTray::~CSystemTray() {
  // The window must end here, while the object is still a CSystemTray: WM_DESTROY then reaches
  // this class's WindowProc, which stops the timer and takes the icon away.
  if (m_hWnd) DestroyWindow();
  if (m_data.hIcon) ::DestroyIcon(m_data.hIcon);
}

bool CSystemTray::Create() {
  if (!CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr)) return false;
  AddIcon();
  ::SetTimer(m_hWnd, kPollTimer, 200, nullptr);
  // False means only that the icon is missing. The window and its timer exist, and OnTimer tries
  // again.
  return m_iconShown;
}

void CSystemTray::AddIcon() {
  // OnTimer calls this again after a failed attempt, so the handle of the earlier try is freed
  // before the structure is cleared.
  if (m_data.hIcon) ::DestroyIcon(m_data.hIcon);
  m_data = NOTIFYICONDATAW{};
  m_data.cbSize = sizeof(m_data);
  m_data.hWnd = m_hWnd;
  m_data.uID = kIconId;
  m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_data.uCallbackMessage = kCallbackMessage;
  m_data.hIcon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TRAY_IDLE),
                                                 IMAGE_ICON, 16, 16, 0));
  m_shownIcon = IDI_TRAY_IDLE;
  lstrcpynW(m_data.szTip, L"Z4Tool Server", ARRAYSIZE(m_data.szTip));
  m_iconShown = ::Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
}

void CSystemTray::RemoveIcon() {
  if (!m_iconShown) return;
  ::Shell_NotifyIconW(NIM_DELETE, &m_data);
  m_iconShown = false;
}

void CSystemTray::SetIcon(UINT iconId) {
  // A failed change clears m_iconShown, so later changes are skipped until the next OnTimer adds
  // the icon anew.
  if (!m_iconShown) return;
  HICON icon = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, 0));
  if (m_data.hIcon) ::DestroyIcon(m_data.hIcon);
  m_data.hIcon = icon;
  m_shownIcon = iconId;
  m_data.uFlags = NIF_ICON;
  m_iconShown = ::Shell_NotifyIconW(NIM_MODIFY, &m_data) != FALSE;
}

void CSystemTray::SetTooltip(UINT stringId) {
  if (!m_iconShown) return;
  std::wstring tip = LoadText(stringId);
  // The peer's name is not known here: the text says only that it is connected.
  if (size_t at = tip.find(L" to %s"); at != std::wstring::npos) tip.erase(at, 6);
  if (size_t at = tip.find(L"%s"); at != std::wstring::npos) tip.erase(at, 2);
  lstrcpynW(m_data.szTip, tip.c_str(), ARRAYSIZE(m_data.szTip));
  m_data.uFlags = NIF_TIP;
  m_iconShown = ::Shell_NotifyIconW(NIM_MODIFY, &m_data) != FALSE;
}

void CSystemTray::ShowState(bool answered) {
  if (!answered) {
    // The options were the server's configuration: without the server they
    // can be neither stored nor handed back.
    App().CloseLogOptions();
    // Cleared so that the menu and ConfirmStop do not act on the state of a server that no longer
    // answers.
    std::fill(std::begin(m_serverState), std::end(m_serverState), uint8_t(0));
    SetIcon(IDI_TRAY_NO_SERVER);
    SetTooltip(IDS_TRAY_NO_CONNECTION);
    return;
  }
  // Connections take precedence over logging: with bytes 1,0,0,0,1 the remote icon appears, and
  // the logging icon needs both connection bytes to be 0.
  const bool local = m_serverState[3] != 0, remote = m_serverState[4] != 0;
  if (!local && !remote) {
    SetIcon(m_serverState[0] ? IDI_TRAY_LOGGING : IDI_TRAY_IDLE);
    SetTooltip(IDS_TRAY_NO_CONNECTION);
  } else if (!local) {
    SetIcon(IDI_TRAY_REMOTE);
    SetTooltip(IDS_TRAY_REMOTE);
  } else if (!remote) {
    SetIcon(IDI_TRAY_LOCAL);
    SetTooltip(IDS_TRAY_LOCAL);
  } else {
    SetIcon(IDI_TRAY_BOTH);
    SetTooltip(IDS_TRAY_BOTH);
  }
}

void CSystemTray::Poll() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) {
    ShowState(false);
    return;
  }
  // Read into a local array first, so a failed request leaves the last known state untouched.
  uint8_t state[5] = {};
  if (client->GetServerState(state)) {
    std::copy(std::begin(state), std::end(state), m_serverState);
    ShowState(true);
  } else if (!client->IsLinked()) {
    ShowState(false);  // a failure with the link still open keeps the display
  }
}

void CSystemTray::OnTimer(UINT_PTR id) {
  // The timer is stopped during a pass and set again at its end, so no tick can start a second
  // pass inside the first. The next pass follows after 1 second, or after 2 while the icon cannot
  // be added.
  if (id != kPollTimer) return;
  ::KillTimer(m_hWnd, kPollTimer);
  if (!m_iconShown) {
    AddIcon();
    if (!m_iconShown) {
      ::SetTimer(m_hWnd, kPollTimer, 2000, nullptr);
      return;
    }
  }
  Poll();
  ::SetTimer(m_hWnd, kPollTimer, 1000, nullptr);
}

void CSystemTray::ChooseDefaultItem() {
  // When neither the GUI runs nor the server logs, the previous choice stays; at first that is
  // position 0 of the pop-up.
  const bool logging = m_serverState[0] != 0;
  if (GuiRuns()) {
    m_defaultItem = logging ? ID_LOG_WINDOW : ID_VIEW_LOGS;
    m_defaultByPosition = false;
  } else if (logging) {
    m_defaultItem = ID_LOG_WINDOW;
    m_defaultByPosition = false;
  }
}

void CSystemTray::PrepareMenu(HMENU popup) {
  const bool guiRuns = GuiRuns();
  ::SetMenuDefaultItem(popup, m_defaultItem, m_defaultByPosition ? TRUE : FALSE);
  Grey(popup, ID_TRAY_START_GUI, guiRuns);
  App().BuildLanguageMenu(::GetSubMenu(popup, kLanguagePosition));
  Check(popup, ID_USE_GROUPS, App().UseGroups());
  Check(popup, ID_USE_SEAM_NUMBERS, !App().UseGroups());
  // Grey both greys and enables, so the order of the passes counts: this one may enable the four
  // logging items, and the later tests of byte 1 and of the link can only grey them again.
  const bool optionsHeld = m_serverState[2] != 0;
  for (UINT id : std::initializer_list<UINT>{ID_LOGGING, ID_LOG_JOBS_NONE, ID_LOG_JOBS_ALL, ID_LOG_OPTIONS}) Grey(popup, id, optionsHeld);
  Check(popup, ID_LOGGING, m_serverState[0] != 0);
  Check(popup, ID_LOG_OPTIONS, optionsHeld);
  if (!m_serverState[1]) App().BuildLogJobMenu(::GetSubMenu(popup, kLogJobsPosition));
  const auto& windows = App().LogWindows();
  const bool logWindow = windows.isServerLogWindowVisible && windows.isServerLogWindowVisible();
  Grey(popup, ID_LOG_WINDOW, false);
  Check(popup, ID_LOG_WINDOW, logWindow);
  for (UINT id : std::initializer_list<UINT>{ID_AUTO_BACKUP, ID_TRAY_RESTART_SERVER, ID_TRAY_STOP_SERVER}) Grey(popup, id, false);
  Grey(popup, ID_APP_SECURITY, IsWindows9x());
  if (m_serverState[1])
    for (UINT id : std::initializer_list<UINT>{ID_LOGGING, ID_LOG_JOBS_NONE, ID_LOG_JOBS_ALL, ID_LOG_OPTIONS}) Grey(popup, id, true);
  if (!LinkedClient())
    for (UINT id : std::initializer_list<UINT>{ID_LOGGING, ID_LOG_JOBS_NONE, ID_LOG_JOBS_ALL, ID_LOG_OPTIONS, ID_APP_SECURITY,
                    UINT(ID_TRAY_STOP_SERVER)})
      Grey(popup, id, true);
  Grey(popup, ID_APP_EXIT, IsWindows9x());
}

// The pop-up is part of the returned menu and ends with it. It can be null although a menu was
// loaded, so callers test the two separately.
HMENU CSystemTray::LoadPreparedMenu(HMENU* popup) {
  HMENU menu = LoadResMenu(IDR_TRAY_MENU);
  *popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
  if (*popup) PrepareMenu(*popup);
  return menu;
}

LRESULT CSystemTray::OnTrayNotification(WPARAM id, LPARAM mouseMessage) {
  if (id != kIconId) return 0;
  if (mouseMessage == WM_RBUTTONUP) {
    ChooseDefaultItem();
    HMENU popup = nullptr;
    HMENU menu = LoadPreparedMenu(&popup);
    if (!popup) {
      if (menu) ::DestroyMenu(menu);
      return 1;
    }
    ::SetForegroundWindow(m_hWnd);
    // The update handlers of the command route run for the pop-up.
    ::SendMessageW(m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    // The window was brought to the foreground first and WM_NULL follows the menu, because a
    // notification icon's pop-up may otherwise stay open when the user clicks elsewhere. The
    // chosen command arrives as a posted message, after the menu is destroyed; the short timer
    // then refreshes the display soon.
    POINT at{};
    ::GetCursorPos(&at);
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    ::SetTimer(m_hWnd, kPollTimer, 150, nullptr);
    return 1;
  }
  if (mouseMessage == WM_LBUTTONDBLCLK) {
    ChooseDefaultItem();
    if (CWnd* main = AfxGetMainWnd(); main && main != this) ::SetForegroundWindow(main->m_hWnd);
    UINT command = m_defaultItem;
    if (m_defaultByPosition) {
      HMENU popup = nullptr;
      HMENU menu = LoadPreparedMenu(&popup);
      // m_defaultItem is a position here, not a command, so nothing is sent unless the menu yields
      // an identifier.
      command = 0;
      if (popup) {
        ::SendMessageW(m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        const UINT state = ::GetMenuState(popup, m_defaultItem, MF_BYPOSITION);
        // For a position that does not exist the state is -1, with all bits set, so this test
        // rejects it just like a greyed item.
        if (!(state & (MF_GRAYED | MF_DISABLED))) command = ::GetMenuItemID(popup, int(m_defaultItem));
      }
      if (menu) ::DestroyMenu(menu);
    }
    // GetMenuItemID gives -1 for an item that opens a sub-menu, which has no command to send.
    if (command && command != UINT(-1)) ::SendMessageW(m_hWnd, WM_COMMAND, command, 0);
    return 1;
  }
  return 1;
}

bool CSystemTray::ConfirmStop() {
  // Logging alone also calls for the question. The bytes come from the last successful poll, and
  // the preselected button is No.
  if (!m_serverState[0] && !m_serverState[3] && !m_serverState[4]) return true;
  const std::wstring text = LoadText(IDS_TRAY_CONFIRM_STOP), caption = LoadText(IDS_PLEASE_CONFIRM);
  return ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CSystemTray::StartSelf(const wchar_t* arguments) {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The quotes keep a program path with blanks together as argument 0.
  std::wstring line = L"\"" + std::wstring(path) + L"\"";
  if (arguments) line += std::wstring(L" ") + arguments;
  StartProcess(line.c_str());
}

void CSystemTray::OnStartGui() { StartSelf(nullptr); }
void CSystemTray::OnUpdateStartGui(CCmdUI* ui) {
  const bool runs = GuiRuns();
  ui->Enable(!runs);
  ui->SetCheck(runs);
}
void CSystemTray::OnStopServer() {
  // A second process carries out the switch and obtains administrator rights if needed, so the
  // tray does not need them itself.
  if (ConfirmStop()) StartSelf(L"/STOP");
}
void CSystemTray::OnRestartServer() {
  if (ConfirmStop()) StartSelf(L"/RESTART");
}

BOOL CSystemTray::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  // The first receiver that handles the command ends the route: this window, then the server log
  // window, then the application.
  if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
  if (ServerLogWindowOnCmdMsg(id, code, extra, info)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, extra, info);
}

LRESULT CSystemTray::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg == kCallbackMessage) return OnTrayNotification(w, l);
  if (msg == g_terminateMessage && msg) {
    DestroyWindow();
    return 1;
  }
  if (msg == g_settingChangeMessage && msg) {
    SendMessageToDescendants(msg, w, l);
    return 1;
  }
  switch (msg) {
    case WM_DESTROY: {
      ::KillTimer(m_hWnd, kPollTimer);
      // The shell knows the icon by window and number, so it is removed while the window still
      // exists.
      RemoveIcon();
      // StopTray detaches the tray before deleting it, so the message loop ends only when the
      // window goes while it is still the main window, as after the terminate message.
      if (AfxGetMainWnd() == this) ::PostQuitMessage(0);
      break;
    }
    case WM_DISPLAYCHANGE: {
      LRESULT r = CWnd::WindowProc(msg, w, l);
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      return r;
    }
    case WM_ENDSESSION:
      // Windows may end the process once this message is answered, so the log window's visibility
      // is stored now and not left to the common shut-down.
      App().StopTrayWindows();
      CloseAllTrayMessages();
      App().ForgetTray(this);
      break;
    default:
      break;
  }
  return CWnd::WindowProc(msg, w, l);
}

}  // namespace z4
