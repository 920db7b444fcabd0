/*
 * Shows a list of measurement records as a diagram and a read-only part sheet on two tabs, either
 * as a child pane or as a top-level window. SetData checks and copies the list, and
 * ShowSelectedRecord hands the chosen record to both views; selection, cutting and the print
 * checks all work on that copy, m_list. m_embedded must be set before the window is created,
 * because OnCreate branches on it, and it later decides who deletes the object and which commands
 * it handles. Messages come in through WindowProc, commands through OnCmdMsg.
 */
#include "workspace/views/win/MeasureWnd.h"

#include <algorithm>
#include <cstring>

#include "classlib/core/ClApp.h"
#include "classlib/core/ClThread.h"
#include "foundation/imaging/DrawHelpers.h"
#include "foundation/lists/ListHost.h"
#include "foundation/ui/Placement.h"
#include "foundation/ui/PrintPage.h"
#include "foundation/ui/WheelForward.h"
#include "resources/ids/measure.h"
#include "welddata/view/SchweissView.h"
#include "workspace/model/ListBlocks.h"
#include "workspace/views/win/MessView.h"
#include "workspace/views/win/ViewTexts.h"

namespace {
// Built on first use, so it exists by the time a window is constructed. It holds plain pointers
// that own nothing: the constructor adds this, and the destructor or DestroyAll removes it.
std::vector<CMeasureWnd*>& OpenList() {
  static std::vector<CMeasureWnd*> list;
  return list;
}
constexpr wchar_t kSetup[] = L"Setup", kPlacementKey[] = L"MeasureWndPos";
// The same name gives the same number in every program that registers it. The number is known only
// at run time, so it cannot be a case label and WindowProc tests it before its switch.
const UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
}  // namespace

// Both views exist as objects from here on, but their windows come only with OnCreate. Code that
// may run earlier therefore tests m_hWnd and not the pointers.
CMeasureWnd::CMeasureWnd(bool useGroups)
    : m_useGroups(useGroups),
      m_diagram(std::make_unique<CMessView>()),
      m_sheet(std::make_unique<CSchweissView>()) {
  OpenList().push_back(this);
  // The diagram asks for the name when it exports. If GetPartName fails, the name stays empty and
  // the export falls back to the diagram's own heading.
  m_diagram->SetNameSource([this] {
    std::wstring name;
    GetPartName(name);
    return name;
  });
}

CMeasureWnd::~CMeasureWnd() {
  auto& list = OpenList();
  // Does nothing when DestroyAll has already taken this window out of the list.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (m_smallIcon) ::DestroyIcon(m_smallIcon);
  if (m_bigIcon) ::DestroyIcon(m_bigIcon);
}

size_t CMeasureWnd::OpenWindows() {
  return OpenList().size();
}

void CMeasureWnd::DestroyAll() {
  while (!OpenList().empty()) {
    CMeasureWnd* w = OpenList().front();
    // The entry goes before the window is destroyed, so the loop ends even if the object survives
    // (an embedded one) or has no window.
    OpenList().erase(OpenList().begin());
    // Read now, because a stand-alone object is gone once DestroyWindow returns and w must not be
    // touched after that.
    bool embedded = w->m_embedded;
    if (w->m_hWnd) w->DestroyWindow();
    // A stand-alone window deletes itself with its window.
    if (embedded) continue;
  }
}

BOOL CMeasureWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  // Clipping the children keeps the background painting of this window off the combo box and the
  // tabs.
  cs.style |= WS_CLIPCHILDREN | WS_TABSTOP;
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CMeasureWnd::CreateEmbedded(CWnd* parent, UINT id) {
  m_embedded = true;
  // An empty rectangle will do: the parent sizes the pane later, and WM_SIZE then runs Layout.
  RECT r{};
  return CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, r, parent, id);
}

