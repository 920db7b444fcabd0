/*
 * Edits one logging job through its client object, with the tree as the working copy of the port
 * choices. OnInitDialog fills the plain fields; a one-shot timer then restores the window
 * placement, fills the tree and starts the pings. Marks on COM items stay in the tree until Apply
 * reads them back, so code that rebuilds the tree from the job has to call Apply first. Ping
 * answers come in through OnWndMsg, where they rename server items and add port items.
 */
#include "protolog/dialogs/Pro2LogJobOptsDlg.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/connect/ConnectDlg.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "foundation/ui/BrowseForFolder.h"
#include "foundation/ui/Placement.h"
#include "foundation/waitguards/WaitGuards.h"
#include "protolog/dialogs/LogOptionsUi.h"
#include "protolog/dialogs/SPSOptDlg.h"
#include "protolog/dialogs/ServerPing.h"
#include "protolog/jobs/LogCfgClient.h"
#include "protolog/records/Pro2LogFileName.h"
#include "resources/ids/logoptions.h"

using namespace logtree;

namespace {

// Fires once, 10 ms after OnInitDialog sets it; the ID has to differ from that of any other timer
// on this window.
constexpr UINT_PTR kStartTimer = 11;
using logoptions::kPingCycleMs;
using logoptions::kPingStepMs;
constexpr LPCWSTR kSetup = L"Setup";
constexpr LPCWSTR kPlacementKey = L"Pro2LogJobOptsPos";
constexpr DWORD kExampleAddress = 0xC0A80001;  // 192.168.0.1, first octet high

std::wstring Field(HWND dlg, int id) {
  return CWnd::WindowText(::GetDlgItem(dlg, id));
}

// Asks for the size first and converts in a second call. Passing the length keeps a terminating
// null out of the result, and the early return is needed because the API fails for a length of
// zero.
std::string Ansi(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Uses the same two calls as Ansi in the other direction; a failed size query gives an empty
// string.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), out.data(), n);
  return out;
}

}  // namespace

CPro2LogJobOptsDlg::CPro2LogJobOptsDlg(CWnd* parent, CPro2LogJobClient* job)
    : CDialog(IDD_PRO2LOG_JOB_OPTS, parent), m_job(job) {
  logoptions::InitControls();
}

// The icons are loaded by the start timer, so they are still null if the dialog ends before it
// fires.
CPro2LogJobOptsDlg::~CPro2LogJobOptsDlg() {
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_largeIcon) ::DestroyIcon(m_largeIcon);
}

BOOL CPro2LogJobOptsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The parent's user data holds this dialog's window handle while the dialog is open; WM_DESTROY
  // sets it back to 0.
  if (m_pParentWnd) ::SetWindowLongPtrW(m_pParentWnd->m_hWnd, GWLP_USERDATA, (LONG_PTR)m_hWnd);
  m_tree.Setup(::GetDlgItem(m_hWnd, IDC_LOGOPT_TREE));
  m_hand = logoptions::HandCursor();
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_SERVER_NAME, L"Z4-Server");
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_IP, IPM_SETADDRESS, 0, (LPARAM)kExampleAddress);
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_PORT, L"5551");
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_DEVICE, L"Z4");
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_PART, L"Part 1234567890");
  HWND spin = ::GetDlgItem(m_hWnd, IDC_LOGOPT_COM_SPIN);
  ::SendMessageW(spin, UDM_SETBUDDY, (WPARAM)::GetDlgItem(m_hWnd, IDC_LOGOPT_COM), 0);
  ::SendMessageW(spin, UDM_SETRANGE32, 1, 99);
  ::SendMessageW(spin, UDM_SETPOS32, 0, 1);
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_COM, L"1");
  std::wstring help = LoadResString(IDS_LOGOPT_TAG_HELP).GetString();
  // An edit control breaks lines only at "\r\n". After the insert the newline stands at at + 1, so
  // the search goes on at at + 2; otherwise it would find the same newline again and never end.
  for (size_t at = help.find(L'\n'); at != std::wstring::npos; at = help.find(L'\n', at + 2))
    help.insert(at, 1, L'\r');
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_TAG_HELP, help.c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_FOLDER, m_job->GetLogPath().c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_SPEC, m_job->GetPathSpec().c_str());
  ::CheckDlgButton(m_hWnd, IDC_LOGOPT_SEPARATE, m_job->GetSeparateSeams() ? BST_CHECKED : BST_UNCHECKED);
  PRO2SPSSETTINGS s{};
  m_job->GetSpsSettings(&s);
  ::CheckDlgButton(m_hWnd, IDC_LOGOPT_PLC, s.fetchPartNumber ? BST_CHECKED : BST_UNCHECKED);
  m_ping.Attach(m_hWnd);
  // Setting the edits above sends EN_CHANGE, which would build a preview from half-filled fields.
  // UpdatePreview does nothing until this flag is set, hence the explicit call after it.
  m_ready = true;
  UpdatePreview();
  UpdateButtons();
  ::SetTimer(m_hWnd, kStartTimer, 10, nullptr);
  return TRUE;
}

