/*
 * Runs the main window from its creation to the end of the session. CreateMainFrame loads the
 * frame, and OnCreate builds the status bar, the workspace and the tool bar in that order, then
 * starts a timer that fires once to bring back the bars and the placement. System changes of
 * settings, display or colours become one registered broadcast; when it arrives, the frame sets up
 * its tool bar again and passes the message down to its child windows. Closing destroys the
 * workspace before the frame, and OnDestroy writes to the profile what the timer reads at the next
 * start.
 */
#include "app/frame/MainFrame.h"

#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>

#include "app/frame/ReadOnlyAccess.h"
#include "app/frame/WorkspaceHost.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/imaging/DrawHelpers.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/Placement.h"
#include "foundation/ui/WheelForward.h"
#include "resources/ResourceIds.h"

namespace z4 {
namespace {

// Another process asks the GUI to close as the user would.
const UINT g_terminateMessage = ::RegisterWindowMessageW(L"TERMINATE_Z4TOOL_APP");
// The program's settings changed (font size, units, grouping).
const UINT g_settingChangeMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");

constexpr int kSnapThreshold = 7;
// A zero-based position that counts separators too, so an item put above "&New" in the menu
// resource moves it and this number has to follow.
constexpr int kNewMenuIndex = 14;  // "&New" in "&File"

// One place on the tool bar, in table order. A separator has no command, text or image;
// SetupToolBar gives a row without text a null string.
struct ToolButton {
  UINT command;
  UINT text;
  int image;
  BYTE style;
};

constexpr BYTE kAuto = BTNS_AUTOSIZE;
constexpr BYTE kDropDown = BTNS_AUTOSIZE | BTNS_DROPDOWN;
constexpr BYTE kSep = BTNS_SEP;

constexpr ToolButton kToolButtons[] = {
    {ID_RECEIVE, IDS_TB_RECEIVE, 7, kAuto},
    {ID_SEND, IDS_TB_SEND, 62, kAuto},
    {0, 0, 0, kSep},
    {ID_PRINT, IDS_TB_PRINT, 27, kAuto},
    {0, 0, 0, kSep},
    {ID_EDIT_COPY, IDS_TB_COPY, 5, kAuto},
    {ID_EDIT_CUT, IDS_TB_CUT, 6, kAuto},
    {ID_EDIT_PASTE, IDS_TB_PASTE, 26, kAuto},
    {ID_DELETE, IDS_TB_DELETE, 64, kAuto},
    {ID_NEW, IDS_TB_NEW, 9, kDropDown},
    {0, 0, 0, kSep},
    {ID_EDIT_UNDO, IDS_TB_UNDO, 1, kAuto},
    {ID_EDIT_REDO, IDS_TB_REDO, 14, kAuto},
    {0, 0, 0, kSep},
    {ID_AUTO_NAME, IDS_TB_AUTO_NAME, 0, kAuto},
    {0, 0, 0, kSep},
    {ID_FONT_LARGER, IDS_TB_FONT_LARGER, 67, kAuto},
    {ID_FONT_SMALLER, IDS_TB_FONT_SMALLER, 68, kAuto},
    {0, 0, 0, kSep},
    {ID_APPLY, IDS_TB_APPLY, 8, kAuto},
    {0, 0, 0, kSep},
    {ID_CONTINUOUS_MEASURING, IDS_TB_CONTINUOUS, 3, kAuto},
};
// Stops the build when a row is added or removed without a new count here: 15 buttons and 7
// separators make 22.
static_assert(std::size(kToolButtons) == 22);

// The menu ids of the languages run upwards from the first; an id less this first one is the index
// into m_languages.
constexpr UINT kFirstLanguageId = CLanguage::kFirstMenuId;
constexpr UINT kLastLanguageId = 33100;

constexpr UINT kIndicators[] = {ID_SEPARATOR, IDS_STATUS_PANE_INFO};

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
Z4_WM(WM_ENDSESSION, p_->OnEndSession((BOOL)c_.wParam))
ON_COMMAND(IDCANCEL, OnCancel)
Z4_WM(WM_INITMENUPOPUP, p_->OnInitMenuPopup((HMENU)c_.wParam, HIWORD(c_.lParam)))
ON_REGISTERED_MESSAGE(g_terminateMessage, OnTerminateRequest)
ON_REGISTERED_MESSAGE(g_settingChangeMessage, OnProgramSettingChange)
ON_WM_GETMINMAXINFO()
ON_WM_MOVING()
ON_WM_SIZING()
ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
Z4_WM(WM_SYSCOLORCHANGE, p_->OnSysColorChange())
ON_WM_SETFOCUS()
ON_WM_SETCURSOR()
ON_WM_MOUSEWHEEL()
ON_COMMAND(IDW_MAIN_STATUSBAR, OnToggleStatusBar)
ON_COMMAND(IDW_MAIN_TOOLBAR, OnToggleToolBar)
ON_UPDATE_COMMAND_UI(IDW_MAIN_TOOLBAR, OnUpdateToolBarToggle)
ON_UPDATE_COMMAND_UI(IDW_MAIN_STATUSBAR, OnUpdateStatusBarToggle)
ON_COMMAND(ID_READ_ONLY, OnToggleReadOnly)
ON_UPDATE_COMMAND_UI(ID_READ_ONLY, OnUpdateReadOnly)
ON_COMMAND(ID_NEW, OnNew)
ON_UPDATE_COMMAND_UI(ID_NEW, OnUpdateNew)
ON_NOTIFY(TBN_DROPDOWN, IDW_MAIN_TOOLBAR, OnToolBarDropDown)
ON_COMMAND(ID_HOME_PAGE, OnHomePage)
ON_COMMAND(ID_VIEW_LOG_FILES, OnViewLogFiles)
ON_COMMAND(ID_HELP_INDEX, OnHelp)
ON_COMMAND(ID_HELP_USING, OnHelp)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_HELP_CONTEXT, OnHelp)
ON_COMMAND(ID_APP_EXIT, OnExit)
ON_COMMAND(ID_FONT_LARGER, OnFontLarger)
ON_COMMAND(ID_FONT_SMALLER, OnFontSmaller)
ON_COMMAND_RANGE(kFirstLanguageId, kLastLanguageId, OnSelectLanguage)
ON_UPDATE_COMMAND_UI_RANGE(kFirstLanguageId, kLastLanguageId, OnUpdateLanguage)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

// The icons were loaded without LR_SHARED, so they belong to this object, as does the last font
// made by SetupToolBar.
CMainFrame::~CMainFrame() {
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_largeIcon) ::DestroyIcon(m_largeIcon);
  if (m_toolBarFont) ::DeleteObject(m_toolBarFont);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  CFrameWnd::PreCreateWindow(cs);
  // Taken off after the base call, so that the edge is gone even if that call sets it.
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  // No cursor, background or icon of the class: the children cover the
  // client area, and the icons are set per window.
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
  return TRUE;
}