BOOL CMeasureWnd::CreateStandAlone(const std::wstring& title) {
  m_embedded = false;
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kMenuId));
  if (CreateEx(0, nullptr, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600,
               nullptr, menu))
    return TRUE;
  // Windows destroys a menu together with the window it belongs to, so the handle is freed here
  // only when creation failed.
  if (menu) ::DestroyMenu(menu);
  return FALSE;
}

// Follows the WM_CREATE convention: 0 goes on, -1 cancels the creation of the window.
int CMeasureWnd::OnCreate() {
  RECT r{};
  if (m_embedded) {
    // Only the embedded window gets this combo box. Elsewhere a null m_records.m_hWnd is the test
    // for having no record list, and then record 0 is the one shown.
    m_records.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, r, this,
                     kRecordListId);
    m_records.EnableWindow(FALSE);
  } else {
    HINSTANCE module = AfxGetResourceHandle();
    m_bigIcon = HICON(::LoadImageW(module, MAKEINTRESOURCEW(1000), IMAGE_ICON, 32, 32, 0));
    m_smallIcon = HICON(::LoadImageW(module, MAKEINTRESOURCEW(1001), IMAGE_ICON, 16, 16, 0));
    // Without the program's icons (a test, a tool) the system's shared one, never destroyed.
    SetIcon(m_bigIcon ? m_bigIcon : ::LoadIconW(nullptr, IDI_APPLICATION), TRUE);
    if (m_smallIcon) SetIcon(m_smallIcon, FALSE);
  }
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  RECT tabs{0, 0, c.right, c.bottom};
  if (!m_tabs.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, tabs, this,
                     kTabsId))
    return -1;
  m_tabs.SendMessage(WM_SETFONT, WPARAM(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // Stays disabled until SetData has a list to show; ClearData disables it again.
  m_tabs.EnableWindow(FALSE);
  m_tabs.InsertItem(0, views::ResourceText(IDS_MEAS_DIAGRAM).c_str());
  m_tabs.InsertItem(1, views::ResourceText(IDS_MEAS_PART).c_str());
  // The views are children of the tab control, not of this window. The diagram relies on that
  // depth: it posts WM_CUT_SAMPLES to its grandparent, which is this window.
  if (!m_diagram->CreateView(&m_tabs, kDiagramId)) return -1;
  RECT none{};
  if (!m_sheet->CreateView(&m_tabs, none, kSheetId)) return -1;
  m_sheet->ShowWindow(SW_HIDE);
  m_sheet->SetReadOnly(true);
  return 0;
}

void CMeasureWnd::PostNcDestroy() {
  // This is the last call the window makes, so nothing may use the object afterwards. A
  // stand-alone window must therefore be allocated with new, while an embedded one belongs to
  // whoever made it.
  if (!m_embedded) delete this;
}

void CMeasureWnd::Layout() {
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  int top = 0;
  // The height given to a drop-down combo box includes its opened list, so a third of the client
  // area, at least 60 pixels, is room for the records and not the height of the closed box.
  if (m_records.m_hWnd) {
    ::MoveWindow(m_records.m_hWnd, 0, 0, c.right, std::max<int>(c.bottom / 3, 60), TRUE);
    // The closed box is its field plus a frame above and below. With a field of 16 and a frame of
    // 3 the tabs start at 22.
    top = m_records.GetItemHeight(-1) + 2 * ::GetSystemMetrics(SM_CYFIXEDFRAME);
  }
  // WM_SIZE can arrive while the window is being created, before the tabs exist.
  if (!m_tabs.m_hWnd) return;
  ::MoveWindow(m_tabs.m_hWnd, 0, top, c.right, std::max<int>(c.bottom - top, 0), TRUE);
  RECT area{};
  ::GetClientRect(m_tabs.m_hWnd, &area);
  // Shrinks the client area to the part below the tab headings. The result is in the tab control's
  // coordinates, which are those its child views need.
  m_tabs.AdjustRect(FALSE, &area);
  for (CWnd* v : {static_cast<CWnd*>(m_diagram.get()), static_cast<CWnd*>(m_sheet.get())})
    if (v->m_hWnd)
      ::MoveWindow(v->m_hWnd, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

int CMeasureWnd::ShownTab() const {
  // The -1 before the tabs exist counts as the diagram for callers, since they compare with 1
  // only.
  return m_tabs.m_hWnd ? m_tabs.GetCurSel() : -1;
}

void CMeasureWnd::SelectTab(int tab) {
  m_tabs.SetCurSel(tab);
  // A tab control sends no TCN_SELCHANGE for a selection made by code, so the views are switched
  // here.
  ShowTabViews();
}

void CMeasureWnd::ShowTabViews() {
  int tab = m_tabs.GetCurSel();
  // With no records both views stay hidden, whichever tab is selected; otherwise just the view of
  // the selected tab is shown.
  bool none = (m_records.m_hWnd && m_records.GetCount() == 0) || m_list.empty();
  m_diagram->ShowWindow(!none && tab == 0 ? SW_SHOWDEFAULT : SW_HIDE);
  m_sheet->ShowWindow(!none && tab == 1 ? SW_SHOW : SW_HIDE);
}

// Gives -1 without data, 0 for a window without a record list, and otherwise the combo box's
// choice, which is also -1 when nothing is chosen.
int CMeasureWnd::SelectedRecord() const {
  if (m_list.empty()) return -1;
  if (!m_records.m_hWnd) return 0;
  return m_records.GetCurSel();
}

void CMeasureWnd::ShowSelectedRecord() {
  int sel = SelectedRecord();
  if (sel < 0) return;
  const uint8_t* rec = measure::GetRecord(m_list.data(), m_list.size(), uint32_t(sel));
  if (!rec) return;
  // This is the room up to the end of the whole list, not the length of this record. The diagram
  // checks the record's sample count against it.
  size_t bytes = m_list.size() - size_t(rec - m_list.data());
  m_diagram->SetRecord(rec, bytes);
  uint8_t part[256];
  std::memcpy(part, rec + measure::kRecordPartRecord, 256);
  m_sheet->SetData(part);
  m_sheet->SetReadOnly(true);
}

bool CMeasureWnd::SetData(const uint8_t* list, size_t size) {
  // A rejected list leaves the data shown so far untouched.
  if (!list || !measure::ListValid(list, size)) return false;
  // A valid list without records is a success that empties the window.
  if (ListCount(list, size) == 0) return ClearData();
  size_t records = 0;
  MeasureRecordsSize(list, size, &records);
  // Copies the head and the measured records only; bytes behind them are dropped, so m_list.size()
  // is the true end of the records.
  m_list.assign(list, list + measure::kListHead + records);
  if (m_records.m_hWnd) m_records.ResetContent();
  std::wstring format = views::ResourceText(IDS_MEAS_LINE_FORMAT);
  std::wstring timeFormat = views::ResourceText(IDS_MEAS_TIME_FORMAT);
  uint32_t count = ListCount(m_list.data(), m_list.size());
  // The test for the combo box is part of the condition, so a stand-alone window skips the whole
  // loop.
  for (uint32_t i = 0; i < count && m_records.m_hWnd; ++i) {
    const uint8_t* rec = measure::GetRecord(m_list.data(), m_list.size(), i);
    uint64_t time;
    // Copied byte by byte because a record need not lie on an eight-byte boundary.
    std::memcpy(&time, rec, 8);
    std::wstring t =
        measure::FormatTime(timeFormat, measure::CivilFromFileTime(views::ToLocalFileTime(time)));
    m_records.AddString(
        measure::RecordLineText(format, t, measure::GetMeasureRecordPart(rec), m_useGroups).c_str());
  }
  if (m_records.m_hWnd) {
    // Preselects the last record: with 5 records this is index 4. Selecting by code sends no
    // CBN_SELENDOK, so ShowSelectedRecord is called explicitly below.
    m_records.SetCurSel(int(count) - 1);
    m_records.EnableWindow(TRUE);
  }
  m_tabs.SetCurSel(0);
  m_tabs.EnableWindow(TRUE);
  ShowTabViews();
  ShowSelectedRecord();
  return true;
}

bool CMeasureWnd::ClearData() {
  // Emptied first, so SelectedRecord and CanPrint already report nothing while the controls are
  // reset. The handle tests let this run before the windows exist.
  m_list.clear();
  if (m_records.m_hWnd) {
    m_records.ResetContent();
    m_records.EnableWindow(FALSE);
  }
  if (m_tabs.m_hWnd) m_tabs.EnableWindow(FALSE);
  if (m_sheet->m_hWnd) m_sheet->ShowWindow(SW_HIDE);
  m_sheet->FreeOriginal(nullptr);
  if (m_diagram->m_hWnd) m_diagram->ShowWindow(SW_HIDE);
  m_diagram->SetRecord(nullptr, 0);
  return true;
}

bool CMeasureWnd::CanPrint() const {
  if (m_list.empty()) return false;
  return ShownTab() == 1 ? m_sheet->CanPrint() : m_diagram->HasRecord();
}

// The three outputs are written only when the result is true.
bool CMeasureWnd::GetSelectedRecordPart(int* bank, int* group, int* part) const {
  int sel = SelectedRecord();
  const uint8_t* rec = sel < 0 ? nullptr : measure::GetRecord(m_list.data(), m_list.size(), uint32_t(sel));
  if (!rec) return false;
  measure::PartPosition p = measure::GetMeasureRecordPart(rec);
  *bank = p.bank;
  *group = p.group;
  *part = p.part;
  return true;
}

// Unlike SelectedRecord this gives -1 for a window without a record list, even if it holds data.
int CMeasureWnd::ChosenRecord() const {
  if (!m_records.m_hWnd || m_records.GetCount() < 1) return -1;
  return m_records.GetCurSel();
}

int CMeasureWnd::HasActiveSelection() const {
  // The answer is 1 or -1 and not 0, so callers must look at the sign; as a plain condition both
  // would count as true.
  return GetActiveSelection() >= 0 ? 1 : -1;
}

int CMeasureWnd::GetActiveSelection() const {
  HWND focus = ::GetFocus();
  // A selection counts as active only while the focus is on this window or on something inside it,
  // at any depth.
  if (!focus || (focus != m_hWnd && !::IsChild(m_hWnd, focus))) return -1;
  if (!m_records.m_hWnd) return m_list.empty() ? -1 : 0;
  if (m_records.GetCount() < 1) return -1;
  return m_records.GetCurSel();
}

bool CMeasureWnd::GetPartName(std::wstring& name) const {
  std::string narrow;
  if (m_list.empty() || !m_sheet->Sheet().GetName(narrow)) return false;
  name.assign(narrow.begin(), narrow.end());
  // Undoes the sign extension of a signed char. The byte 0xE4 is -28 and was widened to 0xFFE4;
  // cut back to eight bits it is 0x00E4.
  for (wchar_t& c : name) c = wchar_t(uint8_t(c));
  return true;
}

bool CMeasureWnd::Print(HDC dc, int fontSize) {
  if (ShownTab() == 1) {
    m_sheet->Paint(dc, fontSize);
    return true;
  }
  return m_diagram->DrawToMetafile(dc, fontSize);
}

HBITMAP CMeasureWnd::RenderBitmap(int fontSize) {
  return ShownTab() == 1 ? m_sheet->RenderToBitmap(fontSize) : m_diagram->RenderBitmap(fontSize);
}

SIZE CMeasureWnd::PrintPage(HDC dc, bool diagram, bool sheet) {
  HFONT body = CreateSizedFontHandle(160, L"Verdana", FALSE),
        title = CreateSizedFontHandle(200, L"Verdana", FALSE);
  HGDIOBJ old = ::SelectObject(dc, title);
  ::SetBkColor(dc, RGB(255, 255, 255));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetTextAlign(dc, TA_LEFT | TA_TOP);
  wchar_t text[512] = {};
  ::GetWindowTextW(m_hWnd, text, 512);
  SIZE ts{};
  ::GetTextExtentPoint32W(dc, text, int(wcslen(text)), &ts);
  ::TextOutW(dc, 0, 0, text, int(wcslen(text)));
  ::SelectObject(dc, body);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  int t = tm.tmHeight;
  // From here h is the height used so far and w the widest piece. Doubling the title's height
  // leaves an empty line below it.
  int w = ts.cx, h = 2 * ts.cy;
  POINT org{};
  if (diagram) {
    std::wstring heading = views::ResourceText(IDS_MEAS_DIAGRAM);
    ::TextOutW(dc, 0, h + t, heading.c_str(), int(heading.size()));
    // Three body lines: a gap, the heading just written, and another gap.
    h += 3 * t;
    ::GetWindowOrgEx(dc, &org);
    ::SetWindowOrgEx(dc, org.x, org.y - h, nullptr);
    // The diagram draws from 0,0, so the origin was moved up by h to place it below the heading:
    // with origin 0 and h 300 its top appears at 300. It also changes the text colour and
    // alignment, which are set again afterwards.
    SIZE d = m_diagram->PrintTo(dc, 120);
    ::SetWindowOrgEx(dc, org.x, org.y, nullptr);
    ::SelectObject(dc, body);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    h += d.cy;
    w = std::max<int>(w, d.cx);
    if (sheet) {
      std::wstring part = views::ResourceText(IDS_MEAS_PART);
      ::TextOutW(dc, 0, h + t, part.c_str(), int(part.size()));
      // Two lines here and one more before the sheet give the same three-line spacing as above the
      // diagram.
      h += 2 * t;
    }
  }
  if (sheet) {
    if (h) h += t;
    ::GetWindowOrgEx(dc, &org);
    ::SetWindowOrgEx(dc, org.x - 10, org.y - h, nullptr);
    SIZE s = m_sheet->Paint(dc, 120);
    ::SetWindowOrgEx(dc, org.x, org.y, nullptr);
    // The sheet is drawn 10 units to the right, so its width counts with that indent.
    w = std::max<int>(w, s.cx + 10);
    h += s.cy;
  }
  ::SelectObject(dc, old);
  ::DeleteObject(body);
  ::DeleteObject(title);
  return {w, h};
}

namespace {
// Carries the arguments through the callback's void pointer. The job lives on PrintWith's stack,
// so it may be used only while that call runs.
struct PageJob {
  CMeasureWnd* window;
  bool diagram, sheet;
};
SIZE StandAlonePage(HDC dc, void* context) {
  auto* job = static_cast<PageJob*>(context);
  return job->window->PrintPage(dc, job->diagram, job->sheet);
}
}  // namespace

void CMeasureWnd::PrintWith(bool diagram, bool sheet) {
  PageJob job{this, diagram, sheet};
  PrintWithCallback(StandAlonePage, &job, this);
  // The window is enabled again whether or not anything was printed.
  EnableWindow(TRUE);
}

bool CMeasureWnd::RestorePosition() {
  if (m_embedded) return false;
  // A remembered placement wins; the size and position below are worked out only when there is
  // none.
  if (RestoreWindowPlacement(this, kSetup, kPlacementKey)) return true;
  // This also refits the diagram to the work area, so the size returned is the one it now has.
  SIZE d = m_diagram->FitToWorkArea();
  SIZE s = m_sheet->SheetSize();
  SIZE content{std::max(d.cx, s.cx) + 10, std::max(d.cy, s.cy) + 10};
  ShowWindow(SW_HIDE);
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  ::MoveWindow(m_tabs.m_hWnd, 0, 0, c.right, c.bottom, FALSE);
  RECT win{}, area{};
  ::GetWindowRect(m_tabs.m_hWnd, &win);
  area = {0, 0, win.right - win.left, win.bottom - win.top};
  m_tabs.AdjustRect(FALSE, &area);
  // Adds what the tab control takes around its views: a control 400 wide with 392 inside adds 8.
  content.cx += (win.right - win.left) - (area.right - area.left);
  content.cy += (win.bottom - win.top) - (area.bottom - area.top);
  RECT frame{0, 0, content.cx, content.cy};
  ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE)), FALSE,
                       DWORD(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)));
  int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  RECT mainRect{};
  CWnd* main = AfxGetMainWnd();
  // Centres over the main window, or in the work area when there is no main window or it is this
  // one.
  if (main && main->m_hWnd && main->m_hWnd != m_hWnd)
    ::GetWindowRect(main->m_hWnd, &mainRect);
  else
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &mainRect, 0);
  // With a main window from 100 to 1100 and a frame 600 wide, x is 100 + (1000 - 600) / 2 = 300.
  int x = mainRect.left + ((mainRect.right - mainRect.left) - fw) / 2;
  int y = mainRect.top + ((mainRect.bottom - mainRect.top) - fh) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, fw, fh, SWP_NOZORDER);
  ShowWindow(SW_SHOW);
  return true;
}

