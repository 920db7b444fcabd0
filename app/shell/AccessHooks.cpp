#include <winsock2.h>

#include "app/shell/AccessHooks.h"

#include <atomic>

#include "app/shell/Elevation.h"
#include "app/shell/Messages.h"
#include "app/shell/Z4ToolApp.h"
#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/access.h"
#include "resources/ids/app.h"
#include "server/access/AccessRights.h"
#include "server/switch/NetSwitch.h"
#include "server/access/LogonDlg.h"
#include "server/access/PasswordDlg.h"
#include "welddata/win/WindowSheetHost.h"

namespace z4 {
namespace {

// A rights file that cannot be read keeps the rights in force; the user
// learns it from the activity protocol.
void ReloadRights() {
  CSecureObject& security = App().Security();
  if (security.Load()) return;
  CString detail = security.StoragePath() + L": " + GetLastErrorText();
  std::wstring text = FormatText(IDS_RIGHTS_NOT_RELOADED, static_cast<LPCWSTR>(detail));
  App().ActivityLog().LogText(L"WRN", L"%s", text.c_str());
}

// The server process acts for no user and could show no prompt: the rights
// are checked where the user acts.
BOOL CheckRight(DWORD right, HANDLE* granting) {
  if (granting) *granting = nullptr;
  return IsServerProcess() || App().Security().CheckAccess(right, granting);
}

// A pipe under the server's name that another account made: the user
// learns it once per process (every later link attempt meets the same
// pipe); the server process, which shows nothing, writes it down.
void RefuseUntrustedServer(LPCWSTR, LPCWSTR owner) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  if (IsServerProcess()) {
    const std::wstring text = FormatText(IDS_SERVER_PIPE_UNTRUSTED, owner);
    App().ActivityLog().LogText(L"ERR", L"%s", text.c_str());
    App().ReportServerEvent(L"%s", text.c_str());
    return;
  }
  ShowMessage(IDS_SERVER_PIPE_UNTRUSTED, MB_OK | MB_ICONERROR, owner);
}

// The administrator's logon of the elevation: the logon dialog without a
// rights text.
bool AskAdministratorLogon(std::wstring& user, std::wstring& domain, std::wstring& password) {
  LogonCredentials typed;
  if (!AskLogonCredentials(CString(), typed)) return false;
  user = typed.user;
  domain = typed.domain;
  password = typed.password;
  return true;
}

}  // namespace

void InstallAccessHooks() {
  Z4ClientHooks hooks = GetZ4ClientHooks();  // keep what others plugged in
  hooks.securityUpdate = ReloadRights;
  hooks.checkRight = CheckRight;
  hooks.untrustedServer = RefuseUntrustedServer;
  SetZ4ClientHooks(hooks);
  App().Security().SetPrompt(AskLogonCredentials);
  SetLogonPrompt(AskAdministratorLogon);
  CWindowSheetHost::SetDefaultPasswordPrompt(AskShortPassword);
}

bool SaveEditedRights(HWND owner, CSecureObject& security) {
  if (security.Save()) return true;
  CString detail = security.StoragePath() + L": " + GetLastErrorText();
  std::wstring text = FormatText(IDS_RIGHTS_NOT_SAVED, static_cast<LPCWSTR>(detail));
  MessageBoxW(owner, text.c_str(), L"Z4Tool", MB_OK | MB_ICONERROR);
  return false;
}

void CZ4ToolApp::OnSecurity() {
  const BOOL granted = m_security.CheckAccess(rights::kRightEditSecurity);
  CWnd* main = AfxGetMainWnd();
  bool applied = false;
  if (!m_security.EditSecurity(main ? main->m_hWnd : nullptr, !granted, &applied)) return;
  // A viewing changes nothing: only an applied edit is written and announced.
  if (!applied || !SaveEditedRights(main ? main->m_hWnd : nullptr, m_security)) return;
  if (CZ4ToolClient* client = CZ4ToolClient::Global()) client->SendSecurityUpdate();
  CNetSwitch::BroadcastSecurityUpdate();
}

}  // namespace z4
