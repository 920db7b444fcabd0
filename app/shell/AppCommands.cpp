// The commands that concern the whole process: the About box, languages,
// units, numbering, the split of measurement data, the access rights and
// the server's protocol logging and its jobs. The main window offers them
// here after its own map; the tray's menu uses the same ids.
#include <winsock2.h>

#include <cstring>

#include "app/shell/AboutDlg.h"
#include "app/shell/Messages.h"
#include "app/shell/Z4ToolApp.h"
#include "app/update/UpdateDlg.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/profile/ProfileKeys.h"
#include "resources/ids/access.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"

namespace z4 {
namespace {

// A language item's id is this base plus its index in m_languageItems, so the handlers get the
// index back by subtraction.
constexpr UINT kFirstLanguageItem = CLanguage::kFirstMenuId;
constexpr UINT kLastLanguageItem = 33100;
constexpr uint8_t kInvertLogging = 3;

// Gives the client only while its link stands, so callers that read server state handle a missing
// client and a lost link alike.
CZ4ToolClient* LinkedClient() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  return client && client->IsLinked() ? client : nullptr;
}

void NotAvailable() { ShowMessage(IDS_COMMAND_NOT_AVAILABLE, MB_OK | MB_ICONINFORMATION); }

}  // namespace

// The range entries send a whole span of ids to one handler, which subtracts the first id to find
// the list entry. The command handlers receive the id as a parameter, the update handlers take it
// from ui->m_nID.
BEGIN_MESSAGE_MAP(CZ4ToolApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_COMMAND(ID_APP_EXIT, OnExit)
ON_COMMAND(ID_CHECK_UPDATES, OnCheckUpdates)
ON_COMMAND_RANGE(kFirstLanguageItem, kLastLanguageItem, OnSelectLanguage)
ON_UPDATE_COMMAND_UI_RANGE(kFirstLanguageItem, kLastLanguageItem, OnUpdateLanguage)
ON_COMMAND(ID_SPLIT_MEASURES, OnSplitMeasures)
ON_UPDATE_COMMAND_UI(ID_SPLIT_MEASURES, OnUpdateSplitMeasures)
ON_COMMAND(ID_UNITS_METRIC, OnMetric)
ON_UPDATE_COMMAND_UI(ID_UNITS_METRIC, OnUpdateMetric)
ON_COMMAND(ID_UNITS_ENGLISH, OnEnglishUnits)
ON_UPDATE_COMMAND_UI(ID_UNITS_ENGLISH, OnUpdateEnglishUnits)
ON_COMMAND(ID_USE_GROUPS, OnUseGroups)
ON_UPDATE_COMMAND_UI(ID_USE_GROUPS, OnUpdateUseGroups)
ON_COMMAND(ID_USE_SEAM_NUMBERS, OnUseSeamNumbers)
ON_UPDATE_COMMAND_UI(ID_USE_SEAM_NUMBERS, OnUpdateUseSeamNumbers)
ON_COMMAND(ID_APP_SECURITY, OnSecurity)
ON_UPDATE_COMMAND_UI(ID_APP_SECURITY, OnUpdateSecurity)
ON_COMMAND(ID_LOGGING, OnLogging)
ON_UPDATE_COMMAND_UI(ID_LOGGING, OnUpdateLogging)
ON_COMMAND(ID_LOG_WINDOW, OnLogWindow)
ON_UPDATE_COMMAND_UI(ID_LOG_WINDOW, OnUpdateLogWindow)
ON_COMMAND(ID_LOG_OPTIONS, OnLogOptions)
ON_UPDATE_COMMAND_UI(ID_LOG_OPTIONS, OnUpdateLogOptions)
ON_COMMAND(ID_VIEW_LOGS, OnViewLogs)
ON_COMMAND(ID_AUTO_BACKUP, OnAutoBackup)
ON_COMMAND(ID_LOG_JOBS_NONE, OnLogJobsNone)
ON_UPDATE_COMMAND_UI(ID_LOG_JOBS_NONE, OnUpdateLogJobsNone)
ON_COMMAND(ID_LOG_JOBS_ALL, OnLogJobsAll)
ON_UPDATE_COMMAND_UI(ID_LOG_JOBS_ALL, OnUpdateLogJobsAll)
ON_COMMAND_RANGE(ID_LOG_JOB_FIRST, ID_LOG_JOB_LAST, OnLogJob)
ON_UPDATE_COMMAND_UI_RANGE(ID_LOG_JOB_FIRST, ID_LOG_JOB_LAST, OnUpdateLogJob)
END_MESSAGE_MAP()

void CZ4ToolApp::OnAbout() {
  CAboutDlg dialog(m_pMainWnd);
  dialog.DoModal();
}

void CZ4ToolApp::OnCheckUpdates() { ShowUpdateDialog(); }

void CZ4ToolApp::OnExit() {
  // Posted, not sent: this handler returns first, and the window then closes through its own
  // WM_CLOSE handling.
  if (m_pMainWnd && ::IsWindow(m_pMainWnd->m_hWnd)) m_pMainWnd->PostMessage(WM_CLOSE);
}

void CZ4ToolApp::OnSelectLanguage(UINT id) {
  // The subtraction is unsigned, so an id below the first one would wrap to a huge index and fail
  // the same bound check as one past the end.
  const size_t index = id - kFirstLanguageItem;
  if (index < m_languageItems.size()) ChooseLanguage(m_languageItems[index]);
}

void CZ4ToolApp::OnUpdateLanguage(CCmdUI* ui) {
  const size_t index = ui->m_nID - kFirstLanguageItem;
  ui->Enable(index < m_languageItems.size());
  ui->SetCheck(index < m_languageItems.size() &&
               _wcsicmp(m_languageItems[index].c_str(), m_language.Current().c_str()) == 0);
}

// Writes the language behind a menu command to the profile without switching to it here. True
// means a different language was stored; an id outside the list or the language already in use
// gives false and writes nothing.
bool CZ4ToolApp::StoreLanguageOf(UINT command) {
  if (m_languageItems.empty()) {
    // No menu was built yet: the languages as it would list them.
    HMENU scratch = ::CreatePopupMenu();
    // Called for the entries it leaves in m_languageItems; the menu itself is thrown away.
    BuildLanguageMenu(scratch);
    if (scratch) ::DestroyMenu(scratch);
  }
  const size_t index = command - kFirstLanguageItem;
  if (index >= m_languageItems.size()) return false;
  const std::wstring& name = m_languageItems[index];
  if (_wcsicmp(name.c_str(), m_language.Current().c_str()) == 0) return false;
  m_profile.WriteString(profile::kMainWindow, profile::kLanguage, name.c_str());
  return true;
}

void CZ4ToolApp::OnSplitMeasures() { m_separateMeasures = !m_separateMeasures; }
void CZ4ToolApp::OnUpdateSplitMeasures(CCmdUI* ui) { ui->SetCheck(m_separateMeasures); }

void CZ4ToolApp::SetMetric(bool metric) {
  if (m_metric == metric) return;  // nothing changed, nothing told
  // The order matters: member, then profile, then broadcast. A window that answers the message by
  // reading the profile must already find the new unit there.
  m_metric = metric;
  // The sheets read the units from the profile: kept there at once, in
  // every role, not only at exit.
  m_profile.WriteInt(profile::kSetup, profile::kUseMetricMeasures, m_metric ? 1 : 0);
  ::PostMessageW(HWND_BROADCAST, m_settingChangeMessage, 0, 0);
}
void CZ4ToolApp::OnUpdateMetric(CCmdUI* ui) { ui->SetCheck(m_metric); }
void CZ4ToolApp::OnUpdateEnglishUnits(CCmdUI* ui) { ui->SetCheck(!m_metric); }

// The checks follow the value in force, which the idle pass takes over.
void CZ4ToolApp::OnUpdateUseGroups(CCmdUI* ui) { ui->SetCheck(m_useGroups); }
// Both numbering items show one flag, so exactly one of them is checked.
void CZ4ToolApp::OnUpdateUseSeamNumbers(CCmdUI* ui) { ui->SetCheck(!m_useGroups); }

void CZ4ToolApp::OnUpdateSecurity(CCmdUI* ui) { ui->Enable(!IsWindows9x()); }

void CZ4ToolApp::OnLogging() {
  // The request goes out through any existing client, whereas the check mark in OnUpdateLogging
  // also demands a link.
  if (CZ4ToolClient* client = CZ4ToolClient::Global()) client->Pro2LogOnOff(kInvertLogging);
}
void CZ4ToolApp::OnUpdateLogging(CCmdUI* ui) {
  ui->Enable(TRUE);
  CZ4ToolClient* client = LinkedClient();
  ui->SetCheck(client && client->IsPro2LogOn());
}

void CZ4ToolApp::OnLogWindow() {
  // Toggling needs both callbacks: one reads the present state, the other sets its opposite.
  if (!m_logWindows.showServerLogWindow || !m_logWindows.isServerLogWindowVisible) return NotAvailable();
  m_logWindows.showServerLogWindow(!m_logWindows.isServerLogWindowVisible());
}
void CZ4ToolApp::OnUpdateLogWindow(CCmdUI* ui) {
  // Stays enabled without the callbacks too; choosing it then brings the "not available" message.
  ui->Enable(TRUE);
  ui->SetCheck(m_logWindows.isServerLogWindowVisible && m_logWindows.isServerLogWindowVisible());
}

void CZ4ToolApp::OnLogOptions() {
  if (!m_logWindows.openLogOptions) return NotAvailable();
  m_logWindows.openLogOptions();
}
void CZ4ToolApp::OnUpdateLogOptions(CCmdUI* ui) {
  ui->Enable(!m_logJobs.locked);
  ui->SetCheck(m_logJobs.locked != 0);
}

void CZ4ToolApp::OnViewLogs() {
  // The browser callback takes precedence; the file view is the fallback when none is set.
  if (m_logWindows.openLogBrowser) return m_logWindows.openLogBrowser();
  OnViewLogFiles();
}

void CZ4ToolApp::OnAutoBackup() {
  if (!m_logWindows.showAutoBackupDialog) return NotAvailable();
  m_logWindows.showAutoBackupDialog();
}

void CZ4ToolApp::OnLogJobsNone() {
  // Tested here as well as in the update handler, so a command that arrives by another way than a
  // greyed menu item still changes nothing while the jobs are locked.
  if (m_logJobs.locked) return;
  if (CZ4ToolClient* client = CZ4ToolClient::Global()) client->AllLogJobsOnOff(FALSE);
}
void CZ4ToolApp::OnLogJobsAll() {
  if (m_logJobs.locked) return;
  if (CZ4ToolClient* client = CZ4ToolClient::Global()) client->AllLogJobsOnOff(TRUE);
}

namespace {
// True when each of the first count jobs has the wanted state; any nonzero loggingOn counts as on.
// One job on and one off gives false for both states, so neither "None" nor "All" is checked. With
// count 0 both calls give true and both items are checked.
bool AllJobs(const PRO2LOG_NAMES& list, uint32_t count, bool on) {
  for (uint32_t i = 0; i < count; ++i)
    if ((list.jobs[i].loggingOn != 0) != on) return false;
  return true;  // also with no jobs
}
}  // namespace

void CZ4ToolApp::OnUpdateLogJobsNone(CCmdUI* ui) {
  ui->Enable(!m_logJobs.locked);
  ui->SetCheck(AllJobs(m_logJobs, LogJobCount(), false));
}
void CZ4ToolApp::OnUpdateLogJobsAll(CCmdUI* ui) {
  ui->Enable(!m_logJobs.locked);
  ui->SetCheck(AllJobs(m_logJobs, LogJobCount(), true));
}

void CZ4ToolApp::OnLogJob(UINT id) {
  if (m_logJobs.locked) return;
  // The index is the job's place in the list last fetched by BuildLogJobMenu. m_logJobs is not
  // changed here, so the check mark follows the list, not the click.
  if (CZ4ToolClient* client = CZ4ToolClient::Global()) client->ToggleLogJob(id - ID_LOG_JOB_FIRST);
}
void CZ4ToolApp::OnUpdateLogJob(CCmdUI* ui) {
  const uint32_t index = ui->m_nID - ID_LOG_JOB_FIRST;
  ui->Enable(!m_logJobs.locked && index < LogJobCount());
  // The bound is tested before the array is read, because the id range may reach past the jobs
  // present.
  ui->SetCheck(index < LogJobCount() && m_logJobs.jobs[index].loggingOn != 0);
}

// Fetches the job list from the linked server and rebuilds the job items at the top of the menu.
// Without a menu, a link or an answer it returns early, leaving the old items and m_logJobs as
// they were.
void CZ4ToolApp::BuildLogJobMenu(HMENU menu) {
  CZ4ToolClient* client = LinkedClient();
  if (!menu || !client) return;
  // Filled locally first, so a failed query cannot spoil the list that the update handlers read.
  PRO2LOG_NAMES list{};
  if (!client->GetPro2LogNames(reinterpret_cast<uint8_t*>(&list))) return;
  m_logJobs = list;
  // Items of an earlier build go first.
  for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i) {
    // Walking from the end keeps the positions valid: deleting item 2 moves only the items after
    // it, which have been visited already. A submenu reports its id as UINT(-1), which lies
    // outside the job range and so survives.
    const UINT id = ::GetMenuItemID(menu, i);
    if (id >= ID_LOG_JOB_FIRST && id <= ID_LOG_JOB_LAST) ::DeleteMenu(menu, i, MF_BYPOSITION);
  }
  const uint32_t count = LogJobCount();
  const UINT greyed = m_logJobs.locked ? MF_GRAYED : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const PRO2LOG_JOB& job = m_logJobs.jobs[i];
    // One zeroed byte beyond the field guarantees the terminator that the conversion with length
    // -1 relies on.
    char name[sizeof(job.name) + 1] = {};
    std::memcpy(name, job.name, sizeof(job.name));  // a name may fill its field
    // As many wide characters as name has bytes are enough, since no ANSI byte becomes more than
    // one. The size handed to the conversion is therefore a character count.
    wchar_t text[sizeof(name)] = {};
    ::MultiByteToWideChar(CP_ACP, 0, name, -1, text, int(sizeof(name)));
    // Job i stands at position i, ahead of "None" and "All".
    ::InsertMenuW(menu, i, MF_BYPOSITION | MF_STRING | greyed | (job.loggingOn ? MF_CHECKED : 0),
                  ID_LOG_JOB_FIRST + i, text);
  }
  // Taken from the fresh list; the two items are then found by id, because the inserted jobs have
  // shifted their positions.
  const bool none = AllJobs(m_logJobs, count, false), all = AllJobs(m_logJobs, count, true);
  ::CheckMenuItem(menu, ID_LOG_JOBS_NONE, MF_BYCOMMAND | (none ? MF_CHECKED : MF_UNCHECKED));
  ::CheckMenuItem(menu, ID_LOG_JOBS_ALL, MF_BYCOMMAND | (all ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace z4