// Start timer and ping messages end here, and so does the cursor over a clickable icon; WM_DESTROY
// is handled and still passed on to the base class.
BOOL CPro2LogJobOptsDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (msg == WM_TIMER && wParam == kStartTimer) {
    ::KillTimer(m_hWnd, kStartTimer);
    RestoreWindowPlacement(this, kSetup, kPlacementKey);
    logoptions::SetIcons(m_hWnd, &m_smallIcon, &m_largeIcon);
    FillTree();
    m_ping.Start(kPingStepMs);
    return TRUE;
  }
  // The ping cycle is offered each message that is not the start timer. Its two callbacks run on
  // this window's thread, so they may change the tree directly.
  if (m_ping.OnMessage(
          msg, wParam, lParam, [this] { PingNext(); },
          [this](const PingBlock& answer) { OnPingAnswer(answer); })) {
    *pResult = 0;
    return TRUE;
  }
  if (msg == WM_SETCURSOR && (HWND)wParam == m_tree.m_hWnd && m_hand) {
    HTREEITEM item = logoptions::IconUnderCursor(m_tree);
    // The upper part of the item data is the kind; without an item the value 0 stands in. The hand
    // appears just for the two kinds that Toggle acts on, not for servers.
    const DWORD kind = item ? DWORD(m_tree.GetItemData(item)) & kKindMask : 0;
    if (kind == kJob || kind == kCom) {
      ::SetCursor(m_hand);
      *pResult = TRUE;
      return TRUE;
    }
  }
  if (msg == WM_DESTROY) {
    // The window still exists during WM_DESTROY, so its placement can be read, and the ping cycle
    // is stopped before the handle it was attached to goes away.
    m_ping.Stop();
    SaveWindowPlacement(this, kSetup, kPlacementKey);
    if (m_pParentWnd) ::SetWindowLongPtrW(m_pParentWnd->m_hWnd, GWLP_USERDATA, 0);
  }
  return CDialog::OnWndMsg(msg, wParam, lParam, pResult);
}

// Rebuilds the tree from the job. Item handles taken earlier are invalid afterwards, and port
// marks that Apply has not stored are lost. Redrawing is off meanwhile to avoid flicker, so the
// tree is invalidated at the end.
void CPro2LogJobOptsDlg::FillTree() {
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, FALSE, 0);
  m_tree.DeleteAllItems();
  HTREEITEM root = m_tree.InsertItem(m_job->GetName(), kImageJob, kJob, nullptr,
                                     m_job->IsIncluded() ? 0 : INDEXTOOVERLAYMASK(kOverlayOff));
  logoptions::AddServers(m_tree, *m_job, root);
  m_tree.Expand(root, TVE_EXPAND);
  ::SendMessageW(m_tree.m_hWnd, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_tree.m_hWnd, nullptr, TRUE);
  // The old selection went with the deleted items, so the Delete button has to be set again.
  UpdateButtons();
}

std::wstring CPro2LogJobOptsDlg::PreviewText() const {
  Pro2NameValues v;
  DWORD address = 0;
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_IP, IPM_GETADDRESS, 0, (LPARAM)&address);
  v.ipv4 = htonl(address);
  v.port = uint16_t(::GetDlgItemInt(m_hWnd, IDC_LOGOPT_PORT, nullptr, FALSE));
  v.serverName = Field(m_hWnd, IDC_LOGOPT_SERVER_NAME);
  v.deviceName = Field(m_hWnd, IDC_LOGOPT_DEVICE);
  const std::string part = Ansi(Field(m_hWnd, IDC_LOGOPT_PART));
  // Points into part without copying, so part has to live until ExpandPro2LogFileName has
  // returned.
  v.plcData = reinterpret_cast<const uint8_t*>(part.data());
  v.plcCount = int(part.size());
  v.plcText = Wide(PlcTextBytes(v.plcData, v.plcCount));
  v.com = uint8_t(::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_COM_SPIN, UDM_GETPOS32, 0, 0));
  SYSTEMTIME date{}, time{};
  // A picker that gives no valid value, such as one whose check box is off, is replaced by the
  // current local time. Date and time come from separate controls and are merged below.
  if (::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_DATE, DTM_GETSYSTEMTIME, 0, (LPARAM)&date) != GDT_VALID)
    ::GetLocalTime(&date);
  if (::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_TIME, DTM_GETSYSTEMTIME, 0, (LPARAM)&time) != GDT_VALID)
    ::GetLocalTime(&time);
  v.year = date.wYear, v.month = date.wMonth, v.day = date.wDay;
  v.hour = time.wHour, v.minute = time.wMinute, v.second = time.wSecond;
  std::wstring out;
  ExpandPro2LogFileName(jobtext::AppendPath(Field(m_hWnd, IDC_LOGOPT_FOLDER), Field(m_hWnd, IDC_LOGOPT_SPEC)),
                        v, out);
  return out;
}

