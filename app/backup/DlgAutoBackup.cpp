/*
 * Runs the dialog that edits the automatic backup's schedule, target name and servers. The
 * constructor reads the settings, OnInitDialog puts them into the controls, and OnOK gathers the
 * controls again, writes the file and then wakes the scheduler. RefreshServerList rebuilds the
 * rows from the local server's answer and m_added, the servers entered by hand; m_shown runs
 * parallel to the rows. Changes to either stay in memory until OnOK. The handlers for typed text
 * depend on m_initialised, and the example also on the attached list control.
 */
#include "app/backup/DlgAutoBackup.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/backup/BackupFileName.h"
#include "app/backup/TrustedFile.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ServerList.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/BrowseForFolder.h"
#include "resources/ResourceIds.h"

using backup::ClockTime;
using backup::ServerEntry;

namespace {

const wchar_t kDefaultPattern[] = L"%YYYY-%MON-%DD\\%YYYY-%MON-%DD_%SVR_%IP_%H24:%MIN.Z4B";
// The order is that of the schedule's period numbers: the combo box index is used directly as the
// period, both when the dialog is filled and when it is saved.
const UINT kPeriodTexts[backup::kPeriods] = {IDS_AB_HOURS, IDS_AB_DAYS, IDS_AB_WEEKS, IDS_AB_MONTHS};
// Other methods read the rows by column number: 0 for the name, 2 for the address and 3 for the
// port. A column moved or inserted here must be followed there.
const UINT kColumns[] = {IDS_AB_COL_SERVER, IDS_AB_COL_VERSION, IDS_PLOG_IP_ADDRESS, IDS_AB_COL_PORT,
                         IDS_AB_COL_CONNECTED};
// The example area and "Delete" keep their own state when the backup is
// switched on or off; the check box and the dialog's buttons stay usable.
const int kKeepEnabled[] = {IDC_AB_ENABLE,
                            IDC_AB_DELETE,
                            IDC_AB_EXAMPLE_GROUP,
                            IDC_AB_EXAMPLE_SERVER,
                            IDC_AB_EXAMPLE_IP,
                            IDC_AB_EXAMPLE_PORT,
                            IDC_AB_EXAMPLE_DATE,
                            IDC_AB_EXAMPLE_TIME,
                            IDOK,
                            IDCANCEL};

// The source used when the caller passes none. The client is looked up on each call instead of
// being kept, and having no client counts as a failed request.
class CClientServerSource : public IBackupServerSource {
 public:
  bool GetServers(SERVER_LIST& list) override {
    CZ4ToolClient* client = CZ4ToolClient::Global();
    return client && client->GetServers(&list);
  }
  bool GetServerInfo(const char* ip, uint16_t port, SERVER_INFO& info) override {
    CZ4ToolClient* client = CZ4ToolClient::Global();
    return client && client->GetServerInfo(ip, port, &info, CDlgAutoBackup::kServerInfoTimeoutMs);
  }
};

// Reads up to the first zero or the end of the field, so a field filled to its last byte needs no
// terminator. The buffer starts with one wide character per byte and shrinks to what was
// converted, as multi-byte characters give fewer.
std::wstring FromAnsi(const char* text, size_t size) {
  size_t n = 0;
  while (n < size && text[n]) ++n;
  if (!n) return {};
  std::wstring wide(n, L'\0');
  const int got = ::MultiByteToWideChar(CP_ACP, 0, text, int(n), wide.data(), int(n));
  wide.resize(got > 0 ? got : 0);
  return wide;
}

ServerEntry FromRecord(const SERVER_INFO& r) {
  ServerEntry e;
  e.version = FromAnsi(r.version, sizeof r.version);
  e.name = FromAnsi(r.computerName, sizeof r.computerName);
  e.holder = FromAnsi(r.holderName, sizeof r.holderName);
  e.ipv4 = r.ipv4;
  e.port = r.port;
  e.added = r.flag != 0;
  return e;
}

// The narrow fields as the local server's records carry them (cut to fit).
void ToAnsi(const std::wstring& text, char* out, size_t size) {
  // The conversion is given a length and so writes no terminator; the zeroed last byte, kept out
  // of its reach by size - 1, serves as one.
  std::memset(out, 0, size);
  if (text.empty()) return;
  const int got =
      ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), out, int(size - 1), nullptr, nullptr);
  if (got <= 0) out[0] = 0;
}

