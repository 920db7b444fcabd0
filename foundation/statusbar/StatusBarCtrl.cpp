/*
 * Wraps the common status control and keeps its own copy of each pane's id, style, width, text and
 * tip in m_panes. The setters change that copy first and then, if the window exists, pass the
 * change on to the control, so panes can be set up before or after Create. UpdateParts turns the
 * stored widths into part edges and sends the texts and tips again; it runs after creation and
 * whenever the bar's size or a pane's width changes. Pane indexes out of range are ignored or give
 * empty results.
 */
#include "foundation/statusbar/StatusBarCtrl.h"

#include <algorithm>

#include "foundation/texts/Texts.h"

BEGIN_MESSAGE_MAP(CStatusBar, CWnd)
  ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  // The static's initialiser runs once, at the first Create; its result is not checked, so a
  // failure shows only when CreateEx fails.
  static bool registered = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
    return ::InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)registered;
  const BOOL ok = CreateEx(0, STATUSCLASSNAMEW, L"", style | WS_CHILD, CRect(0, 0, 0, 0), parent, id);
  // Panes set before the window existed were only stored; this sends them to the control.
  if (ok && !m_panes.empty()) UpdateParts();
  return ok;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  m_panes.clear();
  for (int i = 0; i < count; ++i) {
    Pane p;
    // Null ids still give count panes, all separators without text.
    p.id = ids ? ids[i] : ID_SEPARATOR;
    if (p.id != ID_SEPARATOR) p.text = LoadResString(p.id);
    m_panes.push_back(p);
  }
  // Widths of the text panes from their texts in the bar's font.
  for (size_t i = 0; i < m_panes.size(); ++i) {
    Pane& p = m_panes[i];
    // Only a separator in first place stretches. Its width stays 0, because UpdateParts gives it
    // what the other panes leave.
    if (i == 0 && p.id == ID_SEPARATOR) {
      p.style |= SBPS_STRETCH;
      continue;
    }
    // A text of 25 pixels, or none at all, still gets a pane of 40.
    p.width = std::max<int>(TextWidth(p.text), 40);
  }
  if (m_hWnd) UpdateParts();
  return TRUE;
}

// Without a window this measures on the screen's DC in the default GUI font. Create does not
// measure again, so such a width stays until a longer text arrives.
int CStatusBar::TextWidth(const CString& text) const {
  HDC dc = ::GetDC(m_hWnd);
  HFONT font = m_hWnd ? (HFONT)::SendMessageW(m_hWnd, WM_GETFONT, 0, 0) : nullptr;
  HGDIOBJ old = ::SelectObject(dc, font ? (HGDIOBJ)font : ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE s{};
  ::GetTextExtentPoint32W(dc, text, text.GetLength(), &s);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return s.cx;
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  // Cleared before the range check, so that a bad index gives zeros and not the caller's old
  // values.
  id = style = 0;
  width = 0;
  if (index < 0 || index >= GetCount()) return;
  id = m_panes[index].id;
  style = m_panes[index].style;
  width = m_panes[index].width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= GetCount()) return;
  m_panes[index].id = id;
  m_panes[index].style = style;
  m_panes[index].width = width;
  if (m_hWnd) UpdateParts();
}

BOOL CStatusBar::SetPaneText(int index, LPCWSTR text, BOOL update) {
  if (index < 0 || index >= GetCount()) return FALSE;
  Pane& pane = m_panes[index];
  pane.text = text ? text : L"";
  // Before creation the text is only stored and the pane does not grow.
  if (!m_hWnd) return TRUE;
  // A pane of its own width grows to a text that needs more room, so that
  // the text is read whole; it keeps the width for the texts that follow.
  if (!(pane.style & SBPS_STRETCH)) {
    const int need = TextWidth(pane.text);
    if (need > pane.width) {
      pane.width = need;
      UpdateParts();
    }
  }
  // The message takes the index in the low byte and the drawing type in the bits above. The mask
  // keeps out SBPS_STRETCH, which only this class understands.
  const UINT drawType = m_panes[index].style & (SBT_NOBORDERS | SBT_POPOUT);
  ::SendMessageW(m_hWnd, SB_SETTEXTW, (WPARAM)(index | drawType), (LPARAM)(LPCWSTR)m_panes[index].text);
  // Repaints at once, so the text shows even if the thread does not return to its message loop
  // soon.
  if (update) {
    RECT r;
    GetItemRect(index, &r);
    ::InvalidateRect(m_hWnd, &r, TRUE);
    ::UpdateWindow(m_hWnd);
  }
  return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= GetCount()) return CString();
  return m_panes[index].text;
}

void CStatusBar::SetTipText(int index, LPCWSTR text) {
  if (index < 0 || index >= GetCount()) return;
  m_panes[index].tip = text ? text : L"";
  if (m_hWnd) ::SendMessageW(m_hWnd, SB_SETTIPTEXTW, index, (LPARAM)(LPCWSTR)m_panes[index].tip);
}

CString CStatusBar::GetTipText(int index) const {
  if (index < 0 || index >= GetCount()) return CString();
  return m_panes[index].tip;
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const {
  ::SetRectEmpty(rect);
  if (m_hWnd) ::SendMessageW(m_hWnd, SB_GETRECT, index, (LPARAM)rect);
}

int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[i].id == id) return i;
  return -1;
}

int CStatusBar::GetBarHeight() const {
  RECT r{};
  if (m_hWnd) ::GetWindowRect(m_hWnd, &r);
  return r.bottom - r.top;
}

void CStatusBar::Reposition() {
  if (!m_hWnd) return;
  // The control places itself along the bottom of its parent.
  ::SendMessageW(m_hWnd, WM_SIZE, 0, 0);
}

void CStatusBar::UpdateParts() {
  if (!m_hWnd || m_panes.empty()) return;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int borders = 2 * ::GetSystemMetrics(SM_CXEDGE) + 8;
  // A pane of its own width takes at most two thirds of the bar, so that
  // the stretching pane keeps room for its texts.
  const int widest = std::max(0, int(client.right) * 2 / 3 - borders);
  // The limit applies only here; p.width keeps the full need, so a wider bar later shows more.
  // With a bar of 900 and borders of 12, widest is 588 and a pane takes at most 600.
  auto own = [&](const Pane& p) { return std::min(p.width, widest) + borders; };
  int fixed = 0;
  for (const Pane& p : m_panes)
    if (!(p.style & SBPS_STRETCH)) fixed += own(p);
  const bool grip = (GetStyle() & SBARS_SIZEGRIP) != 0;
  const int gripWidth = grip ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
  // Zero when the other panes already fill the bar.
  const int stretch = std::max(0, (int)(client.right - fixed - gripWidth));
  std::vector<int> edges;
  int x = 0;
  for (const Pane& p : m_panes) {
    x += (p.style & SBPS_STRETCH) ? stretch : own(p);
    edges.push_back(x);
  }
  if (!edges.empty()) edges.back() = -1;  // the last pane reaches the grip
  ::SendMessageW(m_hWnd, SB_SETPARTS, edges.size(), (LPARAM)edges.data());
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const UINT drawType = m_panes[i].style & (SBT_NOBORDERS | SBT_POPOUT);
    ::SendMessageW(m_hWnd, SB_SETTEXTW, (WPARAM)(i | drawType), (LPARAM)(LPCWSTR)m_panes[i].text);
    if (!m_panes[i].tip.IsEmpty()) ::SendMessageW(m_hWnd, SB_SETTIPTEXTW, i, (LPARAM)(LPCWSTR)m_panes[i].tip);
  }
}

void CStatusBar::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  UpdateParts();
}