// Returning -1 makes Windows destroy the new window, so a bar or workspace that cannot be created
// ends the whole start and CreateMainFrame returns null.
int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  ::SetWindowTheme(m_hWnd, L"Explorer", nullptr);
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  m_smallIcon = (HICON)::LoadImageW(module, MAKEINTRESOURCEW(IDI_MAINFRAME_SMALL), IMAGE_ICON, 16, 16, 0);
  m_largeIcon = (HICON)::LoadImageW(module, MAKEINTRESOURCEW(IDI_MAINFRAME_LARGE), IMAGE_ICON, 32, 32, 0);
  SetIcon(m_smallIcon, FALSE);
  SetIcon(m_largeIcon, TRUE);
  // The language menu: the first popup of the third menu.
  if (HMENU menu = ::GetMenu(m_hWnd))
    if (HMENU config = ::GetSubMenu(menu, 2))
      if (HMENU languages = ::GetSubMenu(config, 0)) m_languages = App().Language().BuildMenu(languages);
  if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE, IDW_MAIN_STATUSBAR) ||
      !m_statusBar.SetIndicators(kIndicators, int(std::size(kIndicators))))
    return -1;
  m_workspace = CreateWorkspaceWindow(this, kPaneId);
  if (!m_workspace) return -1;
  SetStatusBarInfo(0, L"");
  if (SetupToolBar() == -1) return -1;
  CZ4ToolApp::AppendVersionToTitle(m_hWnd);
  SetTimer(kRestoreTimer, 250);
  return 0;
}

