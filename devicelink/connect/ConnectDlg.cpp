/*
 * Fills a list view with the servers the client knows, merged with those the user added, and turns
 * the picked row back into an address and port. m_shown holds the records behind the rows and
 * m_added the manual ones; Refresh rebuilds the first from a new query plus the second, so an
 * added server survives a refresh. OnOK stores the picked record's index in m_selected, which
 * GetSelectedServer reads after the dialog has closed. The window placement is restored by a timer
 * and saved while the window is being destroyed.
 */
#include "devicelink/connect/ConnectDlg.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ServerList.h"
#include "foundation/hosts/HostAddress.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/Placement.h"
#include "resources/ids/connect.h"
#include "resources/ids/windowkit.h"

namespace {

constexpr LPCWSTR kPlacementSection = z4::profile::kSetup;
constexpr LPCWSTR kPlacementEntry = z4::profile::kConnectDlgPos;
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 as it lies in memory

// The values serve both as list column numbers and as indexes into the header texts in
// OnInitDialog; kColumns is their count and has to stay last.
enum Column { kName, kVersion, kAddress, kPort, kHolder, kColumns };

// A record's narrow text (system code page, at most `size` bytes), trimmed.
std::wstring RecordText(const char* text, size_t size) {
  // The field may fill its whole size without a closing zero byte, so the search for the end is
  // bounded.
  const size_t length = strnlen(text, size);
  // No byte gives more than one wide character, so `length` units are enough; double-byte text
  // gives fewer and the resize cuts the rest.
  std::wstring wide(length, L'\0');
  const int got = length ? MultiByteToWideChar(CP_ACP, 0, text, int(length), wide.data(), int(length)) : 0;
  wide.resize(got > 0 ? got : 0);
  const size_t first = wide.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return wide.substr(first, wide.find_last_not_of(L" \t\r\n") - first + 1);
}

std::unique_ptr<SERVER_LIST> EmptyList() {
  auto list = std::make_unique<SERVER_LIST>();
  std::memset(list.get(), 0, sizeof(SERVER_LIST));
  return list;
}

// A record can mark this computer by the loopback address or by kLocalServer; both count as local.
bool IsLocal(uint32_t ipv4) { return ipv4 == kLoopback || ipv4 == CZ4ConnectDlg::kLocalServer; }

}  // namespace

CZ4ConnectDlg::CZ4ConnectDlg(CZ4ToolClient* client, CWnd* parent)
    : CDialog(IDD_CONNECT, parent), m_client(client), m_shown(EmptyList()), m_added(EmptyList()) {}

// Icons loaded without LR_SHARED belong to the caller, so they are freed here.
CZ4ConnectDlg::~CZ4ConnectDlg() {
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_bigIcon) ::DestroyIcon(m_bigIcon);
}

void CZ4ConnectDlg::GetSelectedServer(uint32_t* ipv4, uint16_t* port) const {
  uint32_t address = 0;
  uint16_t tcpPort = 0;
  if (m_selected >= 0 && m_selected < m_shown->count) {
    const SERVER_INFO& s = m_shown->servers[m_selected];
    address = IsLocal(s.ipv4) ? kLocalServer : s.ipv4;
    tcpPort = s.port;
  }
  if (ipv4) *ipv4 = address;
  if (port) *port = tcpPort;
}

BOOL CZ4ConnectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HINSTANCE res = wndlib::ResourceHandle();
  m_smallIcon = (HICON)::LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_SMALL), IMAGE_ICON, 16, 16, 0);
  m_bigIcon = (HICON)::LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), IMAGE_ICON, 32, 32, 0);
  if (m_smallIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, (LPARAM)m_smallIcon);
  if (m_bigIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, (LPARAM)m_bigIcon);

  // The members borrow the handles of the dialog's own controls; OnWndMsg detaches them again on
  // WM_DESTROY.
  m_ok.Attach(::GetDlgItem(m_hWnd, IDOK));
  m_add.Attach(::GetDlgItem(m_hWnd, IDC_CONNECT_ADD));
  m_name.Attach(::GetDlgItem(m_hWnd, IDC_CONNECT_NAME));
  m_port.Attach(::GetDlgItem(m_hWnd, IDC_CONNECT_PORT));
  m_list.Attach(::GetDlgItem(m_hWnd, IDC_CONNECT_LIST));
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  const UINT headers[kColumns] = {IDS_CONNECT_SERVER, IDS_CONNECT_VERSION, IDS_CONNECT_IP_ADDRESS,
                                  IDS_CONNECT_PORT, IDS_CONNECT_CONNECTED_TO};
  for (int c = 0; c < kColumns; ++c) m_list.InsertColumn(c, LoadResString(headers[c]));
  ::SendMessageW(m_port.m_hWnd, EM_LIMITTEXT, 5, 0);
  ::SetWindowTextW(m_port.m_hWnd, std::to_wstring(kDefaultPort).c_str());

  // BindControl does nothing in this class, so these constraints take effect only through the
  // resizing wrapper's override.
  auto bind = [this](UINT id, float x, float y, float cx, float cy) {
    Geometry::Constraint c;
    c.flags = Geometry::CX | Geometry::CY | Geometry::X | Geometry::Y;
    c.x = x, c.y = y, c.cx = cx, c.cy = cy;
    BindControl(id, c);
  };
  bind(IDOK, 1, 0, 0, 0);
  bind(IDCANCEL, 1, 0, 0, 0);
  for (UINT id : {IDC_CONNECT_BEEP, IDC_CONNECT_REFRESH, IDC_CONNECT_ADD, IDC_CONNECT_PORT, IDC_CONNECT_PORT_LABEL})
    bind(id, 1, 1, 0, 0);
  bind(IDC_CONNECT_LIST, 0, 0, 1, 1);
  bind(IDC_CONNECT_NAME, 0, 1, 1, 0);
  bind(IDC_CONNECT_NAME_LABEL, 0, 1, 0, 0);

  m_shown->count = 0;
  Refresh();
  ::SetFocus(m_list.m_hWnd);
  // The timer message arrives only once messages are being pumped again, so the saved placement is
  // applied after this handler has returned.
  SetTimer(kPlacementTimer, 1, nullptr);
  return FALSE;  // the focus is set
}

