/*
 * Implements a scrollable window for tab-separated text lines that a derived class supplies
 * through GetLineCount, GetLines and GetHeaderText. UpdateScrollBars works out the layout and the
 * scroll positions, then calls FillCache, which keeps the visible lines that OnPaint draws.
 * Painting also measures the columns; a column that grew leads back to UpdateScrollBars and
 * another paint. Positions are pixels, not lines, so the row height from CreateFonts underlies
 * scrolling, drawing and hit testing alike. Exports and the clipboard read all lines through the
 * same virtual methods, past the cache.
 */
#include "foundation/lists/ListWnd.h"

#include <uxtheme.h>

#include <algorithm>
#include <vector>

#include "foundation/listexport/ListExport.h"
#include "foundation/listexport/Utf16File.h"
#include "foundation/lists/LineText.h"
#include "foundation/lists/ListHost.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/DrawHelpers.h"
#include "resources/ids/lists.h"

namespace {

std::wstring Wide(const CString& s) { return std::wstring(static_cast<LPCWSTR>(s), s.GetLength()); }

// Progress of an export in the status bar's info pane; only a changed text
// is sent, so a long list does not send one message per line.
struct ExportProgress {
  std::wstring last;
  void operator()(const std::wstring& text) {
    // A repeated empty text still goes through: last starts out empty, so a first call that clears
    // the pane would otherwise be dropped.
    if (text == last && !text.empty()) return;
    last = text;
    if (text.empty())
      SetStatusBarInfo(0, L"");
    else
      SetStatusBarInfo(0, L"%s", text.c_str());
  }
};

bool CtrlDown() { return (::GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool ShiftDown() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// The string identifies the message: code that registers the same text gets the same number, so a
// change here cuts off senders that use the old text.
UINT g_refreshMessage = ::RegisterWindowMessageW(L"RefreshZ4ToolListWnd");
UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");

}  // namespace

// ------------------------------------------------------------------ CLWStrArr

IMPLEMENT_DYNAMIC(CLWStrArr, CStringArray)
IMPLEMENT_DYNAMIC(CListWnd, CWnd)

CString CLWStrArr::GetText(INT_PTR index) const {
  if (index < 0 || index >= GetSize()) return CString();
  CString text = GetAt(index);
  const int n = text.GetLength();
  // A last character below 32 comes back as a space. Only the copy is changed; the array keeps its
  // text.
  if (n && text[n - 1] < 32) text.SetAt(n - 1, L' ');
  return text;
}

// ------------------------------------------------------------------ CListWnd

BEGIN_MESSAGE_MAP(CListWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_MOUSEWHEEL()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_CONTEXTMENU()
  ON_WM_KEYDOWN()
  ON_REGISTERED_MESSAGE(g_refreshMessage, OnRefreshMessage)
  ON_REGISTERED_MESSAGE(g_settingsMessage, OnSettingsChange)
  ON_COMMAND(ID_LIST_COPY, OnEditCopy)
  ON_COMMAND(ID_LIST_CUT, OnEditCut)
  ON_COMMAND(ID_LIST_DELETE, OnEditDelete)
  ON_UPDATE_COMMAND_UI(ID_LIST_COPY, OnUpdateCopyCut)
  ON_UPDATE_COMMAND_UI(ID_LIST_CUT, OnUpdateCopyCut)
  ON_UPDATE_COMMAND_UI(ID_LIST_DELETE, OnUpdateDelete)
END_MESSAGE_MAP()

UINT CListWnd::RefreshMessage() { return g_refreshMessage; }

CListWnd::CListWnd() = default;

CListWnd::~CListWnd() {
  // A layout pass still running further up this thread's stack (the window
  // destroyed from inside it) gets a bounded chance to end.
  for (int round = 0; m_layoutPass != 0 && round < 100; ++round)
    if (wndlib::PumpLongOperation() <= 1) break;  // the quit message, or nothing waiting
}

BOOL CListWnd::CreateList(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, nullptr, L"", style | WS_CHILD, rect, parent, id);
}

BOOL CListWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= WS_CLIPCHILDREN | WS_TABSTOP;
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

int CListWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  ::SetWindowTheme(m_hWnd, L"Explorer", nullptr);
  m_hand = ::LoadCursorW(nullptr, IDC_HAND);
  // With neither the system hand nor the program's own cursor, m_hand stays null and OnSetCursor
  // leaves the cursor to default handling.
  if (!m_hand) m_hand = ::LoadCursorW(wndlib::ResourceHandle(), MAKEINTRESOURCEW(IDC_LIST_HAND));
  // Fonts come first, because FillCache turns pixels into line numbers with the row height
  // measured there.
  CreateFonts();
  FillCache(TRUE);
  return 0;
}

void CListWnd::OnDestroy() {
  // The hand cursor is a shared one: it is not destroyed.
  m_hand = nullptr;
  CWnd::OnDestroy();
}

// Takes the row height from the bold font and uses it for normal lines too, so that all lines lie
// on one grid.
void CListWnd::CreateFonts() {
  const LPCWSTR face = m_proportional ? L"Verdana" : L"Lucida Sans Typewriter";
  CreateSizedFont(m_font, lists::FontSize(), face, FALSE);
  CreateSizedFont(m_boldFont, lists::FontSize(), face, TRUE);
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, (HFONT)m_boldFont);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // OnPaint and LineAt divide by this height, so it must not be 0.
  m_lineHeight = std::max<int>(1, tm.tmHeight);
  // Widths measured with the old fonts no longer hold; zeroes make DrawColumns measure the columns
  // again.
  std::fill(std::begin(m_columnWidths), std::end(m_columnWidths), 0);
}

