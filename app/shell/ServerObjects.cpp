#include <winsock2.h>

#include "app/shell/ServerObjects.h"

#include <cstdio>
#include <new>

#include "app/backup/TrustedFile.h"
#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "app/shell/Elevation.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/status/UserNotices.h"
#include "foundation/texts/Texts.h"
#include "protolog/jobs/LoggingJobs.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "resources/ResourceIds.h"
#include "server/switch/SwitchServerObject.h"
#include "server/switch/NetSwitch.h"

namespace z4 {
namespace {

void ReportJobProblem(const wchar_t* text) {
  App().ActivityLog().LogText(L"WRN", L"%s", text);
}

// A tray message that no client took stays in the event log.
void ReportUndeliveredTrayMessage(LPCWSTR caption, LPCWSTR text) {
  App().ReportServerEvent(L"%s\r\n%s", caption, text);
}

// What a local client asks of the server takes effect only when the
// client's token holds the right in this computer's rights; the server
// prompts nobody.
BOOL ClientHoldsRight(HANDLE token, DWORD right) {
  return App().Security().TestToken(token, right);
}

// The service creates the jobs' folders and files and connects to their
// servers and PLCs with its own account: only what an administrator asked
// for may make it do so. Without a token the client is none.
BOOL ClientIsAdministrator(HANDLE token) {
  return IsWindows9x() || (token && IsUserAdmin(token));
}

// The jobs make the service create folders and files and connect to the
// PLCs that its profile names: it follows them only while no user but an
// administrator may change that file. A profile not yet written holds none.
bool ProfileMayStartJobs(std::wstring* why) {
  if (IsWindows9x()) return true;
  const std::wstring& path = App().Profile().Path();
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
    return true;
  std::wstring who;
  const FileTrust trust = WhoMayChange(path, &who);
  if (trust == FileTrust::kOnlyAdministrators) return true;
  CString text;
  FormatResString(text, trust == FileTrust::kUnreadable ? IDS_LOGJOBS_UNREADABLE : IDS_LOGJOBS_UNTRUSTED,
                  path.c_str(), who.c_str());
  *why = text.GetString();
  NotifyUsers(IDS_NOTICE_LOGGING, text);
  return false;
}

// The server's notices go to the trays of this computer, and to the event
// log when no tray took them. The logging jobs start while the switch is
// being made, before it is entered as the switch: their notices go to the
// event log at once.
void SendNoticeToTrays(const wchar_t* caption, const wchar_t* text) {
  if (CNetSwitch* sw = CNetSwitch::Instance())
    sw->SendTrayMessage(caption, text);
  else
    ReportUndeliveredTrayMessage(caption, text);
}

}  // namespace

bool StartSwitch(uint16_t port, uint32_t address) {
  SetServerObjectFactory(CSwitchServerObject::Make);
  // The switch owns the logging jobs, which live in the program's profile.
  protolog::InstallLoggingJobs(&App().Profile(), ReportJobProblem, ProfileMayStartJobs);
  CNetSwitch::SetUndeliveredTraySink(ReportUndeliveredTrayMessage);
  SetUserNoticeSink(SendNoticeToTrays);
  CNetSwitch::SetClientRightCheck(ClientHoldsRight);
  CNetSwitch::SetClientAdministratorCheck(ClientIsAdministrator);
  CNetSwitch::Create(port, address);
  CNetSwitch* sw = CNetSwitch::Instance();
  return sw && sw->Started();
}

bool ParseServerAddress(const std::wstring& text, uint32_t* address) {
  *address = INADDR_ANY;
  if (text.empty()) return true;
  if (text.size() > 15) return false;
  char narrow[16] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    if ((text[i] < L'0' || text[i] > L'9') && text[i] != L'.') return false;
    narrow[i] = static_cast<char>(text[i]);
  }
  unsigned parts[4];
  char tail = 0;
  if (sscanf(narrow, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
  for (unsigned p : parts)
    if (p > 255) return false;
  *address = inet_addr(narrow);
  return true;
}

void DestroySwitch() {
  SetUserNoticeSink(nullptr);
  CNetSwitch::Destroy();
  protolog::RemoveLoggingJobs();
}

// Protocol logging lives as long as the client that feeds it.
bool EnsureGlobalClient() {
  const bool made = CZ4ToolClient::Global() || new (std::nothrow) CZ4ToolClient != nullptr;
  if (made) protolog::StartProtocolLogging();
  return made;
}

void DeleteGlobalClient() {
  protolog::StopProtocolLogging();
  CZ4ToolClient::DestroyGlobal();
}

void MarkServerProcess() {
  SetServerProcess(TRUE);
}

BOOL SwitchLoggingOnOff(bool on) {
  CZ4ToolClient* client = new (std::nothrow) CZ4ToolClient;
  if (!client) return FALSE;
  BOOL done = client->Pro2LogOnOff(on ? 1 : 0);
  delete client;
  return done;
}

}  // namespace z4