SERVER_INFO ToRecord(const ServerEntry& e) {
  SERVER_INFO r{};
  ToAnsi(e.version, r.version, sizeof r.version);
  ToAnsi(e.name, r.computerName, sizeof r.computerName);
  ToAnsi(e.holder, r.holderName, sizeof r.holderName);
  r.ipv4 = e.ipv4;
  r.port = e.port;
  r.flag = e.added ? 1 : 0;
  return r;
}

// Address and port together identify a server. The result points into the list and holds only
// until that list changes.
const ServerEntry* AddedEntryOf(const std::vector<ServerEntry>& list, const SERVER_INFO& r) {
  for (const ServerEntry& e : list)
    if (e.ipv4 == r.ipv4 && e.port == r.port) return &e;
  return nullptr;
}

std::wstring IpText(uint32_t ipv4) {
  return static_cast<LPCWSTR>(IpToText(ipv4));
}

ClockTime FromSystemTime(const SYSTEMTIME& t) {
  return ClockTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, 0};
}

SYSTEMTIME ToSystemTime(const ClockTime& t) {
  SYSTEMTIME s{};
  s.wYear = t.year, s.wMonth = t.month, s.wDay = t.day, s.wHour = t.hour, s.wMinute = t.minute;
  return s;
}

// Whole minutes only, as the pickers show no seconds.
ClockTime LocalNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  ClockTime t = FromSystemTime(now);
  t.second = 0;
  return t;
}

// The date of one picker and the time of another.
ClockTime PickedTime(HWND date, HWND time) {
  SYSTEMTIME d{}, t{};
  DateTime_GetSystemtime(date, &d);
  DateTime_GetSystemtime(time, &t);
  // Seconds are 0, so a chosen 14:30 is due from the start of that minute.
  return ClockTime{d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, 0, 0};
}

void SetPicked(HWND date, HWND time, const ClockTime& value) {
  SYSTEMTIME s = ToSystemTime(value);
  // A date the file holds that no calendar has (a hand edit) shows today.
  if (!DateTime_SetSystemtime(date, GDT_VALID, &s) || !DateTime_SetSystemtime(time, GDT_VALID, &s)) {
    s = ToSystemTime(LocalNow());
    DateTime_SetSystemtime(date, GDT_VALID, &s);
    DateTime_SetSystemtime(time, GDT_VALID, &s);
  }
}

// Dotted text of an IP address control; "0.0.0.0" when empty.
std::wstring AddressText(HWND control) {
  DWORD a = 0;
  ::SendMessageW(control, IPM_GETADDRESS, 0, (LPARAM)&a);
  wchar_t text[16];
  swprintf(text, 16, L"%u.%u.%u.%u", FIRST_IPADDRESS(a), SECOND_IPADDRESS(a), THIRD_IPADDRESS(a),
           FOURTH_IPADDRESS(a));
  return text;
}

// A port 1-65535 typed as digits; 0 otherwise.
uint16_t PortOf(const std::wstring& text) {
  // Five digits keep the sum below 100000; "70000" passes this test and is turned down by the
  // range check at the end.
  if (text.empty() || text.size() > 5) return 0;
  unsigned v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    v = v * 10 + unsigned(c - L'0');
  }
  return v <= 0xFFFF ? uint16_t(v) : 0;
}

// Set while ShowAutoBackupDialog has its dialog up, so that a second request made meanwhile does
// nothing.
bool g_dialogOpen = false;

}  // namespace