void CZ4ConnectDlg::Refresh() {
  m_list.DeleteAllItems();
  m_selected = -1;
  auto known = EmptyList();
  // On failure the list stays empty and m_shown keeps its former records, which no row refers to;
  // m_selected is already -1.
  if (!m_client || !m_client->GetServers(known.get())) return;
  MergeServerLists(*known, *m_added);
  SortServers(*known);
  // Replaced only after merging and sorting, so the rows below are built from the very list that
  // SelectedRecord searches later.
  m_shown = std::move(known);

  for (int i = 0; i < m_shown->count; ++i) {
    const SERVER_INFO& s = m_shown->servers[i];
    const int row = m_list.InsertItem(i, RecordText(s.computerName, sizeof(s.computerName)).c_str());
    if (row < 0) continue;
    m_list.SetItemText(row, kVersion, RecordText(s.version, sizeof(s.version)).c_str());
    m_list.SetItemText(row, kAddress, IpToText(s.ipv4));
    m_list.SetItemText(row, kPort, std::to_wstring(s.port).c_str());
    m_list.SetItemText(row, kHolder, RecordText(s.holderName, sizeof(s.holderName)).c_str());
  }
  FitColumns();
  if (m_list.GetItemCount() > 0) {
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(0, FALSE);
  }
}

// Each column as wide as its widest text, header included.
void CZ4ConnectDlg::FitColumns() {
  const HWND header = (HWND)::SendMessageW(m_list.m_hWnd, LVM_GETHEADER, 0, 0);
  for (int c = 0; c < kColumns; ++c) {
    m_list.SetColumnWidth(c, LVSCW_AUTOSIZE);
    int width = m_list.GetColumnWidth(c);
    wchar_t text[64] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    if (header && ::SendMessageW(header, HDM_GETITEMW, c, (LPARAM)&item)) {
      // LVSCW_AUTOSIZE measures the items only, so the title is measured apart, with 16 pixels
      // added for its margins. Items 40 wide under a title of 50 give 66; items 90 wide keep 90.
      const int titled = (int)::SendMessageW(m_list.m_hWnd, LVM_GETSTRINGWIDTHW, 0, (LPARAM)text) + 16;
      if (titled > width) width = titled;
    }
    m_list.SetColumnWidth(c, width);
  }
}

// Reached from the Add button and from OnOK while an edit has the focus. Only a server that
// answered GetServerInfo joins m_added; a full list ends the call without a message.
void CZ4ConnectDlg::Add() {
  if (m_added->count >= kMaxServers) return;
  const std::wstring name = WindowText(m_name.m_hWnd);
  const std::wstring portText = WindowText(m_port.m_hWnd);
  // Parsing stops at the first character that is no digit: "55x" gives 55, "abc" gives 0. The
  // range test below then refuses 0 and values such as 70000.
  const unsigned long port = portText.empty() ? 0 : std::wcstoul(portText.c_str(), nullptr, 10);
  char narrow[128] = {};
  const bool usable = !name.empty() && port > 0 && port <= 0xFFFF &&
                      WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
  SERVER_INFO info{};
  if (usable && m_client && m_client->GetServerInfo(narrow, uint16_t(port), &info, kServerInfoTimeoutMs)) {
    m_added->servers[m_added->count++] = info;
    Refresh();
    return;
  }
  CString text;
  FormatResString(text, IDS_CONNECT_NOT_FOUND, name.c_str(), int(port));
  Z4MessageBox(m_hWnd, text, MB_OK | MB_ICONEXCLAMATION);
}