// ------------------------------------------------------------ virtual defaults

int CListWnd::GetHeaderColumns(CStringArray& columns) {
  columns.RemoveAll();
  CString header = GetHeaderText();
  // SplitColumns would turn an empty header into one empty column, so that case ends here.
  if (header.IsEmpty()) return 0;
  SplitColumns(header, columns);
  return (int)columns.GetSize();
}

CString CListWnd::GetHeaderText() { return CString(); }

// Suits lists that gain or lose lines: cached lines are read again only if the count fell, so a
// list that changes a line in place needs the cache dropped, as FillCache(TRUE) does. The
// FillCache call here matters when UpdateScrollBars returns early, without a window or inside a
// running pass.
void CListWnd::Refresh() {
  ++m_refreshes;
  UpdateScrollBars();
  FillCache(FALSE);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Forgets the widths and the cache, not the lines, which the derived class supplies. Cut and
// Delete can end here, so a list that should become empty has to clear its lines in its own Reset.
BOOL CListWnd::Reset() {
  std::fill(std::begin(m_columnWidths), std::end(m_columnWidths), 0);
  m_columnCount = 0;
  if (m_hWnd && ::IsWindow(m_hWnd)) UpdateScrollBars();
  FillCache(TRUE);
  return TRUE;
}

int CListWnd::GetLineCount() { return 0; }

int CListWnd::GetTotalHeight() {
  const int lines = GetLineCount();
  if (lines <= 0) return 0;
  // One spare row follows the last line, as in the scroll range: 10 lines of 16 pixels take 11 *
  // 16 = 176, and a header adds 18 for 194.
  int total = (lines + 1) * m_lineHeight;
  if (!m_header.IsEmpty() || !GetHeaderText().IsEmpty()) total += m_lineHeight + 2;
  return total;
}

// The widths are 0 until OnPaint has measured some text, so the horizontal bar can appear only
// after a first paint.
int CListWnd::GetTotalWidth() {
  int total = 0;
  for (int w : m_columnWidths) total += w;
  return total;
}

// An override appends the requested lines and returns TRUE. FillCache may pass the same array
// twice, for the lines before and after those it keeps, so an override must not clear it, and must
// not return TRUE with fewer lines than asked, or the rows after them shift.
BOOL CListWnd::GetLines(int, int, CStringArray*) { return FALSE; }

BOOL CListWnd::OnLineClick(int) {
  ::MessageBeep(0);
  return TRUE;
}

// Empty columns are kept: two tabs in a row give an empty column between them, and a line without
// a tab gives one column.
void CListWnd::SplitColumns(const CString& line, CStringArray& columns) {
  int start = 0;
  for (;;) {
    int tab = line.Find(L'\t', start);
    if (tab < 0) {
      columns.Add(line.Mid(start));
      return;
    }
    columns.Add(line.Mid(start, tab - start));
    start = tab + 1;
  }
}

// ------------------------------------------------------------------ refresh

void CListWnd::PostRefresh() {
  // A flag instead of a look into the queue: PeekMessage sees only the
  // calling thread's queue, and callers are other threads.
  if (!m_hWnd || m_refreshPending.exchange(true)) return;
  // After a failed post no message will come to clear the flag, and each later PostRefresh would
  // return at the test above.
  if (!::PostMessageW(m_hWnd, RefreshMessage(), 0, 0)) m_refreshPending = false;
}

LRESULT CListWnd::OnRefreshMessage(WPARAM, LPARAM) {
  // Cleared before Refresh, so that a line added while Refresh runs can post a new message and is
  // not missed.
  m_refreshPending = false;
  Refresh();
  return 1;
}

LRESULT CListWnd::OnSettingsChange(WPARAM, LPARAM) {
  // The new row height must be known before the scroll range and the visible lines are worked out.
  // The cached texts do not depend on the font, so they are kept.
  CreateFonts();
  UpdateScrollBars();
  FillCache(FALSE);
  Invalidate();
  return 1;
}

// ------------------------------------------------------------- scroll bars

void CListWnd::UpdateScrollBars() {
  if (!m_hWnd) return;
  // Setting a scroll bar below can show or hide it, which resizes the client area and brings
  // OnSize back in here. Such a nested call only raises the counter, and the running loop then
  // makes another pass.
  if (++m_layoutPass > 1) return;  // folded into the running pass
  for (int pass = 0;; ++pass) {
    m_header = GetHeaderText();
    CRect client;
    GetClientRect(&client);
    client.top += HeaderHeight();
    const DWORD style = GetStyle();
    const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    // Measured as if no bar were shown, so that the decision below does not depend on the bars
    // left by the pass before.
    int width = client.Width() + ((style & WS_VSCROLL) ? barWidth : 0);
    int height = client.Height() + ((style & WS_HSCROLL) ? barHeight : 0);
    const int totalWidth = GetTotalWidth();
    const int lines = GetLineCount();
    bool needH = totalWidth > width;
    if (needH) height -= barHeight;
    bool needV = lines * m_lineHeight > height;
    // A vertical bar takes width, which can make the horizontal one necessary, and that one takes
    // height in turn. With 20 lines of 16 pixels in an area of 510 by 300 and bars of 17, 320 >
    // 300 asks for the vertical bar; the width falls to 493, so columns of 500 need the horizontal
    // bar too, and a height of 283 remains.
    if (needV) {
      width -= barWidth;
      if (!needH && totalWidth > width) {
        needH = true;
        height -= barHeight;
        needV = lines * m_lineHeight > height;
      }
    }
    width = std::max(0, width);
    height = std::max(0, height);

    // A range and page left at zero make Windows remove the bar.
    SCROLLINFO h{sizeof(h), SIF_RANGE | SIF_PAGE};
    if (needH) {
      h.nMax = std::max(0, totalWidth - 6);
      h.nPage = (UINT)width;
    }
    ::SetScrollInfo(m_hWnd, SB_HORZ, &h, TRUE);

    SCROLLINFO v{sizeof(v), SIF_RANGE | SIF_PAGE};
    // The range is inclusive and has one spare row: 100 lines of 16 pixels give 101 * 16 - 1 =
    // 1615, and with a page of 400 the last position is 1615 - 400 + 1 = 1216.
    const int vmax = (lines + 1) * m_lineHeight - 1;
    bool toEnd = false;
    if (needV) {
      v.nMax = vmax;
      v.nPage = (UINT)height;
      // A list that shows its end keeps showing it as lines are added.
      toEnd = m_vpos + height + barWidth > vmax;
    }
    ::SetScrollInfo(m_hWnd, SB_VERT, &v, TRUE);
    if (toEnd) ::SetScrollPos(m_hWnd, SB_VERT, vmax, TRUE);

    // Windows limits a position to the range and page just set, so the real one is read back and
    // not assumed.
    const int newV = needV ? ::GetScrollPos(m_hWnd, SB_VERT) : 0;
    const int newH = needH ? ::GetScrollPos(m_hWnd, SB_HORZ) : 0;
    const bool repaint = newH != m_hpos || width != m_clientWidth || height != m_clientHeight;
    const bool moved = newV != m_vpos;
    m_hpos = newH;
    m_vpos = newV;
    m_clientWidth = width;
    m_clientHeight = height;
    // The line count or the page may have changed without the position:
    // the cache fetches only what it lacks.
    FillCache(FALSE);
    if (repaint || moved) Invalidate(FALSE);

    // A counter still above 0 means that a call came in during this pass. The limit ends the loop
    // after nine passes, in case bars that come and go keep asking for one more.
    if (--m_layoutPass == 0 || pass >= 8) {
      m_layoutPass = 0;
      break;
    }
    m_layoutPass = 1;  // calls made during the pass: one more pass
  }
}

void CListWnd::FillCache(BOOL drop) {
  const int lines = GetLineCount();
  // With fewer lines than last time, a cached line number may stand for another text, so nothing
  // is reused.
  if (drop || lines < m_cachedForCount) {
    m_cache.RemoveAll();
    // -1 equals no real count, so the comparison below cannot end the refill early, not even for
    // an empty list, and the header is read again as well.
    m_cachedCount = -1;
    m_firstCached = 0;
  }
  m_cachedForCount = lines;
  const int page = m_clientHeight > 0 ? m_clientHeight : 0;
  z4::lists::LineRange range = z4::lists::VisibleRange(m_vpos, m_lineHeight, page, lines);
  if (range.count <= 0) range = {std::max(0, m_vpos / std::max(1, m_lineHeight)), 0};
  if (range.first == m_firstCached && range.count == m_cachedCount) return;

  CStringArray fresh;
  const int oldFirst = m_firstCached;
  const int oldEnd = m_cachedCount > 0 ? m_firstCached + m_cachedCount : m_firstCached;
  const int end = range.first + range.count;
  // Lines in both the old and the new range are copied, not fetched. With 10 to 29 cached and 15
  // to 34 wanted, keepFirst is 15 and keepEnd 30: fifteen lines come from m_cache[5] onwards, and
  // only GetLines(30, 5) is called. After a jump without overlap the whole range is fetched.
  const int keepFirst = std::max(range.first, oldFirst);
  const int keepEnd = std::min(end, oldEnd);
  bool ok = true;
  if (keepFirst < keepEnd && m_cachedCount > 0) {
    // Before the overlap, the overlap itself, after it.
    if (range.first < keepFirst) ok = GetLines(range.first, keepFirst - range.first, &fresh);
    for (int i = keepFirst; ok && i < keepEnd; ++i) fresh.Add(m_cache[i - oldFirst]);
    if (ok && keepEnd < end) ok = GetLines(keepEnd, end - keepEnd, &fresh);
  } else if (range.count > 0) {
    ok = GetLines(range.first, range.count, &fresh);
  }
  // A short read leaves a count that differs from the visible range, so the next FillCache call
  // tries again.
  if (!ok || fresh.GetSize() != range.count) {
    // What could be read is kept; the rest is drawn empty.
    range.count = (int)fresh.GetSize();
  }
  m_cache.RemoveAll();
  for (INT_PTR i = 0; i < fresh.GetSize(); ++i) m_cache.Add(fresh[i]);
  m_firstCached = range.first;
  m_cachedCount = range.count;
  m_header = GetHeaderText();
  if (m_hWnd) Invalidate(FALSE);
}

// Looks in the cache only and gives an empty string outside it; LineText is the variant that
// fetches.
CString CListWnd::CachedLine(int line) const {
  if (m_cachedCount <= 0 || line < m_firstCached || line >= m_firstCached + m_cachedCount) return CString();
  return m_cache[line - m_firstCached];
}

CString CListWnd::LineText(int line) {
  if (m_cachedCount > 0 && line >= m_firstCached && line < m_firstCached + m_cachedCount)
    return m_cache[line - m_firstCached];
  // The single line is not put into the cache, which has to stay one unbroken block from
  // m_firstCached on.
  CStringArray one;
  if (line < 0 || !GetLines(line, 1, &one) || one.GetSize() < 1) return CString();
  return one[0];
}

// ------------------------------------------------------------------ painting

void CListWnd::DrawColumns(CDC& dc, const CString& text, const CRect& row, bool* widthsChanged) {
  const std::vector<std::wstring> columns = z4::lists::DisplayColumns(Wide(text), kMaxColumns);
  const int n = (int)columns.size();
  if (n > m_columnCount) {
    // More columns than seen so far: every column is measured anew.
    m_columnCount = n;
    std::fill(std::begin(m_columnWidths), std::end(m_columnWidths), 0);
    *widthsChanged = true;
  }
  int x = -m_hpos;
  for (int c = 0; c < n; ++c) {
    const std::wstring& col = columns[c];
    const CSize extent = dc.GetTextExtent(col.c_str(), (int)col.size());
    // Six pixels of margin on each side: a text 50 pixels wide makes a column of 62. A width only
    // grows here, so it fits the widest text drawn since the widths were last zeroed, not the
    // widest in the whole list.
    if (extent.cx + 12 > m_columnWidths[c]) {
      m_columnWidths[c] = extent.cx + 12;
      *widthsChanged = true;
    }
    RECT cell{x, row.top, x + m_columnWidths[c], row.bottom};
    ::ExtTextOutW(dc, x + 6, row.top, ETO_CLIPPED | ETO_OPAQUE, &cell, col.c_str(), (UINT)col.size(), nullptr);
    x += m_columnWidths[c];
  }
  // The rest of the row after the last column.
  if (x < row.right) {
    RECT rest{x, row.top, row.right, row.bottom};
    ::ExtTextOutW(dc, x, row.top, ETO_OPAQUE, &rest, L"", 0, nullptr);
  }
}

void CListWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  bool changed = false;
  const int columnsBefore = m_columnCount;
  HGDIOBJ oldFont = dc.SelectObject((HFONT)m_font);
  const int headerHeight = HeaderHeight();

  if (headerHeight) {
    CRect band(client.left, 0, client.right, headerHeight);
    dc.SetBkColor(::GetSysColor(COLOR_MENU));
    dc.SetTextColor(::GetSysColor(COLOR_MENUTEXT));
    // The header uses and widens the same column widths as the lines, which keeps both aligned.
    DrawColumns(dc, m_header, CRect(band.left, 1, band.right, headerHeight - 1), &changed);
    ::FillRect(dc, CRect(band.left, 0, band.right, 1), ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    ::FillRect(dc, CRect(band.left, headerHeight - 2, band.right, headerHeight - 1), ::GetSysColorBrush(COLOR_BTNSHADOW));
    ::FillRect(dc, CRect(band.left, headerHeight - 1, band.right, headerHeight), ::GetSysColorBrush(COLOR_WINDOW));
    int x = -m_hpos;
    for (int c = 0; c < m_columnCount && c < kMaxColumns; ++c) {
      x += m_columnWidths[c];
      ::FillRect(dc, CRect(x - 2, 1, x - 1, headerHeight - 2), ::GetSysColorBrush(COLOR_BTNSHADOW));
      ::FillRect(dc, CRect(x - 1, 1, x, headerHeight - 2), ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    }
  }

  // The body is clipped below the header band.
  ::IntersectClipRect(dc, client.left, headerHeight, client.right, client.bottom);
  int bottom = headerHeight;
  const int first = m_vpos / m_lineHeight;
  const int count = std::max(0, m_cachedCount);
  for (int line = first; line < first + count; ++line) {
    const int top = headerHeight + line * m_lineHeight - m_vpos;
    CRect row(client.left, top, client.right, top + m_lineHeight);
    bottom = row.bottom;
    if (line < m_firstCached || line >= m_firstCached + m_cachedCount) {
      dc.FillSolidRect(&row, ::GetSysColor(COLOR_WINDOW));
      continue;
    }
    const CString& text = m_cache[line - m_firstCached];
    const unsigned flags = z4::lists::LineFlags(Wide(text));
    if (line == m_hotLine) {
      dc.SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
      dc.SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      unsigned colour = 0;
      dc.SetBkColor(::GetSysColor(COLOR_WINDOW));
      dc.SetTextColor(z4::lists::LineColour(flags, &colour) ? (COLORREF)colour : ::GetSysColor(COLOR_BTNTEXT));
    }
    // Selected before DrawColumns, which measures with the current font; bold text needs wider
    // columns.
    dc.SelectObject((flags & z4::lists::kLineBold) ? (HFONT)m_boldFont : (HFONT)m_font);
    DrawColumns(dc, text, row, &changed);
    dc.SelectObject((HFONT)m_font);
  }
  if (bottom < client.bottom) dc.FillSolidRect(CRect(client.left, bottom, client.right, client.bottom), ::GetSysColor(COLOR_WINDOW));
  dc.SelectObject(oldFont);

  // A column that grew in a late row leaves the header and the earlier rows drawn too narrow. The
  // scroll range is adapted and all is painted again; the cycle ends with the first paint that
  // widens nothing.
  if (changed || columnsBefore != m_columnCount) {
    UpdateScrollBars();
    Invalidate(FALSE);
  }
}

void CListWnd::InvalidateLine(int line) {
  if (line < 0 || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  const int top = HeaderHeight() + line * m_lineHeight - m_vpos;
  // A line half under the header keeps its visible part; one wholly above gets bottom <= top and
  // is skipped.
  CRect row(client.left, std::max<int>(top, HeaderHeight()), client.right, top + m_lineHeight);
  if (row.bottom > row.top) ::InvalidateRect(m_hWnd, &row, FALSE);
}

// ------------------------------------------------------------------ scrolling

void CListWnd::OnSize(UINT, int, int) { UpdateScrollBars(); }

int CListWnd::ScrollTo(int bar, int position) {
  SCROLLINFO si{sizeof(si), SIF_ALL};
  // Without a page the bar is not in use. The current position goes back, so the caller sees no
  // movement; storing the result in m_vpos or m_hpos is left to the caller.
  if (!::GetScrollInfo(m_hWnd, bar, &si) || si.nPage == 0) return bar == SB_VERT ? m_vpos : m_hpos;
  // The last position still shows a full page: a range of 0 to 999 with a page of 300 ends at 700.
  // The maximum with nMin keeps the bounds in the order std::clamp requires.
  const int top = std::max(si.nMin, si.nMax - (int)si.nPage + 1);
  position = std::clamp(position, si.nMin, top);
  ::SetScrollPos(m_hWnd, bar, position, TRUE);
  return ::GetScrollPos(m_hWnd, bar);
}

void CListWnd::ApplyVerticalPosition(int position) {
  if (position == m_vpos) return;
  // Set before FillCache, which derives the visible lines from it.
  m_vpos = position;
  FillCache(FALSE);
  Invalidate(FALSE);
}

void CListWnd::OnVScroll(UINT code, UINT, CWnd*) {
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ::GetScrollInfo(m_hWnd, SB_VERT, &si);
  int pos = m_vpos;
  switch (code) {
    case SB_LINEUP: pos -= m_lineHeight; break;
    case SB_LINEDOWN: pos += m_lineHeight; break;
    // Half a page, so that part of the old view stays visible: a page of 400 moves by 200 pixels.
    case SB_PAGEUP: pos -= (int)si.nPage / 2; break;
    case SB_PAGEDOWN: pos += (int)si.nPage / 2; break;
    // The scroll message itself carries only 16 bits of position, too few beyond 65535 pixels, or
    // about 4096 lines of 16 pixels.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;  // the 32-bit position
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  ApplyVerticalPosition(ScrollTo(SB_VERT, pos));
}

void CListWnd::OnHScroll(UINT code, UINT, CWnd*) {
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ::GetScrollInfo(m_hWnd, SB_HORZ, &si);
  int pos = m_hpos;
  switch (code) {
    case SB_LINELEFT: pos -= m_lineHeight; break;
    case SB_LINERIGHT: pos += m_lineHeight; break;
    case SB_PAGELEFT: pos -= (int)si.nPage / 2; break;
    case SB_PAGERIGHT: pos += (int)si.nPage / 2; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_LEFT: pos = 0; break;
    case SB_RIGHT: pos = si.nMax; break;
    default: return;
  }
  const int now = ScrollTo(SB_HORZ, pos);
  // The cache holds whole lines, so a sideways move needs a repaint but no FillCache.
  if (now != m_hpos) {
    m_hpos = now;
    Invalidate(FALSE);
  }
}

BOOL CListWnd::OnMouseWheel(UINT flags, short delta, CPoint) {
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const bool page = (flags & MK_CONTROL) != 0 || lines == WHEEL_PAGESCROLL;
  // WHEEL_PAGESCROLL is the largest UINT value; as a loop count it would flood the message queue,
  // so a single page message is posted.
  if (lines == WHEEL_PAGESCROLL) lines = 1;
  const UINT code = delta > 0 ? (page ? SB_PAGEUP : SB_LINEUP) : (page ? SB_PAGEDOWN : SB_LINEDOWN);
  for (UINT i = 0; i < lines; ++i) PostMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
  return TRUE;
}

// ------------------------------------------------------------------ mouse

int CListWnd::LineAt(CPoint pt, bool clampToLast) const {
  const int headerHeight = HeaderHeight();
  CRect client;
  GetClientRect(&client);
  if (!client.PtInRect(pt) || pt.y < headerHeight) return -1;
  const int lines = const_cast<CListWnd*>(this)->GetLineCount();
  if (lines <= 0) return -1;
  // With a header of 18 and position 40, y = 50 gives (50 - 18 + 40) / 16 = 4.
  const int line = (pt.y - headerHeight + m_vpos) / m_lineHeight;
  // In the empty space below the last line, hovering takes the last line, while clicks and the
  // cursor shape get -1 and so find nothing to click.
  if (line >= lines) return clampToLast ? lines - 1 : -1;
  return std::max(0, line);
}

// Climbs from this window through its parents, and from a window without one to its owner, looking
// for the focus. OnMouseMove highlights lines only if this finds it, so a list in an inactive
// window stays unmarked.
bool CListWnd::FocusAtOrAbove() const {
  HWND focus = ::GetFocus();
  if (!focus) return false;
  for (HWND w = m_hWnd; w; ) {
    if (w == focus) return true;
    HWND up = ::GetParent(w);
    if (!up) up = ::GetWindow(w, GW_OWNER);
    w = up;
  }
  return false;
}

void CListWnd::OnLButtonDown(UINT, CPoint pt) {
  if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
  if (GetStyle() & WS_VSCROLL) {
    SetCapture();
    m_dragStart = pt;
    m_dragged = FALSE;
  }
}

void CListWnd::OnMouseMove(UINT, CPoint pt) {
  if (::GetCapture() == m_hWnd) {
    // Putting the pointer back further down brings another move message at the start point; it
    // ends here.
    if (pt == m_dragStart) return;
    // The content follows the pointer: 10 pixels upwards raise the position by 10. After each step
    // that moved something, m_dragStart advances to the pointer, so the distance counts from the
    // last step.
    const int wantV = m_vpos + m_dragStart.y - pt.y;
    const int wantH = m_hpos + m_dragStart.x - pt.x;
    const int oldV = m_vpos, oldH = m_hpos;
    if (GetStyle() & WS_VSCROLL) ApplyVerticalPosition(ScrollTo(SB_VERT, wantV));
    if (GetStyle() & WS_HSCROLL) {
      const int now = ScrollTo(SB_HORZ, wantH);
      if (now != m_hpos) {
        m_hpos = now;
        Invalidate(FALSE);
      }
    }
    if (m_vpos != oldV || m_hpos != oldH) {
      m_dragStart = pt;
      m_dragged = TRUE;
      ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEALL));
    } else {
      // The content is at its end: the pointer stays where it stopped moving it.
      CPoint back = m_dragStart;
      ClientToScreen(&back);
      ::SetCursorPos(back.x, back.y);
    }
    return;
  }
  if (!FocusAtOrAbove()) return;
  const int line = LineAt(pt, true);
  if (line < 0 || line == m_hotLine) return;
  const int old = m_hotLine;
  m_hotLine = line;
  InvalidateLine(old);
  InvalidateLine(line);
  UpdateWindow();
}

void CListWnd::OnLButtonUp(UINT, CPoint pt) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // A release that ends a drag is not a click. A press that moved nothing leaves m_dragged unset
  // and still counts as one.
  if (m_dragged) {
    m_dragged = FALSE;
    return;
  }
  const int line = LineAt(pt, false);
  if (line < 0) return;
  if (z4::lists::LineFlags(Wide(LineText(line))) & z4::lists::kLineClickable) OnLineClick(line);
}

BOOL CListWnd::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  if (::GetCapture() != m_hWnd && hit == HTCLIENT && m_hand) {
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    const int line = LineAt(pt, false);
    if (line >= 0 && (z4::lists::LineFlags(Wide(LineText(line))) & z4::lists::kLineClickable)) {
      ::SetCursor(m_hand);
      return TRUE;
    }
  }
  (void)wnd;
  (void)message;
  return (BOOL)Default();
}