CDlgAutoBackup::CDlgAutoBackup(CWnd* parent, IBackupServerSource* source, std::wstring iniPath)
    : CDialog(IDD_AUTOBACKUP, parent), m_ini(std::move(iniPath)), m_source(source) {
  // A source passed in stays the caller's and must outlive the dialog; the default one is owned
  // through m_ownSource.
  if (!m_source) {
    m_ownSource = std::make_unique<CClientServerSource>();
    m_source = m_ownSource.get();
  }
  const ClockTime now = LocalNow();
  m_settings = ReadAutoBackupSettings(m_ini, &now);
}

CDlgAutoBackup::~CDlgAutoBackup() {
  // The icons were loaded without LR_SHARED, so they are the dialog's to destroy. The window uses
  // them until it closes, which is why this waits for the destructor.
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_largeIcon) ::DestroyIcon(m_largeIcon);
}

std::wstring CDlgAutoBackup::Text(int id) const {
  return CWnd::WindowText(Item(id));
}

bool CDlgAutoBackup::Checked(int item) const {
  return ListView_GetCheckState(m_list.m_hWnd, item) != 0;
}

BOOL CDlgAutoBackup::OnInitDialog() {
  CDialog::OnInitDialog();
  CWaitCursor wait;
  // From here on the frequency check is active, so a saved frequency outside 1 to 99 turns into 1
  // as soon as it is put into the edit field below.
  m_initialised = true;
  for (int id : {IDC_AB_TIME, IDC_AB_EXAMPLE_TIME}) DateTime_SetFormat(Item(id), L"HH:mm");
  for (UINT text : kPeriodTexts)
    ::SendMessageW(Item(IDC_AB_PERIOD), CB_ADDSTRING, 0, (LPARAM) static_cast<LPCWSTR>(LoadResString(text)));
  ::SendMessageW(Item(IDC_AB_FREQUENCY_SPIN), UDM_SETRANGE32, 1, 99);

  const backup::Schedule& schedule = m_settings.schedule;
  ::CheckDlgButton(m_hWnd, IDC_AB_ENABLE, schedule.enabled ? BST_CHECKED : BST_UNCHECKED);
  // Setting the check box by code sends no click, so the other controls are switched here by hand.
  OnEnableClicked();
  SetPicked(Item(IDC_AB_DATE), Item(IDC_AB_TIME), schedule.next);
  ::SetDlgItemTextW(m_hWnd, IDC_AB_FREQUENCY, std::to_wstring(schedule.frequency).c_str());
  ::SendMessageW(Item(IDC_AB_PERIOD), CB_SETCURSEL, schedule.period, 0);
  ::SetDlgItemTextW(m_hWnd, IDC_AB_FOLDER, m_settings.path.c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_AB_PATTERN,
                    m_settings.filePattern.empty() ? kDefaultPattern : m_settings.filePattern.c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_AB_TAG_HELP, LoadResString(IDS_AB_TAG_HELP));
  m_added = backup::ParseAddedServers(m_settings.addedIps);

  m_smallIcon = (HICON)::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINFRAME_SMALL),
                                    IMAGE_ICON, 16, 16, 0);
  m_largeIcon = (HICON)::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINFRAME_LARGE),
                                    IMAGE_ICON, 32, 32, 0);
  if (m_smallIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, (LPARAM)m_smallIcon);
  if (m_largeIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, (LPARAM)m_largeIcon);

  // Must come before RefreshServerList, which fills the list through this wrapper. Until now
  // UpdateExample has returned early, so the texts set above caused no preview from half-filled
  // fields.
  m_list.Attach(Item(IDC_AB_SERVERS));
  m_list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < int(std::size(kColumns)); ++i) m_list.InsertColumn(i, LoadResString(kColumns[i]));
  ::SetDlgItemTextW(m_hWnd, IDC_AB_ADD_PORT, L"5551");

  // The example: this computer over loopback, now.
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ::GetComputerNameW(computer, &size);
  ::SetDlgItemTextW(m_hWnd, IDC_AB_EXAMPLE_SERVER, computer);
  ::SendMessageW(Item(IDC_AB_EXAMPLE_IP), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
  ::SetDlgItemTextW(m_hWnd, IDC_AB_EXAMPLE_PORT, L"5551");
  SetPicked(Item(IDC_AB_EXAMPLE_DATE), Item(IDC_AB_EXAMPLE_TIME), LocalNow());

  RefreshServerList();
  ::EnableWindow(Item(IDC_AB_DELETE), FALSE);
  UpdateExample();
  ::SetFocus(m_list.m_hWnd);
  // FALSE tells the dialog manager that the focus has already been set.
  return FALSE;
}