void CMeasureWnd::CutSamples(uint32_t first, uint32_t end) {
  if (!m_records.m_hWnd || m_records.GetCount() < 1) return;
  int sel = m_records.GetCurSel();
  // 0xFFFFFFFF is what a sample index of -1 becomes as uint32_t, so there is nothing to cut at.
  if (sel < 0 || first == 0xFFFFFFFF) return;
  // The cut works on m_list itself; when it reports a change, both views are loaded again from it.
  if (measure::CutSamples(m_list, uint32_t(sel), first, end)) ShowSelectedRecord();
}

void CMeasureWnd::OnKey(UINT key) {
  bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_TAB: {
      HWND focus = ::GetFocus();
      HWND next = ::GetNextDlgTabItem(m_hWnd, focus, shift);
      if (next) ::SetFocus(next);
      break;
    }
    case VK_ESCAPE:
      // Posted, so this key handler has returned before the window is destroyed.
      if (!m_embedded) PostMessageW(WM_CLOSE);
      break;
    case VK_DELETE:
      // The embedded pane passes Del to the main window as a command; a stand-alone window ignores
      // it.
      if (m_embedded)
        if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, 34029, 0);
      break;
    case 'E':
      if (ctrl && !m_embedded) PostMessageW(WM_COMMAND, kExport, 0);
      break;
    case VK_ADD:
    case VK_SUBTRACT:
      if (ctrl) lists::ChangeFontSize(key == VK_ADD ? 10 : -10);
      break;
    default:
      break;
  }
}

