/*
 * Shows live log lists as tabs: three fixed ones and one for each source that is asked for. Run
 * creates the window, pumps messages until OnClose clears m_running, and takes everything down
 * again. SourceList and DeleteList may be called from other threads; they send registered messages
 * so that list windows are made and destroyed on the window's own thread, while m_mapLock guards
 * the map of sources. Each tab carries its list in its lParam, and m_shown is the list on view.
 * One timer registers with the server, the other watches the link, the width and the placement.
 */
#include "protolog/serverlogwindow/Pro2WndLogDlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/Packet.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/Placement.h"
#include "foundation/ui/WheelForward.h"
#include "protolog/serverlogwindow/ServerLogWindow.h"
#include "resources/ids/logtexts.h"
#include "resources/ids/serverlog.h"

IMPLEMENT_DYNAMIC(CPro2WndLogDlg, CDialog)

namespace {

// Windows gives the same number to everyone who registers the same string, so these texts must
// match those used by the other side.
const UINT g_createListMessage = ::RegisterWindowMessageW(L"Z4ToolCreateLogList");
const UINT g_deleteListMessage = ::RegisterWindowMessageW(L"Z4ToolDeleteLogList");
const UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
const UINT g_offeredCommandMessage = ::RegisterWindowMessageW(L"Z4ToolServerLogCommand");

constexpr wchar_t kPlacementEntry[] = L"Pro2WndLogWndPos";
constexpr int kSnapPixels = 7;
constexpr UINT kFirstListId = 0x100;

// Leaves out the COM number, which the list receives separately; SourceLabel adds it for the tab.
std::wstring SourceTitle(const PRO2SOURCEID& s) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%ls:%d", IpToText(s.ipv4).GetString(), int(s.port));
  return text;
}

std::wstring SourceLabel(const PRO2SOURCEID& s) {
  wchar_t text[80];
  std::swprintf(text, 80, L"%ls COM%d", SourceTitle(s).c_str(), int(s.com));
  return text;
}

int VerticalBarWidth(const CWnd* list) {
  return list && (list->GetStyle() & WS_VSCROLL) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPro2WndLogDlg, CDialog)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
ON_WM_MOVING()
ON_WM_SIZING()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_NOTIFY(TCN_SELCHANGE, IDC_SERVER_LOG_TABS, OnTabChange)
ON_REGISTERED_MESSAGE(g_createListMessage, OnCreateList)
ON_REGISTERED_MESSAGE(g_deleteListMessage, OnDeleteList)
ON_REGISTERED_MESSAGE(g_offeredCommandMessage, OnOfferedCommand)
ON_REGISTERED_MESSAGE(g_settingsMessage, OnSettingsChange)
END_MESSAGE_MAP()

CPro2WndLogDlg::CPro2WndLogDlg() : CDialog(IDD_SERVER_LOG_WINDOW) {}

// After Run the map is already empty and the first call does nothing. The icons were loaded
// without LR_SHARED, so they have to be destroyed here.
CPro2WndLogDlg::~CPro2WndLogDlg() {
  TakeDownSourceLists();
  if (m_large) ::DestroyIcon(m_large);
  if (m_small) ::DestroyIcon(m_small);
}

BOOL CPro2WndLogDlg::OnMouseWheel(UINT keys, short delta, CPoint screen) {
  ForwardMouseWheel(m_hWnd, keys, delta, POINT{screen.x, screen.y});
  return TRUE;
}

// Returns only once the window is closed. If BecomeOpenServerLogWindow declines, the loop is
// skipped and the window is destroyed at once.
void CPro2WndLogDlg::Run() {
  if (!Create(IDD_SERVER_LOG_WINDOW, nullptr)) return;
  if (BecomeOpenServerLogWindow(this)) {
    ShowWindow(SW_SHOW);
    m_running = true;
    MSG msg;
    while (m_running) {
      const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // WM_QUIT is meant for the whole thread, so it is posted again with its exit code for an
        // outer loop to find. An error (-1) just ends this loop.
        if (got == 0) ::PostQuitMessage(int(msg.wParam));
        break;
      }
      if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    StopBeingOpenServerLogWindow(this);
  }
  TakeDownSourceLists();
  DestroyWindow();
}