void CDlgAutoBackup::RefreshServerList() {
  CWaitCursor wait;
  m_list.DeleteAllItems();
  m_shown.clear();
  auto list = std::make_unique<SERVER_LIST>();
  *list = SERVER_LIST{};
  // Without an answer the list stays empty, but m_added is untouched and is still saved by OnOK.
  if (!m_source->GetServers(*list)) return;
  // The lists merge and sort as the server choice's do.
  auto added = std::make_unique<SERVER_LIST>();
  *added = SERVER_LIST{};
  for (const ServerEntry& e : m_added) {
    if (added->count >= kMaxServers) break;
    added->servers[added->count] = ToRecord(e);
    added->servers[added->count++].flag = 1;
  }
  MergeServerLists(*list, *added);
  SortServers(*list);
  // The hand-added servers stay as they were entered, without those that
  // repeat or that the local server knows.
  std::vector<ServerEntry> kept;
  // Takes what the merge left in `added`, but copies the entries from m_added, whose wide texts
  // have not been through the code page. The copies are made before m_added is replaced, since
  // AddedEntryOf points into it.
  for (size_t i = 0; i < added->count; ++i)
    if (const ServerEntry* e = AddedEntryOf(m_added, added->servers[i])) kept.push_back(*e);
  m_added = std::move(kept);
  // The count comes with the list, so the array's size limits the index as well.
  for (size_t i = 0; i < list->count && i < kMaxServers; ++i) {
    const SERVER_INFO& r = list->servers[i];
    // A hand-added server is shown from its own entry, which keeps characters that the narrow
    // record cannot hold.
    const ServerEntry* entered = r.flag ? AddedEntryOf(m_added, r) : nullptr;
    m_shown.push_back(entered ? *entered : FromRecord(r));
  }

  for (size_t i = 0; i < m_shown.size(); ++i) {
    const ServerEntry& s = m_shown[i];
    const int at = m_list.InsertItem(int(i), s.name.c_str());
    m_list.SetItemText(at, 1, s.version.c_str());
    m_list.SetItemText(at, 2, IpText(s.ipv4).c_str());
    m_list.SetItemText(at, 3, std::to_wstring(s.port).c_str());
    m_list.SetItemText(at, 4, s.holder.c_str());
    // The mark that tells hand-added rows from the rest; the delete button and the context menu go
    // by it.
    m_list.SetItemData(at, s.added ? 1 : 0);
  }
  for (int i = 0; i < int(std::size(kColumns)); ++i) m_list.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
  if (!m_shown.empty()) {
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetSelectionMark(0);
  }
  // The chosen servers as the file holds them now, matched by address and port.
  const auto chosen = backup::ParseChosenServers(ReadAutoBackupSettings(m_ini).ips);
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    const std::wstring ip = m_list.GetItemText(i, 2), port = m_list.GetItemText(i, 3);
    for (const backup::ChosenServer& c : chosen)
      if (c.ip == ip && c.port == port) ListView_SetCheckState(m_list.m_hWnd, i, TRUE);
  }
  UpdateDeleteButton();
}