// Called by OnCreate, where -1 ends the start, and by OnProgramSettingChange, which ignores the
// result. The test of m_hWnd limits creation, images and metrics to the first call; repeating the
// rest renews the font and the texts.
int CMainFrame::SetupToolBar() {
  EnableDocking(0);
  const CProgramImageLists& lists = App().ImageLists();
  HIMAGELIST colour = lists.Get(32, false);
  HIMAGELIST grey = lists.Get(32, true);
  // The size used when there is no colour list. Padding and spacing are half the image size: 16
  // for an image of 32.
  int cx = 32, cy = 32;
  if (colour) ImageList_GetIconSize(colour, &cx, &cy);
  if (!m_toolBar.m_hWnd) {
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, 0x54002834, IDW_MAIN_TOOLBAR))
      return -1;
    ::SetWindowTheme(m_toolBar.m_hWnd, L"Explorer", nullptr);
    m_toolBar.SendMessage(TB_SETWINDOWTHEME, 0, (LPARAM)L"Explorer");
    m_toolBar.SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    m_toolBar.SetImageLists(colour, colour, grey);
    m_toolBar.SendMessage(TB_SETPADDING, 0, MAKELPARAM(cx / 2, cy / 2));
    TBMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    metrics.dwMask = TBMF_BUTTONSPACING;
    metrics.cxButtonSpacing = cx / 2;
    metrics.cyButtonSpacing = cy / 2;
    m_toolBar.SendMessage(TB_SETMETRICS, 0, (LPARAM)&metrics);
  }
  // The control does not own the font it is given and goes on drawing with it, so the old one is
  // deleted only after the new one is set.
  HFONT old = m_toolBarFont;
  m_toolBarFont = CreateSizedFontHandle(App().GetFontSize(), L"Verdana", FALSE);
  m_toolBar.SendMessage(WM_SETFONT, (WPARAM)m_toolBarFont, FALSE);
  if (old) ::DeleteObject(old);
  // The texts of the language in force, on every call.
  CString texts[std::size(kToolButtons)];
  // The buttons hold bare pointers into texts, so texts must stay alive and unmoved until
  // SetButtons has returned.
  CToolBar::Button buttons[std::size(kToolButtons)];
  for (size_t i = 0; i < std::size(kToolButtons); ++i) {
    const ToolButton& b = kToolButtons[i];
    if (b.text) texts[i] = LoadResString(b.text);
    buttons[i] = {b.command, b.image, b.style, b.text ? (LPCWSTR)texts[i] : nullptr};
  }
  m_toolBar.SetButtons(buttons, int(std::size(buttons)));
  m_toolBarStrings = true;
  // Another font or language can change the height of the bar, so the children are placed again.
  RecalcLayout();
  m_toolBar.Invalidate();
  return 0;
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id != kRestoreTimer) {
    Default();
    return;
  }
  // Makes the restore a single event; a running timer would pull the window back to its saved
  // placement four times a second.
  KillTimer(kRestoreTimer);
  CProfile& profile = App().Profile();
  m_statusBar.ShowWindow(profile.GetInt(profile::kMainWindow, profile::kShowStatusBar, 1) ? SW_SHOWNOACTIVATE
                                                                                          : SW_HIDE);
  m_toolBar.ShowWindow(profile.GetInt(profile::kMainWindow, profile::kShowToolBar, 1) ? SW_SHOWNOACTIVATE
                                                                                      : SW_HIDE);
  if (!RestoreWindowPlacement(this, profile::kMainWindow, profile::kWindowPos)) {
    // Without a placement to restore, the window takes the work area less one icon size on each
    // side: with icons of 32 pixels, an area of 1920 by 1040 gives a window of 1856 by 976.
    RECT area;
    GetWindowWorkArea(m_hWnd, &area);
    int dx = ::GetSystemMetrics(SM_CXICON), dy = ::GetSystemMetrics(SM_CYICON);
    ::InflateRect(&area, -dx, -dy);
    MoveWindow(&area);
  }
  // Comes after both the bars and the placement are set, because the room left for the workspace
  // depends on all of them.
  RecalcLayout();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void CMainFrame::OnClose() {
  // The second request of a close in progress changes nothing.
  if (m_closing) return;
  // Set before the workspace goes, since messages may be handled during its wait, another WM_CLOSE
  // among them. It is never reset: a close once begun is not taken back.
  m_closing = true;
  // The workspace goes first: it waits for its port jobs and saves its stores.
  if (m_workspace && m_workspace->m_hWnd) m_workspace->DestroyWindow();
  // The workspace object deletes itself with its window, so the pointer must not be kept;
  // OnSetFocus and OnEndSession test it for null.
  m_workspace = nullptr;
  CFrameWnd::OnClose();
}