BOOL CPro2WndLogDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_tabs.SubclassDlgItem(IDC_SERVER_LOG_TABS, this);
  static const UINT kLabels[kFixedLists] = {IDS_PLOG_TAB_ALL, IDS_PLOG_TAB_STATUS, IDS_PLOG_TAB_ALARM};
  for (int i = 0; i < kFixedLists; ++i) {
    m_fixed[i].CreateHidden(this, kFirstListId + i);
    m_fixed[i].SetMoveTab([this](int delta) { MoveTab(delta); });
    const CString label = LoadResString(kLabels[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(label.GetString());
    item.lParam = reinterpret_cast<LPARAM>(&m_fixed[i]);
    m_tabs.SendMessage(TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  // Source lists are given the store of the first list as target, and that list the stores of the
  // status and alarm lists, so the targets form a chain from source to all to status and alarm.
  m_fixed[kAll].SetTargets({nullptr, &m_fixed[kStatus].Store(), &m_fixed[kAlarm].Store(), nullptr});
  m_shown = &m_fixed[kAll];

  // The bottom right corner is the default that a stored placement may replace. The rectangle is
  // remembered after both steps, so the watch timer saves only later changes.
  PlaceInCorner();
  RestoreWindowPlacement(this, z4::profile::kSetup, kPlacementEntry);
  GetWindowRect(&m_savedRect);

  HINSTANCE module = ::GetModuleHandleW(nullptr);
  m_small = (HICON)::LoadImageW(module, MAKEINTRESOURCEW(IDI_SERVER_LOG_SMALL), IMAGE_ICON, 16, 16, 0);
  m_large = (HICON)::LoadImageW(module, MAKEINTRESOURCEW(IDI_SERVER_LOG_LARGE), IMAGE_ICON, 32, 32, 0);
  if (m_small) SendMessage(WM_SETICON, ICON_SMALL, (LPARAM)m_small);
  if (m_large) SendMessage(WM_SETICON, ICON_BIG, (LPARAM)m_large);

  m_shown->SetFocus();
  SetTimer(kRegisterTimer, kRegisterMs, nullptr);
  m_registerPending = true;
  SetTimer(kWatchTimer, kWatchMs, nullptr);
  m_shown->ShowWindow(SW_SHOW);
  // OnSize ignores its arguments and reads the client area itself, so a bare WM_SIZE is enough to
  // ask for a new layout. Posted, it runs after the dialog is set up.
  PostMessage(WM_SIZE);
  return FALSE;  // the focus is set
}

void CPro2WndLogDlg::PlaceInCorner() {
  CRect area, window;
  GetWindowWorkArea(m_hWnd, &area);
  GetWindowRect(&window);
  MoveWindow(area.right - window.Width(), area.bottom - window.Height(), window.Width(), window.Height());
}

void CPro2WndLogDlg::OnTimer(UINT_PTR id) {
  if (id == kRegisterTimer) return Register();
  if (id != kWatchTimer) return;
  // Widening comes first, so that the comparison below already sees the new rectangle and saves it
  // in the same tick.
  WidenToContent();
  CRect now;
  GetWindowRect(&now);
  if (now != m_savedRect) {
    SaveWindowPlacement(this, z4::profile::kSetup, kPlacementEntry);
    m_savedRect = now;
  }
  CZ4ToolClient* client = CZ4ToolClient::Global();
  // A lost link restarts the registration. m_registerPending keeps this from setting the timer
  // anew on each tick, which would put its next shot off again and again.
  if ((!client || !client->IsLinked()) && !m_registerPending) {
    m_registerPending = true;
    SetTimer(kRegisterTimer, kRegisterMs, nullptr);
  }
}

// Once a client exists: asks the server for the live lists. A post that
// cannot reach the server (its pipe is gone) is tried again each second.
void CPro2WndLogDlg::Register() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) return;
  PACKET_HEADER h = {};
  h.id = PACKET_ID_LOGDLG_ADD;
  h.dst = {kEndpointLocalServer, 0, kOwnComputer};
  if (!client->Post(h, nullptr)) return;
  KillTimer(kRegisterTimer);
  m_registerPending = false;
}

// The frame is what the window has beyond the tabs' display area: with a window of 600 and a
// display area of 580, 20 pixels are added to the list's total width and its scroll bar. Returns 0
// when no list window exists.
int CPro2WndLogDlg::ContentWidth(bool withFrame) const {
  if (!m_shown || !m_shown->m_hWnd) return 0;
  CRect window, display;
  GetWindowRect(&window);
  m_tabs.GetWindowRect(&display);
  // With FALSE, AdjustRect only computes the display area and changes nothing in the control; the
  // cast is needed because the MFC method is not const.
  const_cast<CTabCtrl&>(m_tabs).AdjustRect(FALSE, &display);
  const int frame = withFrame ? window.Width() - display.Width() : 0;
  return m_shown->GetTotalWidth() + frame + VerticalBarWidth(m_shown);
}

// Only ever widens, up to the width of the work area. In a work area of 0 to 1920, a window from
// 1700 to 1900 that needs 400 grows to 2100 and is then shifted to 1520 to 1920.
void CPro2WndLogDlg::WidenToContent() {
  CRect area, window;
  GetWindowWorkArea(m_hWnd, &area);
  GetWindowRect(&window);
  const int needed = std::min(ContentWidth(true), int(area.Width()));
  if (window.Width() >= needed) return;
  window.right = window.left + needed;
  if (window.right > area.right) window.OffsetRect(area.right - window.right, 0);
  if (window.left < area.left) window.OffsetRect(area.left - window.left, 0);
  MoveWindow(&window);
}

// Keeps the user from dragging the window wider than its content. While the list has no width yet,
// the system's own limit stays.
void CPro2WndLogDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  if (!m_shown || !m_shown->m_hWnd || m_shown->GetTotalWidth() <= 0) return;
  CRect area;
  GetWindowWorkArea(m_hWnd, &area);
  info->ptMaxTrackSize.x = std::min(ContentWidth(true), int(area.Width()));
}