void CDlgAutoBackup::OnAddServer() {
  CWaitCursor wait;
  // ParseAddedServers reads no more than this many, so a further entry would not come back from
  // the file.
  if (m_added.size() >= backup::kMaxServerEntries) return;
  const std::wstring ip = AddressText(Item(IDC_AB_ADD_IP));
  const uint16_t port = PortOf(Text(IDC_AB_ADD_PORT));
  if (ip == L"0.0.0.0" || !port) return;
  // The text holds only digits and dots, so narrowing it character by character loses nothing.
  const std::string narrowIp(ip.begin(), ip.end());
  SERVER_INFO info{};
  if (!m_source->GetServerInfo(narrowIp.c_str(), port, info)) {
    CString text;
    FormatResString(text, IDS_AB_NO_SERVER_AT, ip.c_str(), int(port));
    Z4MessageBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  ServerEntry entry = FromRecord(info);
  // The address asked for stands when the answer carries none.
  if (!entry.ipv4) entry.ipv4 = inet_addr(narrowIp.c_str());
  if (!entry.port) entry.port = port;
  // Set whatever flag the answer carried, because this mark decides whether the row may be
  // deleted.
  entry.added = true;
  m_added.push_back(entry);
  RefreshServerList();
}

// Deletes the selected row without asking whether it was added by hand; it relies on
// UpdateDeleteButton and OnListRightClick to offer the command for such rows only.
void CDlgAutoBackup::OnDeleteServer() {
  const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (item < 0) return;
  const std::wstring ip = m_list.GetItemText(item, 2), port = m_list.GetItemText(item, 3);
  // Rows are sorted and include the local server's, so a row number says nothing about the place
  // in m_added. The entry is found by the address and port shown in the row.
  std::erase_if(
      m_added, [&](const ServerEntry& s) { return IpText(s.ipv4) == ip && std::to_wstring(s.port) == port; });
  m_list.DeleteItem(item);
  // Keeps m_shown in step with the rows, index for index.
  if (item < int(m_shown.size())) m_shown.erase(m_shown.begin() + item);
  UpdateDeleteButton();
}

void CDlgAutoBackup::UpdateDeleteButton() {
  const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
  ::EnableWindow(Item(IDC_AB_DELETE), item >= 0 && m_list.GetItemData(item) != 0);
}

void CDlgAutoBackup::OnListRightClick() {
  const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (item < 0 || !m_list.GetItemData(item)) return;
  // The chosen command comes back as a WM_COMMAND to this window and reaches OnDeleteServer
  // through OnCommand, so the menu itself can be destroyed right after tracking.
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, ID_AB_DELETE_SERVER, LoadResString(IDS_TB_DELETE));
  POINT at;
  ::GetCursorPos(&at);
  ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void CDlgAutoBackup::OnEnableClicked() {
  const BOOL on = ::IsDlgButtonChecked(m_hWnd, IDC_AB_ENABLE) == BST_CHECKED;
  // Goes through the direct children instead of a list of ids, so labels without an id of their
  // own turn grey too. A control that must stay usable has to be named in kKeepEnabled.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    if (std::find(std::begin(kKeepEnabled), std::end(kKeepEnabled), id) == std::end(kKeepEnabled))
      ::EnableWindow(child, on);
  }
}

void CDlgAutoBackup::OnFrequencyChange() {
  if (!m_initialised) return;
  const std::wstring text = Text(IDC_AB_FREQUENCY);
  unsigned value = 0;
  // At most three digits reach std::stoul, so it can neither throw nor overflow.
  bool digits = !text.empty() && text.size() <= 3;
  for (wchar_t c : text) digits = digits && c >= L'0' && c <= L'9';
  if (digits) value = unsigned(std::stoul(text));
  // Empty text, "0", "1a" and "150" all become "1". Setting the text sends another EN_CHANGE; that
  // nested call finds a valid 1 and ends there.
  if (value < 1 || value > 99) ::SetDlgItemTextW(m_hWnd, IDC_AB_FREQUENCY, L"1");
}

void CDlgAutoBackup::OnBrowse() {
  std::wstring start = Text(IDC_AB_FOLDER).substr(0, MAX_PATH - 1);
  if (start.empty()) {
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    start = current;
  }
  const CString title = LoadResString(IDS_AB_BROWSE_TITLE);
  const std::wstring chosen = BrowseForFolder(m_hWnd, title, start);
  // An empty result leaves the folder as it was. A new text sends EN_CHANGE, which also brings the
  // example up to date.
  if (!chosen.empty()) ::SetDlgItemTextW(m_hWnd, IDC_AB_FOLDER, chosen.c_str());
}