void CListWnd::OnContextMenu(CWnd*, CPoint pt) {
  HMENU menu = LoadResMenu(IDR_LIST_POPUP);
  if (!menu) return;
  if (pt.x == -1 && pt.y == -1) {  // from the keyboard
    pt = CPoint(0, HeaderHeight());
    ClientToScreen(&pt);
  }
  // The popup belongs to menu and goes with it in DestroyMenu. The menu is loaded for each
  // showing, so items added here do not pile up.
  HMENU popup = ::GetSubMenu(menu, 0);
  if (popup) AddMenuItems(popup);
  if (popup) ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
  HWND parent = ::GetParent(m_hWnd);
  if (parent) ::PostMessageW(parent, WM_NULL, 0, 0);
}

// ------------------------------------------------------------------ keyboard

void CListWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool ctrl = CtrlDown();
  const bool shift = ShiftDown();
  const DWORD style = GetStyle();
  switch (key) {
    case VK_TAB: {
      HWND parent = ::GetParent(m_hWnd);
      HWND next = parent ? ::GetNextDlgTabItem(parent, m_hWnd, shift) : nullptr;
      if (next) ::SetFocus(next);
      return;
    }
    case VK_ESCAPE:
      // Posted, not sent, so this handler has returned before the parent acts on the key and
      // perhaps destroys the list.
      if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    // Ctrl raises the step: an arrow key then moves by a page command, and Page Up and Page Down
    // go to the ends.
    case VK_UP:
    case VK_DOWN:
      if (style & WS_VSCROLL)
        SendMessage(WM_VSCROLL, key == VK_UP ? (ctrl ? SB_PAGEUP : SB_LINEUP) : (ctrl ? SB_PAGEDOWN : SB_LINEDOWN));
      return;
    case VK_PRIOR:
    case VK_NEXT:
      SendMessage(WM_VSCROLL, key == VK_PRIOR ? (ctrl ? SB_TOP : SB_PAGEUP) : (ctrl ? SB_BOTTOM : SB_PAGEDOWN));
      return;
    case VK_HOME:
    case VK_END:
      if (ctrl) {
        if (style & WS_HSCROLL) SendMessage(WM_HSCROLL, key == VK_HOME ? SB_LEFT : SB_RIGHT);
      } else if (style & WS_VSCROLL) {
        SendMessage(WM_VSCROLL, key == VK_HOME ? SB_TOP : SB_BOTTOM);
      }
      return;
    case VK_LEFT:
    case VK_RIGHT:
      if (style & WS_HSCROLL)
        SendMessage(WM_HSCROLL, key == VK_LEFT ? (ctrl ? SB_PAGELEFT : SB_LINELEFT) : (ctrl ? SB_PAGERIGHT : SB_LINERIGHT));
      return;
    case 'C':
      if (ctrl) { OnEditCopy(); return; }
      break;
    case VK_INSERT:
      if (ctrl) { OnEditCopy(); return; }
      break;
    case 'X':
      if (ctrl) { OnEditCut(); return; }
      break;
    case VK_DELETE:
      // Shift+Delete cuts. Plain Delete goes to the parent if that is the device container, which
      // then decides what to remove; otherwise the list resets itself.
      if (shift) {
        OnEditCut();
      } else if (ParentIsContainer()) {
        ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(ID_LIST_DELETE, 0), 0);
      } else {
        Reset();
      }
      return;
    case VK_ADD:
    case VK_SUBTRACT:
      if (ctrl) {
        // The size is in tenths of a point, so one key press changes it by a full point.
        lists::ChangeFontSize(key == VK_ADD ? 10 : -10);
        return;
      }
      break;
    default: break;
  }
  (void)repeat;
  (void)flags;
  Default();
}