LRESULT CMeasureWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == g_settingsMessage) {
    // Units, languages and font sizes reach top-level windows only; the
    // main window tells its own children, this one tells its diagram and
    // sheet.
    if (!m_embedded) SendMessageToDescendants(msg, wParam, lParam, TRUE);
    return 1;
  }
  switch (msg) {
    case WM_CREATE: {
      LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
      // The children are made after the base class has handled the message, and -1 from either
      // step cancels the window.
      return r == -1 ? -1 : OnCreate();
    }
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DESTROY:
      // The window still has its handle and its position here, which the placement is read from.
      SaveWindowPlacement(this, kSetup, kPlacementKey);
      break;
    case WM_KEYDOWN:
      OnKey(UINT(wParam));
      return 0;
    case WM_SETFOCUS: {
      // The window keeps no focus of its own but passes it to its first tab stop, or to the last
      // one while Shift is down.
      HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, ::GetKeyState(VK_SHIFT) < 0);
      if (first) ::SetFocus(first);
      return 0;
    }
    case WM_MOVING:
      if (!m_embedded) SnapWindowMoving(m_hWnd, reinterpret_cast<RECT*>(lParam), 7);
      return TRUE;
    case WM_SIZING:
      if (!m_embedded) SnapWindowSizing(m_hWnd, int(wParam), reinterpret_cast<RECT*>(lParam), 7);
      return TRUE;
    case WM_MOUSEWHEEL:
      // The wheel distance and the coordinates are signed: a monitor left of the primary one gives
      // a negative x.
      ForwardMouseWheel(m_hWnd, LOWORD(wParam), short(HIWORD(wParam)),
                        POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
      return 0;
    case CMessView::WM_CUT_SAMPLES:
      CutSamples(uint32_t(wParam), uint32_t(lParam));
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr->idFrom == kTabsId && hdr->code == TCN_SELCHANGE) {
        ShowTabViews();
        return 0;
      }
      if (hdr->idFrom == kTabsId && hdr->code == TCN_KEYDOWN) {
        // Keys typed on the tab headings reach this window only as a notification. Posting them as
        // WM_KEYDOWN sends them through OnKey like the others.
        PostMessageW(WM_KEYDOWN, reinterpret_cast<NMTCKEYDOWN*>(lParam)->wVKey, 0);
        return 0;
      }
      break;
    }
    case WM_COMMAND: {
      UINT id = LOWORD(wParam), code = HIWORD(wParam);
      // This arrives when the user accepts a choice; closing the list without one loads nothing.
      if (id == kRecordListId && code == CBN_SELENDOK) {
        ShowSelectedRecord();
        return 0;
      }
      break;  // menu commands go through OnCmdMsg
    }
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CMeasureWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (OnWindowCommand(id, code, extra, handlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  // A hidden view gets no commands, so an id both views know goes to the one on the shown tab.
  if (m_diagram->m_hWnd && m_diagram->IsWindowVisible() && m_diagram->OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  return m_sheet->m_hWnd && m_sheet->IsWindowVisible() && m_sheet->OnCmdMsg(id, code, extra, handlerInfo);
}

bool CMeasureWnd::OnWindowCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  const bool always = id == kFontLarger || id == kFontSmaller || id == kHelp;
  const bool standAlone = id == kExport || id == kPrintPart || id == kPrintValues || id == kPrintBoth ||
                          id == kClose || id == kMetric || id == kEnglish;
  // The embedded window leaves its form's commands to the workspace around it.
  if (!always && !(standAlone && !m_embedded)) return false;
  const bool update = code == (int)CN_UPDATE_COMMAND_UI;
  // Handles two kinds of call, asking for a menu item's state and carrying out the command; other
  // codes are left to the next handler.
  if (!update && code != (int)CN_COMMAND) return false;
  if (!update && handlerInfo) return true;  // asked only whether it is handled
  CWinApp* app = AfxGetApp();
  if (update) {
    auto* ui = static_cast<CCmdUI*>(extra);
    if (!ui) return true;
    ui->Enable(TRUE);
    if (id == kMetric || id == kEnglish) {
      // The application keeps the setting; the check follows it.
      if (!app || !app->OnCmdMsg(id, code, extra, nullptr))
        ui->SetCheck((id == kMetric) == views::MetricUnits());
    }
    return true;
  }
  switch (id) {
    case kExport:
      if (ShownTab() == 1)
        m_sheet->SaveToFile();
      else
        m_diagram->Export();
      break;
    case kPrintPart:
    case kPrintValues:
    case kPrintBoth:
      // The diagram is left out only for kPrintPart and the sheet only for kPrintValues, so
      // kPrintBoth gets both.
      PrintWith(id != kPrintPart, id != kPrintValues);
      break;
    case kClose:
      PostMessageW(WM_CLOSE);
      break;
    case kMetric:
    case kEnglish:
      if (app) app->OnCmdMsg(id, code, nullptr, nullptr);
      break;
    case kFontLarger:
    case kFontSmaller:
      lists::ChangeFontSize(id == kFontLarger ? 10 : -10);
      break;
    case kHelp:
      lists::OpenHelpTopic(L"3.9");
      break;
    default:
      break;
  }
  return true;
}