void CDlgAutoBackup::UpdateExample() {
  if (!m_initialised || !m_list.m_hWnd) return;
  std::wstring folder = Text(IDC_AB_FOLDER), pattern = Text(IDC_AB_PATTERN);
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  while (!pattern.empty() && (pattern.front() == L'\\' || pattern.front() == L'/')) pattern.erase(0, 1);
  // Exactly one backslash joins the two, whatever was typed at the seam: "D:\Backup\" and
  // "\%SVR.Z4B" give "D:\Backup\%SVR.Z4B". With no folder the pattern stands alone.
  std::wstring joined = folder.empty() ? pattern : folder + L"\\" + pattern;
  for (wchar_t& c : joined)
    if (c == L'/') c = L'\\';
  // The same expansion as the scheduler's, so the preview names the file a
  // run writes.
  std::wstring result;
  if (!backup::ExpandBackupFileName(joined, Text(IDC_AB_EXAMPLE_SERVER), AddressText(Item(IDC_AB_EXAMPLE_IP)),
                                    Text(IDC_AB_EXAMPLE_PORT),
                                    PickedTime(Item(IDC_AB_EXAMPLE_DATE), Item(IDC_AB_EXAMPLE_TIME)), result))
    result.clear();
  ::SetDlgItemTextW(m_hWnd, IDC_AB_EXPANDED, result.c_str());
}

// The service runs no schedule from a file that users other than the
// administrators may change: the user hears so now, not at the next run.
void CDlgAutoBackup::WarnIfRefused(const AutoBackupChoice& choice) {
  // A disabled schedule runs nothing, so there is nothing to warn of, and Windows 9x has no file
  // permissions to examine.
  if (!choice.enabled || IsWindows9x()) return;
  std::wstring who;
  const FileTrust trust = WhoMayChange(m_ini, &who);
  if (trust == FileTrust::kOnlyAdministrators) return;
  CString text;
  FormatResString(text,
                  trust == FileTrust::kUnreadable ? IDS_AUTOBACKUP_UNREADABLE : IDS_AUTOBACKUP_UNTRUSTED,
                  m_ini.c_str(), who.c_str());
  Z4MessageBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
}

void CDlgAutoBackup::OnOK() {
  AutoBackupChoice choice;
  choice.path = Text(IDC_AB_FOLDER);
  if (choice.path.empty()) {
    Z4MessageBox(m_hWnd, LoadResString(IDS_AB_NO_FOLDER), MB_OK | MB_ICONEXCLAMATION);
    ::SetFocus(Item(IDC_AB_FOLDER));
    return;
  }
  CWaitCursor wait;
  m_initialised = false;  // the frequency check rests while saving
  choice.filePattern = Text(IDC_AB_PATTERN);
  choice.enabled = ::IsDlgButtonChecked(m_hWnd, IDC_AB_ENABLE) == BST_CHECKED;
  choice.next = PickedTime(Item(IDC_AB_DATE), Item(IDC_AB_TIME));
  choice.frequency = Text(IDC_AB_FREQUENCY);
  // The index is the period number itself; with nothing selected, days are taken.
  const LRESULT period = ::SendMessageW(Item(IDC_AB_PERIOD), CB_GETCURSEL, 0, 0);
  choice.period = period == CB_ERR ? 1 : unsigned(period);
  std::vector<backup::ChosenServer> chosen;
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    if (Checked(i))
      chosen.push_back({m_list.GetItemText(i, 0), m_list.GetItemText(i, 2), m_list.GetItemText(i, 3)});
  choice.ips = backup::FormatChosenServers(chosen);
  // An enabled backup without a server is saved as disabled. The user is told only after the write
  // has succeeded, so the message never speaks of a change that was not saved.
  const bool nothingChosen = chosen.empty() && choice.enabled;
  if (nothingChosen) {
    ::CheckDlgButton(m_hWnd, IDC_AB_ENABLE, BST_UNCHECKED);
    choice.enabled = false;
  }
  choice.addedIps = backup::FormatAddedServers(m_added);
  if (!WriteAutoBackupChoice(m_ini, choice)) {
    // Stay open: what was chosen is still here to try again or cancel.
    CString text;
    // The error text has to be fetched before other system calls can replace the last error.
    FormatResString(text, IDS_AB_NOT_SAVED, m_ini.c_str(), static_cast<LPCWSTR>(GetLastErrorText()));
    Z4MessageBox(m_hWnd, text, MB_OK | MB_ICONERROR);
    // The dialog goes on, so typed frequencies must be checked again.
    m_initialised = true;
    return;
  }
  if (nothingChosen) Z4MessageBox(m_hWnd, LoadResString(IDS_AB_NOTHING_CHOSEN), MB_OK | MB_ICONINFORMATION);
  // Comes after the write, so the check looks at the file as it now stands.
  WarnIfRefused(choice);
  WakeAutoBackupScheduler();  // no scheduler on this computer: nothing to wake
  EndDialog(IDOK);
}