// WM_DESTROY arrives while the child windows still exist, so the styles of the bars can still be
// read here.
void CMainFrame::OnDestroy() {
  CProfile& profile = App().Profile();
  SaveWindowPlacement(this, profile::kMainWindow, profile::kWindowPos);
  // The frame is hidden by now: the bars' own visible bits tell.
  auto shown = [](CWnd& bar) { return bar.m_hWnd && (bar.GetStyle() & WS_VISIBLE) ? 1 : 0; };
  profile.WriteInt(profile::kMainWindow, profile::kShowStatusBar, shown(m_statusBar));
  profile.WriteInt(profile::kMainWindow, profile::kShowToolBar, shown(m_toolBar));
  profile.WriteInt(profile::kMainWindow, profile::kReadOnly, IsReadOnlyMode() ? 1 : 0);
  Default();
}

// The process may be ended soon after this message is answered, so the close is run from here
// instead of being posted. When the session does not end after all, nothing is closed.
void CMainFrame::OnEndSession(BOOL ending) {
  Default();
  if (!ending) return;
  // Copied before OnClose, which sets m_workspace to null; the loop below needs the handle to see
  // whether the window is gone.
  HWND workspace = m_workspace ? m_workspace->m_hWnd : nullptr;
  OnClose();
  // Handles messages until the workspace window no longer exists, or until PumpWaitingMessages
  // returns false.
  while (workspace && ::IsWindow(workspace) && App().PumpWaitingMessages()) {
  }
}

// Posts the close instead of running it, so that the asking process has its answer of 1 without
// waiting for the workspace to finish.
LRESULT CMainFrame::OnTerminateRequest(WPARAM, LPARAM) {
  PostMessage(WM_CLOSE);
  return 1;
}

// The limits are written after Default, so that default handling cannot overwrite them.
void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
  Default();
  info->ptMinTrackSize.x = kMinTrackSize.cx;
  info->ptMinTrackSize.y = kMinTrackSize.cy;
}

// Windows takes the rectangle back from this message, so changing it in place is what makes the
// window snap.
void CMainFrame::OnMoving(UINT, LPRECT rect) {
  SnapWindowMoving(m_hWnd, rect, kSnapThreshold);
  Default();
  m_statusBar.LayoutLogPanes();
}

void CMainFrame::OnSizing(UINT edge, LPRECT rect) {
  SnapWindowSizing(m_hWnd, int(edge), rect, kSnapThreshold);
  Default();
  m_statusBar.LayoutLogPanes();
}