void CPro2WndLogDlg::OnMoving(UINT, LPRECT rect) {
  SnapWindowMoving(m_hWnd, rect, kSnapPixels);
}

void CPro2WndLogDlg::OnSizing(UINT edge, LPRECT rect) {
  SnapWindowSizing(m_hWnd, int(edge), rect, kSnapPixels);
}

void CPro2WndLogDlg::OnSize(UINT, int, int) {
  if (!m_tabs.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  m_tabs.MoveWindow(&client);
  if (!m_shown || !m_shown->m_hWnd) return;
  // The tab control fills the client area, and the list is laid on top of it in the part the tabs
  // leave free. Only the shown list is sized here.
  CRect display = client;
  m_tabs.AdjustRect(FALSE, &display);
  ::SetWindowPos(m_shown->m_hWnd, HWND_TOP, display.left, display.top, display.Width(), display.Height(), 0);
}

// Does not destroy the window; Run does that once its loop ends. A close that was sent rather than
// posted is handled inside GetMessage, which would then go on waiting, hence the empty message.
void CPro2WndLogDlg::OnClose() {
  if (CZ4ToolClient* client = CZ4ToolClient::Global()) {
    PACKET_HEADER h = {};
    h.id = PACKET_ID_LOGDLG_DEL;
    h.dst = {kEndpointLocalServer, 0, kOwnComputer};
    client->Post(h, nullptr);
  }
  KillTimer(kWatchTimer);
  KillTimer(kRegisterTimer);
  m_registerPending = false;
  m_running = false;
  ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
}

// Catches a move or resize made since the last tick of the watch timer.
void CPro2WndLogDlg::OnDestroy() {
  SaveWindowPlacement(this, z4::profile::kSetup, kPlacementEntry);
}

void CPro2WndLogDlg::OnKeyDown(UINT key, UINT, UINT) {
  if (key == VK_DELETE && m_shown) m_shown->Reset();
}

// The shown list is asked first, so a command acts on the tab on view and reaches the dialog only
// when the list does not take it.
BOOL CPro2WndLogDlg::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  if (m_shown && m_shown->m_hWnd && m_shown->OnCmdMsg(id, code, extra, info)) return TRUE;
  return CDialog::OnCmdMsg(id, code, extra, info);
}

UINT CPro2WndLogDlg::OfferedCommandMessage() { return g_offeredCommandMessage; }