void CPro2LogJobOptsDlg::UpdatePreview() {
  if (m_ready) ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_PREVIEW, PreviewText().c_str());
}

// Item data is a kind plus an index in the low bits, so kServer with index 2 gives 2. A null item,
// as when nothing is selected, gives -1.
int CPro2LogJobOptsDlg::ServerOf(HTREEITEM item) const {
  if (!item) return -1;
  const DWORD data = DWORD(m_tree.GetItemData(item));
  return (data & kKindMask) == kServer ? int(data & kIndexMask) : -1;
}

void CPro2LogJobOptsDlg::UpdateButtons() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LOGOPT_DELETE), ServerOf(m_tree.GetSelectedItem()) >= 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LOGOPT_PLC_OPTIONS), ::IsDlgButtonChecked(m_hWnd, IDC_LOGOPT_PLC));
}

// The two kinds differ in when they take effect: a port changes only its image, which Apply reads
// later, while the job's included state goes to the job at once.
void CPro2LogJobOptsDlg::Toggle(HTREEITEM item) {
  const DWORD kind = DWORD(m_tree.GetItemData(item)) & kKindMask;
  if (kind == kCom) {
    m_tree.SetImage(item, m_tree.Image(item) == kImageComLogged ? kImageComNotLogged : kImageComLogged);
  } else if (kind == kJob) {
    const bool include = m_tree.Overlay(item) == kOverlayOff;
    m_job->SetIncluded(include);
    // Shows the state the job reports after the call, not the one asked for, so a refused change
    // is visible.
    m_tree.SetOverlay(item, m_job->IsIncluded() ? 0 : kOverlayOff);
  }
}

BOOL CPro2LogJobOptsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == DTN_DATETIMECHANGE) {
    UpdatePreview();
    return TRUE;
  }
  if (hdr->code == UDN_DELTAPOS && hdr->idFrom == IDC_LOGOPT_COM_SPIN) {
    // The spin's position changes after this; the preview follows its text.
    ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_COM, EN_CHANGE), 0);
    return CDialog::OnNotify(wParam, lParam, pResult);
  }
  // Past this point hdr comes from the tree; notices of other controls go to the base class.
  if (hdr->idFrom != IDC_LOGOPT_TREE) return CDialog::OnNotify(wParam, lParam, pResult);
  switch (hdr->code) {
    case TVN_SELCHANGEDW:
      UpdateButtons();
      return TRUE;
    case NM_CLICK: {
      if (HTREEITEM item = logoptions::IconUnderCursor(m_tree)) Toggle(item);
      return TRUE;
    }
    // A nonzero result keeps the space key out of the tree's incremental search; other keys still
    // take part in it.
    case TVN_KEYDOWN: {
      const WORD key = reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey;
      if (key == VK_SPACE && m_tree.GetSelectedItem()) Toggle(m_tree.GetSelectedItem());
      *pResult = key == VK_SPACE;
      return TRUE;
    }
    default:
      return CDialog::OnNotify(wParam, lParam, pResult);
  }
}