// ------------------------------------------------------------------ commands

bool CListWnd::ParentIsContainer() const { return lists::IsDeviceContainer(::GetParent(m_hWnd)); }

void CListWnd::OnEditCopy() { CopyToClipboard(); }

void CListWnd::OnEditCut() {
  // The copy reads the lines, so it has to come before Reset, which may remove them.
  CopyToClipboard();
  Reset();
}

void CListWnd::OnEditDelete() {
  if (ParentIsContainer())
    ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(ID_LIST_DELETE, 0), 0);
  else
    Reset();
}

void CListWnd::OnUpdateCopyCut(CCmdUI* ui) { ui->Enable(GetLineCount() > 0); }

void CListWnd::OnUpdateDelete(CCmdUI* ui) {
  if (ParentIsContainer()) {
    CWnd* parent = CWnd::FromHandle(::GetParent(m_hWnd));
    // The container decides about its own Delete command; the line count is used only if it does
    // not answer.
    if (parent && parent->OnCmdMsg(ID_LIST_DELETE, (int)CN_UPDATE_COMMAND_UI, ui, nullptr)) return;
  }
  ui->Enable(GetLineCount() > 0);
}

BOOL CListWnd::OnCmdMsg(UINT id, int code, void* pExtra, AFX_CMDHANDLERINFO* info) {
  if (CWnd::OnCmdMsg(id, code, pExtra, info)) return TRUE;
  CWnd* main = wndlib::MainWnd();
  if (!main || !main->m_hWnd || main == this || !::IsWindow(main->m_hWnd)) return FALSE;
  // These four values together identify a call. If the main window routes the same four back here,
  // the test below returns FALSE and ends what would be an endless recursion.
  const UINT_PTR call[4] = {id, (UINT_PTR)(UINT)code, (UINT_PTR)pExtra, (UINT_PTR)info};
  // The main window may route the command back here: that nested call is
  // not forwarded again.
  if (m_forwarding && std::equal(std::begin(call), std::end(call), std::begin(m_forwarded))) return FALSE;
  const bool wasForwarding = m_forwarding;
  // A different command may be forwarded while an outer one is still under way. The outer values
  // are put back afterwards, so that its own return to this window is still recognised.
  UINT_PTR saved[4];
  std::copy(std::begin(m_forwarded), std::end(m_forwarded), saved);
  std::copy(std::begin(call), std::end(call), m_forwarded);
  m_forwarding = true;
  const BOOL handled = main->OnCmdMsg(id, code, pExtra, info);
  std::copy(std::begin(saved), std::end(saved), m_forwarded);
  m_forwarding = wasForwarding;
  if (!m_forwarding) std::fill(std::begin(m_forwarded), std::end(m_forwarded), 0);
  return handled;
}