// Posted, so a window that does not respond cannot hold up the sender. The broadcast reaches
// top-level windows, this frame included: its own tool bar is renewed when the message comes back
// to OnProgramSettingChange.
void CMainFrame::BroadcastSettingChange() {
  ::PostMessageW(HWND_BROADCAST, g_settingChangeMessage, 0, 0);
}

LRESULT CMainFrame::OnSettingChange(WPARAM, LPARAM) {
  BroadcastSettingChange();
  return Default();
}

LRESULT CMainFrame::OnDisplayChange(WPARAM, LPARAM) {
  BroadcastSettingChange();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return 0;
}

void CMainFrame::OnSysColorChange() {
  Default();
  BroadcastSettingChange();
}

LRESULT CMainFrame::OnProgramSettingChange(WPARAM, LPARAM) {
  SetupToolBar();
  // A broadcast does not reach child windows, so they get the message from here; the last argument
  // extends it to their children.
  SendMessageToDescendants(g_settingChangeMessage, 0, 0, TRUE);
  return 1;
}

void CMainFrame::OnSetFocus(CWnd*) {
  if (m_workspace && m_workspace->m_hWnd) m_workspace->SetFocus();
}

// A message of 0 means that the window enters menu mode, which is left to default handling.
// Returning TRUE ends the search for a cursor, so the wait cursor stays.
BOOL CMainFrame::OnSetCursor(CWnd*, UINT, UINT message) {
  // A modal operation disabled the frame: the mouse shows that it waits.
  if (message != 0 && !IsWindowEnabled()) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return (BOOL)Default();
}

BOOL CMainFrame::OnMouseWheel(UINT flags, short delta, CPoint point) {
  ForwardMouseWheel(m_hWnd, flags, delta, POINT{point.x, point.y});
  return 0;
}

void CMainFrame::OnToggleStatusBar() {
  ShowControlBar(&m_statusBar, !m_statusBar.IsWindowVisible());
}
void CMainFrame::OnToggleToolBar() {
  ShowControlBar(&m_toolBar, !m_toolBar.IsWindowVisible());
}