BOOL CPro2LogJobOptsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // Serves each edit alike, and also the message OnNotify posts for the spin. It has to come
  // before the button cases, which look at the control ID.
  if (code == EN_CHANGE) {
    UpdatePreview();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_LOGOPT_PROBE:
        OnProbe();
        return TRUE;
      case IDC_LOGOPT_ADD_SERVER:
        OnAddServer();
        return TRUE;
      case IDC_LOGOPT_DELETE:
        OnDeleteServer();
        return TRUE;
      case IDC_LOGOPT_BROWSE:
        OnBrowse();
        return TRUE;
      case IDC_LOGOPT_PLC_OPTIONS:
        OnPlcOptions();
        return TRUE;
      case IDC_LOGOPT_PLC:
        UpdateButtons();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Copies the dialog's state to the job and saves it last, so the saved configuration holds all of
// the changes. It only reads the tree, so item handles stay valid across the call.
void CPro2LogJobOptsDlg::Apply() {
  HTREEITEM root = m_tree.GetRootItem();
  if (root) m_job->SetName(m_tree.GetItemText(root));
  int index = 0;
  for (HTREEITEM server = root ? m_tree.GetChildItem(root) : nullptr; server;
       server = m_tree.GetNextSiblingItem(server), ++index) {
    // Starts empty for each server and collects the ports whose image says logged. An item with
    // data kCom + 3 and that image sets port 3; ports without an item count as not logged.
    jobtext::ComSet logged{};
    for (HTREEITEM com = m_tree.GetChildItem(server); com; com = m_tree.GetNextSiblingItem(com))
      if (m_tree.Image(com) == kImageComLogged)
        jobtext::SetCom(logged, int(DWORD(m_tree.GetItemData(com)) & kIndexMask), true);
    // The index in the item data names the server; the position in the tree is used only if the
    // item is not marked as a server.
    m_job->SetComLogged(uint32_t(ServerOf(server) >= 0 ? ServerOf(server) : index), &logged);
  }
  m_job->SetPathSpec(Field(m_hWnd, IDC_LOGOPT_FOLDER), Field(m_hWnd, IDC_LOGOPT_SPEC));
  m_job->SetSeparateSeams(::IsDlgButtonChecked(m_hWnd, IDC_LOGOPT_SEPARATE) == BST_CHECKED);
  PRO2SPSSETTINGS s{};
  // Reads the settings, changes one flag and writes them back, so the PLC's other options are
  // kept. If reading fails nothing is written, as zeros would replace them.
  if (m_job->GetSpsSettings(&s)) {
    s.fetchPartNumber = ::IsDlgButtonChecked(m_hWnd, IDC_LOGOPT_PLC) == BST_CHECKED ? 1 : 0;
    m_job->SetSpsSettings(s);
  }
  m_job->SaveCfg();
}

// Asks the job about each port item in the tree and marks the result in text and image. The images
// are what Apply reads, so a probe also changes which ports OK will log.
void CPro2LogJobOptsDlg::OnProbe() {
  CWaitDisableWnd wait(this);
  HTREEITEM root = m_tree.GetRootItem();
  for (HTREEITEM server = root ? m_tree.GetChildItem(root) : nullptr; server;
       server = m_tree.GetNextSiblingItem(server)) {
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    // A server whose address can't be read keeps its items and marks as they were.
    if (!m_job->GetHostAddress(uint32_t(ServerOf(server)), &ipv4, &port)) continue;
    for (HTREEITEM item = m_tree.GetChildItem(server); item; item = m_tree.GetNextSiblingItem(item)) {
      const int com = int(DWORD(m_tree.GetItemData(item)) & kIndexMask);
      wchar_t text[320];
      std::swprintf(text, 320, L"COM%d (?)", com);
      // The question mark shows which port is being asked. This loop handles no messages, so
      // without UpdateWindow the text would not be painted before the answer is there.
      m_tree.SetItemText(item, text);
      ::UpdateWindow(m_tree.m_hWnd);
      const std::wstring name = m_job->IsLogable(ipv4, port, uint32_t(com));
      // An empty name means the port can't be logged: COM3 then shows as "COM3", and with a name
      // as "COM3 name".
      if (name.empty())
        std::swprintf(text, 320, L"COM%d", com);
      else
        std::swprintf(text, 320, L"COM%d %ls", com, name.c_str());
      m_tree.SetItemText(item, text);
      m_tree.SetImage(item, name.empty() ? kImageComNotLogged : kImageComLogged);
    }
  }
}

void CPro2LogJobOptsDlg::OnAddServer() {
  // FillTree below reads the job again, so marks made in the tree have to be stored first. This
  // happens even if the server choice is then cancelled.
  Apply();
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  {
    // The inner block destroys the connect dialog before the job and the tree are changed.
    Geometry::CGeometryWnd<CZ4ConnectDlg> choice(CZ4ToolClient::Global(), this);
    if (choice.DoModal() != IDOK) return;
    choice.GetSelectedServer(&ipv4, &port);
  }
  m_job->AddHost(ipv4, port);
  FillTree();
  m_ping.Start(kPingStepMs);
}

void CPro2LogJobOptsDlg::OnDeleteServer() {
  // The index is taken from the selection before FillTree deletes the item, and it is valid for
  // the job only as long as no server has been added or removed.
  const int server = ServerOf(m_tree.GetSelectedItem());
  if (server < 0) return;
  Apply();
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  if (m_job->GetHostAddress(uint32_t(server), &ipv4, &port)) m_job->RemoveHost(ipv4, port);
  FillTree();
  m_ping.Start(kPingStepMs);
}

std::vector<HTREEITEM> CPro2LogJobOptsDlg::ServerItems() const {
  std::vector<HTREEITEM> items;
  HTREEITEM root = m_tree.GetRootItem();
  for (HTREEITEM server = root ? m_tree.GetChildItem(root) : nullptr; server;
       server = m_tree.GetNextSiblingItem(server))
    items.push_back(server);
  return items;
}

// Pings one server per call. With the index past the last server, or with no address to be had, it
// sends nothing and starts again with the longer-named cycle interval kPingCycleMs.
void CPro2LogJobOptsDlg::PingNext() {
  const std::vector<HTREEITEM> items = ServerItems();
  if (m_ping.Index() >= items.size()) return m_ping.Start(kPingCycleMs);
  HTREEITEM item = items[m_ping.Index()];
  auto block = std::make_unique<PingBlock>();
  if (ServerOf(item) < 0 || !m_job->GetHostAddress(uint32_t(ServerOf(item)), &block->ipv4, &block->port))
    return m_ping.Start(kPingCycleMs);
  // The block's ownership passes to the ping cycle, so it can't be used here afterwards.
  m_ping.Send(m_tree, item, std::move(block));
}

void CPro2LogJobOptsDlg::OnPingAnswer(const PingBlock& answer) {
  const std::vector<HTREEITEM> items = ServerItems();
  // The tree may have been rebuilt since the ping was sent, so the answer is matched against the
  // servers it has now. Without a match it is dropped and the cycle is not advanced from here.
  HTREEITEM item = m_ping.Answered(m_tree, items, answer);
  if (!item) return;
  m_tree.SetItemText(item, logoptions::ServerPingText(answer).c_str());
  m_tree.SetOverlay(item, answer.answered ? 0 : kOverlayNoAnswer);
  if (answer.answered) AddPresentPorts(item, ServerOf(item));
  m_ping.Advance(items.size());
}

// Every COM port the server has, or that the job logs, gets its item.
void CPro2LogJobOptsDlg::AddPresentPorts(HTREEITEM server, int index) {
  jobtext::ComSet present{}, logged{};
  if (index < 0 || !m_job->GetComPresence(uint32_t(index), &present, &logged)) return;
  // Only adds items and leaves existing ones alone, so marks the user has changed survive each
  // ping. With ports 1 and 3 present, 3 logged and an item for 3 already there, just COM1 is
  // added, as not logged.
  for (int com = 1; com <= 99; ++com) {
    if (!jobtext::HasCom(present, com) && !jobtext::HasCom(logged, com)) continue;
    bool shown = false;
    for (HTREEITEM h = m_tree.GetChildItem(server); h && !shown; h = m_tree.GetNextSiblingItem(h))
      shown = (DWORD(m_tree.GetItemData(h)) & kIndexMask) == DWORD(com);
    if (shown) continue;
    wchar_t text[32];
    std::swprintf(text, 32, L"COM%d", com);
    m_tree.InsertItem(text, jobtext::HasCom(logged, com) ? kImageComLogged : kImageComNotLogged,
                      kCom + DWORD(com), server);
  }
}

void CPro2LogJobOptsDlg::OnBrowse() {
  const std::wstring current = Field(m_hWnd, IDC_LOGOPT_FOLDER);
  const std::wstring chosen = BrowseForFolder(m_hWnd, nullptr, current);
  // An empty result leaves the folder as it is. Setting the text sends EN_CHANGE, which refreshes
  // the preview.
  if (!chosen.empty()) ::SetDlgItemTextW(m_hWnd, IDC_LOGOPT_FOLDER, chosen.c_str());
}

void CPro2LogJobOptsDlg::OnPlcOptions() {
  CSPSOptDlg dialog(this, m_job);
  dialog.DoModal();
}

void CPro2LogJobOptsDlg::OnOK() {
  // Has to run before the base class ends the dialog, since it reads the controls.
  Apply();
  CDialog::OnOK();
}