// ------------------------------------------------------------------ exports

std::wstring CListWnd::ExportText(ExportKind kind, LPCWSTR prefix) {
  CStringArray titles;
  GetHeaderColumns(titles);
  std::vector<std::wstring> header;
  for (INT_PTR i = 0; i < titles.GetSize(); ++i) header.push_back(Wide(titles[i]));
  z4::listexport::LineSource source;
  const int count = GetLineCount();
  source.count = count > 0 ? (std::size_t)count : 0;
  // Lines are fetched in blocks, not one by one: a derived list may read
  // them from a file.
  constexpr int kBlock = 512;
  CLWStrArr block;
  int blockFirst = -1;
  source.line = [&, this](std::size_t index) {
    const int i = (int)index;
    // A miss loads a block that starts at the wanted line. Read in order, 1200 lines take three
    // calls, at 0, 512 and 1024, the last for 176 lines.
    if (blockFirst < 0 || i < blockFirst || i >= blockFirst + (int)block.GetSize()) {
      block.RemoveAll();
      blockFirst = i;
      if (!GetLines(i, std::min(kBlock, count - i), &block)) {
        // A list that cannot give the block: line by line.
        block.RemoveAll();
        // If this fails too, the block stays empty and the line is exported as empty text; the
        // next index misses again and starts a new attempt.
        if (!GetLines(i, 1, &block)) block.RemoveAll();
      }
    }
    const INT_PTR k = i - blockFirst;
    return k < block.GetSize() ? Wide(block[k]) : std::wstring();
  };
  // Handed over by std::ref, so that the exporter works on this object and last is not lost in a
  // copy.
  ExportProgress progress;
  const std::wstring pre = prefix ? prefix : L"";
  switch (kind) {
    case ExportKind::Csv: return z4::listexport::ExportCsv(header, source, pre, std::ref(progress));
    case ExportKind::Html: return z4::listexport::ExportHtml(header, source, {}, std::ref(progress));
    case ExportKind::Txt: return z4::listexport::ExportTxt(header, source, pre, std::ref(progress));
  }
  return std::wstring();
}

