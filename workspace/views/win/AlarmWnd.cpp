/*
 * Shows alarm lines in a report list that fills this child window, and exports them. CreateView
 * must run first, as it makes the list, font and columns; Fill then appends rows and widens the
 * columns to suit. The exports read the cells back from the list control, so they hold the rows it
 * currently shows. Widths are measured in the list's font, so a settings change renews the font
 * before the columns.
 */
#include "workspace/views/win/AlarmWnd.h"

#include <algorithm>

#include "classlib/core/ClThread.h"
#include "foundation/imaging/DrawHelpers.h"
#include "foundation/lists/ListHost.h"
#include "resources/ids/lists.h"
#include "resources/ids/measure.h"
#include "workspace/views/measure/AlarmLines.h"
#include "workspace/views/measure/MeasureTables.h"
#include "workspace/views/PaneTab.h"
#include "workspace/views/win/ViewTexts.h"

namespace {
// Windows assigns the number at run time, the same for each program that registers this text, so
// the message map needs the registered form of the entry.
UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
constexpr UINT kDeleteCommand = 34029;
}  // namespace

BEGIN_MESSAGE_MAP(CAlarmWnd, CWnd)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_KEYDOWN()
ON_COMMAND(ID_LIST_HELP, OnHelp)
ON_REGISTERED_MESSAGE(g_settingsMessage, OnSettingsChange)
END_MESSAGE_MAP()

CAlarmWnd::~CAlarmWnd() {
  if (m_font) ::DeleteObject(m_font);
}

BOOL CAlarmWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= WS_CLIPCHILDREN | WS_TABSTOP;
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CAlarmWnd::CreateView(CWnd* parent, UINT id) {
  // The window starts with no size; the list gets its size through OnSize, which may also run
  // before the list exists and checks for that.
  RECT r{};
  if (!CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, r, parent, id)) return FALSE;
  if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS, r, this,
                     kListId))
    return FALSE;
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  // The font has to be set before SizeColumns, because TextWidth lets the list measure in its
  // current font.
  SetListFont();
  m_headings = measure::AlarmHeadings(m_useGroups, views::ResourceTexts());
  for (size_t c = 0; c < m_headings.size(); ++c) m_list.InsertColumn(int(c), m_headings[c].c_str());
  SizeColumns();
  return TRUE;
}

void CAlarmWnd::SetListFont() {
  HFONT font = CreateSizedFontHandle(views::AppFontSize(), L"Verdana", FALSE);
  // The control uses the handle without owning it, so it gets the new font before the old one is
  // deleted.
  m_list.SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  if (m_font) ::DeleteObject(m_font);
  m_font = font;
}

int CAlarmWnd::TextWidth(const std::wstring& text) const {
  return int(m_list.SendMessage(LVM_GETSTRINGWIDTHW, 0, LPARAM(text.c_str())));
}

void CAlarmWnd::SizeColumns() {
  // Every column as wide as its heading and its widest cell: some list
  // controls size a column to its heading or its first cells alone.
  m_lastColumnNeed = 0;
  for (size_t c = 0; c < m_headings.size(); ++c) {
    m_list.SetColumnWidth(int(c), LVSCW_AUTOSIZE_USEHEADER);
    int need = TextWidth(m_headings[c]) + kHeadingMargin;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
      need = std::max(need, TextWidth(m_list.GetItemText(row, int(c))) + kCellMargin);
    // The last column's need is only remembered here; FillLastColumn sets its width once the other
    // columns are final.
    if (c + 1 == m_headings.size())
      m_lastColumnNeed = need;
    else if (m_list.GetColumnWidth(int(c)) < need)
      m_list.SetColumnWidth(int(c), need);
  }
  FillLastColumn();
}

void CAlarmWnd::FillLastColumn() {
  // The message column takes the room the others leave.
  if (m_headings.empty() || !m_list.m_hWnd) return;
  const int last = int(m_headings.size()) - 1;
  RECT client{};
  ::GetClientRect(m_list.m_hWnd, &client);
  int others = 0;
  for (int c = 0; c < last; ++c) others += m_list.GetColumnWidth(c);
  // With a client width of 500 and others at 320, a need of 150 gives 180, while a need of 250
  // stays 250 and the list scrolls sideways.
  const int width = std::max(m_lastColumnNeed, int(client.right) - others);
  if (m_list.GetColumnWidth(last) != width) m_list.SetColumnWidth(last, width);
}