// The structure belongs to the sender and is read through a pointer, so this message must be sent
// within the process and never posted. The result 1 tells the sender that the command was handled.
LRESULT CPro2WndLogDlg::OnOfferedCommand(WPARAM, LPARAM call) {
  const auto* c = reinterpret_cast<const ServerLogCommand*>(call);
  if (!c) return 0;
  // Only this window's own handlers: the shown list would pass what it does
  // not take on to the main window, whose routing offered it here.
  if (m_shown && m_shown->m_hWnd && m_shown->CWnd::OnCmdMsg(c->id, c->code, c->extra, c->info)) return 1;
  return CDialog::OnCmdMsg(c->id, c->code, c->extra, c->info) ? 1 : 0;
}

// Windows does not pass a registered message on to child windows, so it is repeated to each direct
// child, hidden lists included.
LRESULT CPro2WndLogDlg::OnSettingsChange(WPARAM w, LPARAM l) {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ::SendMessageW(child, g_settingsMessage, w, l);
  return 0;
}

// ------------------------------------------------------------------- tabs

int CPro2WndLogDlg::TabCount() const {
  return m_tabs.m_hWnd ? m_tabs.GetItemCount() : 0;
}

std::wstring CPro2WndLogDlg::TabLabel(int tab) const {
  wchar_t text[128] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 128;
  if (!m_tabs.m_hWnd || !m_tabs.SendMessage(TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item))) return {};
  return text;
}