namespace {
// Writes no byte order mark, unlike ExportToFile. The stream has to be in binary mode: text mode
// puts an extra byte before each 0x0A and so shifts the two-byte units.
void WriteWide(FILE* stream, const std::wstring& text) {
  if (!stream || text.empty()) return;
  // wchar_t is one UTF-16 unit on Windows: the characters go out as they are.
  std::fwrite(text.data(), sizeof(wchar_t), text.size(), stream);
}
}  // namespace

void CListWnd::ExportHtml(FILE* stream) { WriteWide(stream, ExportText(ExportKind::Html, nullptr)); }
void CListWnd::ExportTxt(FILE* stream, LPCWSTR prefix) { WriteWide(stream, ExportText(ExportKind::Txt, prefix)); }
void CListWnd::ExportCsv(FILE* stream, LPCWSTR prefix) { WriteWide(stream, ExportText(ExportKind::Csv, prefix)); }

BOOL CListWnd::ExportToFile(LPCWSTR path, ExportKind kind, LPCWSTR prefix) {
  const std::string bytes = z4::listexport::Utf16LeWithBom(ExportText(kind, prefix));
  HANDLE h = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
  // CloseHandle stands first so that it also runs after a failed write; with ok in front, && would
  // skip it.
  return ::CloseHandle(h) && ok;
}

