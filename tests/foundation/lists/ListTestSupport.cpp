/*
 * Gives the list tests a host window and a source of generated lines. The frame records commands
 * and keys and, when resized, fits its child above the bar. The list builds its texts on demand
 * and counts the requests, so tests can tell how much was fetched.
 */
#include "tests/foundation/lists/ListTestSupport.h"

namespace liststest {

BEGIN_MESSAGE_MAP(TestFrame, CWnd)
  ON_WM_SIZE()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

BOOL TestFrame::CreateFrame(int width, int height, DWORD style) {
  return CreateEx(0, nullptr, L"List test", style, 40, 40, width, height, nullptr, nullptr);
}

BOOL TestFrame::OnCmdMsg(UINT id, int code, void* pExtra, AFX_CMDHANDLERINFO* info) {
  // A non-null info marks a query for a handler, which is not recorded.
  if (code == CN_COMMAND && !info) commands.push_back(id);
  // A frame that offers commands to its view first, as frames do: the view
  // forwards what it does not handle back here.
  if (routeToChild && child && child->OnCmdMsg(id, code, pExtra, info)) return TRUE;
  return CWnd::OnCmdMsg(id, code, pExtra, info);
}

void TestFrame::OnSize(UINT, int cx, int cy) {
  int barHeight = 0;
  if (bar && bar->m_hWnd) {
    ::SendMessageW(bar->m_hWnd, WM_SIZE, 0, 0);
    RECT r;
    ::GetWindowRect(bar->m_hWnd, &r);
    barHeight = r.bottom - r.top;
  }
  if (child && child->m_hWnd) ::MoveWindow(child->m_hWnd, 0, 0, cx, cy - barHeight, TRUE);
}

void TestFrame::OnKeyDown(UINT key, UINT, UINT) { keys.push_back(key); }

std::wstring CountingList::LineAt(int i) const {
  if (i >= 0 && (size_t)i < special.size()) return special[(size_t)i];
  return L"Line " + std::to_wstring(i) + L"\tname " + std::to_wstring(i % 97) + L"\t" +
         std::to_wstring(i * 7);
}

BOOL CountingList::GetLines(int first, int count, CStringArray* lines) {
  ++calls;
  // A range reaching past the end is refused whole: calls has gone up, but nothing is added or
  // counted as fetched.
  if (first < 0 || first + count > m_lines.load()) return FALSE;
  for (int i = first; i < first + count; ++i) {
    lines->Add(LineAt(i).c_str());
    ++fetched;
  }
  return TRUE;
}

int PageLines(CListWnd& list) {
  RECT r;
  ::GetClientRect(list.m_hWnd, &r);
  const int page = r.bottom - r.top - list.HeaderHeight();
  // Rounds up for a partly visible line: 100 pixels at 15 a line give 7, plus 2 is 9.
  return (page + list.LineHeight() - 1) / list.LineHeight() + 2;
}

}  // namespace liststest