void CMainFrame::OnUpdateToolBarToggle(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(m_toolBar.m_hWnd && m_toolBar.IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnUpdateStatusBarToggle(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(m_statusBar.m_hWnd && m_statusBar.IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnToggleReadOnly() {
  // Asked for both directions, on and off; a refusal leaves the mode as it was and sends no
  // broadcast.
  if (!MaySwitchReadOnly(m_hWnd)) {
    ResMessageBox(m_hWnd, IDS_WELD_INVALID_PASSWORD, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  SwitchReadOnly(m_workspace, !IsReadOnlyMode());
  // The other windows learn the change through the program's setting broadcast.
  BroadcastSettingChange();
}

void CMainFrame::OnUpdateReadOnly(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(IsReadOnlyMode() ? 1 : 0);
}

void CMainFrame::OnNew() {
  ShowNewMenu();
}

void CMainFrame::OnUpdateNew(CCmdUI* ui) {
  ui->Enable(!IsReadOnlyMode());
}

// The notification comes from the bar as a whole and iItem tells the button. The New button's
// arrow thus opens the same menu as a click on the button itself.
void CMainFrame::OnToolBarDropDown(NMHDR* hdr, LRESULT* result) {
  if (reinterpret_cast<NMTOOLBARW*>(hdr)->iItem == int(ID_NEW)) ShowNewMenu();
  *result = 0;
}

void CMainFrame::ShowNewMenu() {
  int index = m_toolBar.CommandToIndex(ID_NEW);
  // Without the button there is no place to open the menu at.
  if (index < 0) return;
  // Keeps the button pressed while the menu is open. TrackPopupMenu returns when the menu has
  // closed, and the release at the end also follows the beep.
  m_toolBar.SendMessage(TB_PRESSBUTTON, ID_NEW, TRUE);
  CMenu menu;
  HMENU popup = nullptr;
  // The popup belongs to the menu loaded here, so the menu object has to live until tracking is
  // over. The chosen command arrives at this frame as WM_COMMAND.
  if (menu.LoadMenu(IDR_MAINFRAME))
    if (HMENU file = ::GetSubMenu(menu, 0)) popup = ::GetSubMenu(file, kNewMenuIndex);
  if (popup) {
    RECT r;
    m_toolBar.GetItemRect(index, &r);
    m_toolBar.ClientToScreen(&r);
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RIGHTBUTTON, r.left,
                     r.bottom + 1, 0, m_hWnd, nullptr);
  } else {
    ::MessageBeep(MB_OK);
  }
  m_toolBar.SendMessage(TB_PRESSBUTTON, ID_NEW, FALSE);
}

void CMainFrame::OnHomePage() {
  const std::wstring& page = App().Language().HomePage();
  if (!page.empty()) ::ShellExecuteW(nullptr, nullptr, page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainFrame::OnViewLogFiles() { App().OnViewLogFiles(); }

void CMainFrame::OnHelp() {
  App().OpenHelpTopic(L"3");
}
void CMainFrame::OnFontLarger() {
  App().ChangeFontSize(+10);
}
void CMainFrame::OnFontSmaller() {
  App().ChangeFontSize(-10);
}

void CMainFrame::OnSelectLanguage(UINT id) {
  // The first language id gives index 0, the third gives 2. The id range can be wider than the
  // list, so an index beyond it is ignored.
  size_t index = id - kFirstLanguageId;
  if (index < m_languages.size()) App().ChooseLanguage(m_languages[index]);
}

void CMainFrame::OnUpdateLanguage(CCmdUI* ui) {
  size_t index = ui->m_nID - kFirstLanguageId;
  ui->Enable(index < m_languages.size());
  // The size is tested first, so an id without a language is shown grey and unchecked and the list
  // is not read past its end.
  ui->SetCheck(index < m_languages.size() &&
               _wcsicmp(m_languages[index].c_str(), App().Language().Current().c_str()) == 0);
}

namespace {
// Whether the popup itself (not one below it) holds the command.
bool HoldsCommand(HMENU popup, UINT command) {
  // GetMenuItemID gives -1 for an item that opens a popup, so commands further down do not match.
  // A null popup counts as empty, and a failed count of -1 skips the loop too.
  for (int i = 0, n = popup ? ::GetMenuItemCount(popup) : 0; i < n; ++i)
    if (::GetMenuItemID(popup, i) == command) return true;
  return false;
}
}  // namespace

void CMainFrame::OnInitMenuPopup(HMENU popup, BOOL systemMenu) {
  // The server's log jobs are asked when their own popup opens, so that it
  // shows the list of now. Not on WM_INITMENU: every accelerator key of the
  // menu sends that too, and each would wait for the server's answer.
  if (!systemMenu && HoldsCommand(popup, ID_LOG_JOBS_NONE)) App().BuildLogJobMenu(popup);
  // Comes last, so that default handling meets the rebuilt menu.
  Default();
}

// The frame owns itself: PostNcDestroy deletes it with its window, so the caller must not delete
// the returned pointer.
CWnd* CreateMainFrame(int showCommand) {
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW)) {
    // A window that got as far as its first message deleted the object.
    return nullptr;
  }
  // A maximised start is first shown at normal size; OnTimer sets the saved placement afterwards.
  if (showCommand == SW_SHOWMAXIMIZED) showCommand = SW_RESTORE;
  // Windows may put the launcher's start value in place of the argument of a process's first
  // ShowWindow call, so the call that matters comes second.
  frame->ShowWindow(SW_HIDE);
  frame->ShowWindow(showCommand);
  frame->UpdateWindow();
  return frame;
}

}  // namespace z4