void CAlarmWnd::Clear() {
  m_list.DeleteAllItems();
}

void CAlarmWnd::Fill(const uint8_t* block, size_t size) {
  auto lines =
      measure::AlarmLinesOf(block, size, m_useGroups, views::ResourceTexts(), views::ToLocalFileTime);
  int first = m_list.GetItemCount();
  for (const auto& cells : lines) {
    int row = m_list.InsertItem(m_list.GetItemCount(), cells[0].c_str());
    for (size_t c = 1; c < cells.size(); ++c) m_list.SetItemText(row, int(c), cells[c].c_str());
  }
  // Row 0 is selected when the list was empty before; rows appended later leave the user's
  // selection alone.
  if (!lines.empty() && first == 0)
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SizeColumns();
}

int CAlarmWnd::GetSelectedCount() const {
  // -1 means the list does not have the focus, as opposed to 0 for no selected line.
  if (::GetFocus() != m_list.m_hWnd) return -1;
  return m_list.GetSelectedCount();
}

DWORD CAlarmWnd::GetSelection(uint32_t* buffer) const {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  // buffer[0] carries the capacity in and the selected count out, and row indices follow from
  // buffer[1], so the caller provides capacity + 1 entries. With capacity 4 and 6 lines selected
  // it returns ERROR_MORE_DATA with buffer[0] at 6 and no indices written.
  uint32_t capacity = buffer[0];
  uint32_t count = uint32_t(m_list.GetSelectedCount());
  buffer[0] = count;
  if (count > capacity) return ERROR_MORE_DATA;
  uint32_t k = 0;
  for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0 && k < count;
       i = m_list.GetNextItem(i, LVNI_SELECTED))
    buffer[1 + k++] = uint32_t(i);
  return ERROR_SUCCESS;
}

std::vector<std::vector<std::wstring>> CAlarmWnd::Lines() const {
  std::vector<std::vector<std::wstring>> lines;
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    std::vector<std::wstring> cells;
    for (size_t c = 0; c < m_headings.size(); ++c) cells.push_back(m_list.GetItemText(i, int(c)));
    lines.push_back(cells);
  }
  return lines;
}

std::wstring CAlarmWnd::Csv(const std::wstring& prefix) const {
  return measure::AlarmCsv(m_headings, Lines(), prefix);
}
std::wstring CAlarmWnd::Text(const std::wstring& prefix) const {
  return measure::AlarmText(m_headings, Lines(), prefix);
}
std::wstring CAlarmWnd::Html() const {
  return measure::AlarmHtml(views::ResourceText(IDS_ALARM_TITLE), m_headings, Lines());
}

void CAlarmWnd::OnSize(UINT, int cx, int cy) {
  if (!m_list.m_hWnd) return;
  ::MoveWindow(m_list.m_hWnd, 0, 0, cx, cy, TRUE);
  FillLastColumn();
}

void CAlarmWnd::OnSetFocus(CWnd* old) {
  // An empty list offers nothing to select, so the focus goes back to the window it came from.
  if (m_list.GetItemCount() > 0)
    ::SetFocus(m_list.m_hWnd);
  else if (old && old->m_hWnd)
    ::SetFocus(old->m_hWnd);
}

void CAlarmWnd::OnKeyDown(UINT key, UINT, UINT) {
  // Handles Tab while this window itself has the focus; OnNotify does the same for the list.
  if (key == VK_TAB) {
    views::TabFromPane(m_hWnd, ::GetKeyState(VK_SHIFT) < 0);
    return;
  }
  if (key == VK_DELETE) {
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, kDeleteCommand, 0);
    return;
  }
  Default();
}

BOOL CAlarmWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Tab in the list (which has the focus while it has lines) leaves the view.
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // The order of the tests matters: lParam may be read as NMLVKEYDOWN only once the code is known
  // to be LVN_KEYDOWN.
  if (hdr && hdr->hwndFrom == m_list.m_hWnd && hdr->code == LVN_KEYDOWN &&
      reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_TAB) {
    views::TabFromPane(m_hWnd, ::GetKeyState(VK_SHIFT) < 0);
    if (result) *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

LRESULT CAlarmWnd::OnSettingsChange(WPARAM, LPARAM) {
  SetListFont();
  SizeColumns();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return 0;
}

void CAlarmWnd::OnHelp() {
  lists::OpenHelpTopic(L"3.10");
}