BOOL CListWnd::CopyToClipboard() {
  const std::wstring text = ExportText(ExportKind::Txt, L"");
  if (text.empty()) return FALSE;
  // The text table as CF_TEXT (ANSI, NUL-terminated) and, so that no
  // character is lost to the code page, as CF_UNICODETEXT too.
  const int ansiBytes = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  HGLOBAL ansi = ::GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)ansiBytes + 1);
  HGLOBAL wide = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  bool ok = ansi && wide;
  if (ok) {
    char* a = static_cast<char*>(::GlobalLock(ansi));
    wchar_t* w = static_cast<wchar_t*>(::GlobalLock(wide));
    ok = a && w;
    if (ok) {
      ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), a, ansiBytes, nullptr, nullptr);
      a[ansiBytes] = 0;
      std::copy(text.begin(), text.end(), w);
      w[text.size()] = 0;
    }
    if (a) ::GlobalUnlock(ansi);
    if (w) ::GlobalUnlock(wide);
  }
  if (ok && ::OpenClipboard(m_hWnd)) {
    ::EmptyClipboard();
    // After a successful call the system owns the memory. The handle is set to null so that the
    // cleanup at the end frees only what was not handed over.
    if (::SetClipboardData(CF_TEXT, ansi)) ansi = nullptr;
    else ok = false;
    if (::SetClipboardData(CF_UNICODETEXT, wide)) wide = nullptr;
    ::CloseClipboard();
  } else {
    ok = false;
  }
  if (ansi) ::GlobalFree(ansi);
  if (wide) ::GlobalFree(wide);
  return ok ? TRUE : FALSE;
}