int CZ4ConnectDlg::SelectedRecord(uint32_t* resolved, uint16_t* port) const {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return -1;
  const uint32_t address = ResolveIPv4Address(m_list.GetItemText(row, kAddress).c_str());
  // INADDR_NONE has the same value as kLocalServer, 0xFFFFFFFF, so past this test the address
  // can't be the local mark.
  if (address == INADDR_NONE) return -1;
  const unsigned long tcpPort = std::wcstoul(m_list.GetItemText(row, kPort).c_str(), nullptr, 10);
  // Both outputs are set before the search, so they are filled even when no record matches and the
  // result is -1.
  if (resolved) *resolved = address;
  if (port) *port = uint16_t(tcpPort);
  // The local server's row reads "localhost": its record may hold the
  // loopback address or the local server's mark.
  for (int i = 0; i < m_shown->count; ++i) {
    const SERVER_INFO& s = m_shown->servers[i];
    if (s.port != tcpPort) continue;
    if (s.ipv4 == address || (address == kLoopback && IsLocal(s.ipv4))) return i;
  }
  return -1;
}

void CZ4ConnectDlg::Beep() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  // The row's text is enough for a beep, so no record is looked up and m_selected stays unchanged.
  const uint32_t address = ResolveIPv4Address(m_list.GetItemText(row, kAddress).c_str());
  if (address == INADDR_NONE) return;
  const uint16_t port = uint16_t(std::wcstoul(m_list.GetItemText(row, kPort).c_str(), nullptr, 10));
  // The pipe client names the local server by 0.
  RemoteBeep(IsLocal(address) ? 0 : address, port);
}

bool CZ4ConnectDlg::FocusInEdits() const {
  const HWND focus = ::GetFocus();
  // GetFocus returns null when no window of this thread has the focus.
  return focus && (focus == m_name.m_hWnd || focus == m_port.m_hWnd);
}

// With the focus in an edit this adds a server and keeps the dialog open. Otherwise it closes, and
// IDOK is given only when m_selected names a record; a missing selection or record ends as
// IDCANCEL.
void CZ4ConnectDlg::OnOK() {
  if (FocusInEdits()) {
    Add();
    return;
  }
  if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) {
    EndDialog(IDCANCEL);
    return;
  }
  m_selected = SelectedRecord(nullptr, nullptr);
  EndDialog(m_selected >= 0 ? IDOK : IDCANCEL);
}

void CZ4ConnectDlg::UseAddAsDefault(bool add) {
  // This decides which command the Enter key sends; the two style messages move the default
  // button's look along with it.
  SetDefID(add ? IDC_CONNECT_ADD : IDOK);
  ::SendMessageW(m_add.m_hWnd, BM_SETSTYLE, add ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  ::SendMessageW(m_ok.m_hWnd, BM_SETSTYLE, add ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON, TRUE);
}

BOOL CZ4ConnectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == IDC_CONNECT_NAME || id == IDC_CONNECT_PORT) {
    // When the focus moves from one edit to the other, the loss is reported before the gain, so
    // Add ends up as the default.
    if (code == EN_SETFOCUS) UseAddAsDefault(true);
    if (code == EN_KILLFOCUS) UseAddAsDefault(false);
    return CDialog::OnCommand(wParam, lParam);
  }
  if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
  switch (id) {
    case IDC_CONNECT_ADD:
      Add();
      return TRUE;
    case IDC_CONNECT_BEEP:
      Beep();
      return TRUE;
    case IDC_CONNECT_REFRESH:
      Refresh();
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

BOOL CZ4ConnectDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->idFrom == IDC_CONNECT_LIST && hdr->code == NM_DBLCLK) {
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    // A double click beside the rows has item -1 and is ignored. OK is posted rather than called,
    // so the list view finishes its notification before the dialog closes.
    if (click->iItem >= 0 && click->iItem == m_list.GetNextItem(-1, LVNI_SELECTED))
      ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)m_ok.m_hWnd);
    *pResult = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CZ4ConnectDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (msg == WM_TIMER && wParam == kPlacementTimer) {
    // A timer repeats until it is killed; left running, it would keep putting the window back to
    // its saved place.
    KillTimer(kPlacementTimer);
    RestoreWindowPlacement(this, kPlacementSection, kPlacementEntry);
    return TRUE;
  }
  if (msg == WM_DESTROY) {
    // During WM_DESTROY the window and its controls still exist, so the placement can be read and
    // the handles detached before the base class goes on.
    SaveWindowPlacement(this, kPlacementSection, kPlacementEntry);
    m_ok.Detach();
    m_add.Detach();
    m_name.Detach();
    m_port.Detach();
    m_list.Detach();
  }
  return CDialog::OnWndMsg(msg, wParam, lParam, pResult);
}