CPro2WndLogWnd* CPro2WndLogDlg::TabList(int tab) const {
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (!m_tabs.m_hWnd || !m_tabs.SendMessage(TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<CPro2WndLogWnd*>(item.lParam);
}

void CPro2WndLogDlg::SelectTab(int tab) {
  if (tab < 0 || tab >= TabCount()) return;
  // SetCurSel sends no TCN_SELCHANGE, so the list has to be switched by hand.
  m_tabs.SetCurSel(tab);
  ShowSelected();
}

// Stops at the first and last tab instead of wrapping round.
void CPro2WndLogDlg::MoveTab(int delta) {
  const int tab = m_tabs.GetCurSel() + delta;
  if (tab < 0 || tab >= TabCount()) return;
  // Moving the focus can already select the tab and run OnTabChange; the later ShowSelected then
  // finds its list on view and returns.
  m_tabs.SendMessage(TCM_SETCURFOCUS, tab);
  if (m_tabs.GetCurSel() != tab) m_tabs.SetCurSel(tab);  // where focus does not select
  ShowSelected();
}

void CPro2WndLogDlg::OnTabChange(NMHDR*, LRESULT* result) {
  ShowSelected();
  if (result) *result = 0;
}

void CPro2WndLogDlg::ShowSelected() {
  CPro2WndLogWnd* list = TabList(m_tabs.GetCurSel());
  if (!list || list == m_shown) return;
  if (m_shown && m_shown->m_hWnd) m_shown->ShowWindow(SW_HIDE);
  m_shown = list;
  m_shown->ShowWindow(SW_SHOW);
  m_shown->SetFocus();
  // The new list may still have the size from when it was last shown, since OnSize leaves hidden
  // lists alone.
  PostMessage(WM_SIZE);
}

// ------------------------------------------------------------ source lists

CPro2WndLogWnd* CPro2WndLogDlg::SourceList(const PRO2SOURCEID& source) {
  {
    CLockedCode guard(&m_mapLock, CExecutionLock::kForever);
    if (!guard.IsLocked()) return nullptr;
    auto it = m_sources.find(SourceKey(source));
    if (it != m_sources.end()) return it->second;
  }
  // The lock is free while the window's thread makes the list.
  CPro2WndLogWnd* list = nullptr;
  // SendMessage waits for OnCreateList, which takes m_mapLock itself; a thread still holding the
  // lock here would block both sides. The list stays the dialog's property, and the result is null
  // when it could not be made.
  PRO2SOURCEID id = source;
  ::SendMessageW(m_hWnd, g_createListMessage, reinterpret_cast<WPARAM>(&list), reinterpret_cast<LPARAM>(&id));
  return list;
}

// Returns after the list is gone, so a pointer obtained from SourceList must not be used
// afterwards. False means that the source had no list or the lock was not gained.
bool CPro2WndLogDlg::DeleteList(const PRO2SOURCEID& source) {
  PRO2SOURCEID id = source;
  return ::SendMessageW(m_hWnd, g_deleteListMessage, 0, reinterpret_cast<LPARAM>(&id)) != 0;
}

LRESULT CPro2WndLogDlg::OnCreateList(WPARAM resultSlot, LPARAM sourceId) {
  auto* result = reinterpret_cast<CPro2WndLogWnd**>(resultSlot);
  const PRO2SOURCEID& source = *reinterpret_cast<const PRO2SOURCEID*>(sourceId);
  if (!result) return 0;
  *result = nullptr;
  {
    // A second sender for the same source finds the first one's list.
    CLockedCode guard(&m_mapLock, CExecutionLock::kForever);
    auto it = m_sources.find(SourceKey(source));
    if (it != m_sources.end()) {
      *result = it->second;
      return 1;
    }
  }
  auto* list = new CPro2WndLogWnd(SourceTitle(source), source.com);
  list->SetTargets({&m_fixed[kAll].Store(), nullptr, nullptr, nullptr});
  list->SetMoveTab([this](int delta) { MoveTab(delta); });
  if (!list->CreateHidden(this, kFirstListId + kFixedLists + UINT(m_sources.size()))) {
    delete list;
    return 0;
  }
  {
    CLockedCode guard(&m_mapLock, CExecutionLock::kForever);
    // Without an entry in the map nothing would ever delete the list, so it is undone before a tab
    // refers to it.
    if (!guard.IsLocked()) {
      list->DestroyWindow();
      delete list;
      return 0;
    }
    m_sources[SourceKey(source)] = list;
  }
  // Source tabs stay sorted by label behind the fixed ones.
  const std::wstring label = SourceLabel(source);
  // Finds the first source tab whose label is not smaller. The comparison is by text without
  // regard to case, so "COM10" stands before "COM2" of the same address and port.
  int at = kFixedLists;
  for (const int count = TabCount(); at < count; ++at)
    if (_wcsicmp(TabLabel(at).c_str(), label.c_str()) >= 0) break;
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<LPWSTR>(label.c_str());
  // This pointer is how TabList gets from a tab to its list; the tab must therefore go before the
  // list is deleted.
  item.lParam = reinterpret_cast<LPARAM>(list);
  m_tabs.SendMessage(TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item));
  *result = list;
  PostMessage(WM_SIZE);
  Invalidate();
  return 1;
}

// Works from the outside in: the tab goes first, then the map entry and m_shown, and the window
// and object last, so that nothing still refers to the list when it is deleted.
LRESULT CPro2WndLogDlg::OnDeleteList(WPARAM, LPARAM sourceId) {
  const PRO2SOURCEID& source = *reinterpret_cast<const PRO2SOURCEID*>(sourceId);
  CLockedCode guard(&m_mapLock, CExecutionLock::kForever);
  if (!guard.IsLocked()) return 0;
  auto it = m_sources.find(SourceKey(source));
  if (it == m_sources.end()) return 0;
  CPro2WndLogWnd* list = it->second;
  for (int tab = kFixedLists, count = TabCount(); tab < count; ++tab) {
    if (TabList(tab) != list) continue;
    // Has to be read before the deletion, which leaves the control without a selection if this tab
    // had it.
    const bool selected = m_tabs.GetCurSel() == tab;
    m_tabs.SendMessage(TCM_DELETEITEM, tab);
    if (selected) {
      // The left neighbour always exists, because the search starts behind the fixed tabs.
      m_tabs.SendMessage(TCM_SETCURFOCUS, tab - 1);
      m_tabs.SetCurSel(tab - 1);
      ShowSelected();
    }
    break;
  }
  m_sources.erase(it);
  if (m_shown == list) m_shown = &m_fixed[kAll];
  list->DestroyWindow();
  delete list;
  Invalidate();
  return 1;
}

// Meant for a window on its way out: the tabs are not removed, so their lParams point to deleted
// lists afterwards. m_shown goes back to a fixed list, because messages can still arrive while the
// windows are destroyed.
void CPro2WndLogDlg::TakeDownSourceLists() {
  CLockedCode guard(&m_mapLock, CExecutionLock::kForever);
  for (auto& [key, list] : m_sources) {
    if (m_shown == list) m_shown = &m_fixed[kAll];
    if (list->m_hWnd) list->DestroyWindow();
    delete list;
  }
  m_sources.clear();
}