BOOL CDlgAutoBackup::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == EN_CHANGE) {
    if (id == IDC_AB_FREQUENCY) OnFrequencyChange();
    if (id == IDC_AB_FOLDER || id == IDC_AB_PATTERN || id == IDC_AB_EXAMPLE_SERVER ||
        id == IDC_AB_EXAMPLE_PORT || id == IDC_AB_EXAMPLE_IP)
      UpdateExample();
    return CDialog::OnCommand(wParam, lParam);
  }
  // Menu commands carry code 0, the same as a button click, which is how the context menu's delete
  // gets to the switch below.
  if (code != BN_CLICKED && code != 0) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case IDC_AB_ENABLE:
      OnEnableClicked();
      return TRUE;
    case IDC_AB_ADD:
      OnAddServer();
      return TRUE;
    case IDC_AB_DELETE:
    case ID_AB_DELETE_SERVER:
      OnDeleteServer();
      return TRUE;
    case IDC_AB_REFRESH:
      RefreshServerList();
      return TRUE;
    case IDC_AB_BROWSE:
      OnBrowse();
      return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAutoBackup::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // Pickers report changes through WM_NOTIFY, not EN_CHANGE, so the example's date and time are
  // followed here. The schedule's own pickers need no handling, as OnOK reads them.
  if (hdr->code == DTN_DATETIMECHANGE &&
      (hdr->idFrom == IDC_AB_EXAMPLE_DATE || hdr->idFrom == IDC_AB_EXAMPLE_TIME)) {
    UpdateExample();
    *pResult = 0;
    return TRUE;
  }
  if (hdr->code == IPN_FIELDCHANGED && hdr->idFrom == IDC_AB_EXAMPLE_IP) {
    UpdateExample();
    *pResult = 0;
    return TRUE;
  }
  if (hdr->idFrom == IDC_AB_SERVERS) {
    // LVN_ITEMCHANGED also covers a selection moved by the keyboard, which sends no click.
    if (hdr->code == NM_CLICK || hdr->code == LVN_ITEMCHANGED) UpdateDeleteButton();
    if (hdr->code == NM_RCLICK) OnListRightClick();
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgAutoBackup::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Lets go of the control while it still exists, so the wrapper is not left with a dead handle.
  if (msg == WM_DESTROY && m_list.m_hWnd) m_list.Detach();
  return CDialog::OnWndMsg(msg, wParam, lParam, pResult);
}

void ShowAutoBackupDialog() {
  if (g_dialogOpen) return;
  g_dialogOpen = true;
  {
    // The inner block destroys the dialog before the flag is cleared, so two never exist at once
    // through this function.
    CDlgAutoBackup dialog(nullptr);
    dialog.DoModal();
  }
  g_dialogOpen = false;
}
