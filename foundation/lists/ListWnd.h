#pragma once
// The line-list window: an owner-drawn child window for long lists of text
// lines that never holds them all. A derived class says how many lines there
// are and hands out any range of them; the window keeps only the visible
// lines plus two in its cache and fetches only the lines that come into view.
//
// Each line is one text with columns separated by TAB; one trailing control
// character marks the line (LineText.h: clickable, bold, blue, red, green) and
// is never shown. A header text gives the column titles.
//
// Other threads change a derived window's content and then call PostRefresh
// (or post WM_SIZE); the refresh itself runs on the window's thread.
#include <atomic>
#include <cstdio>
#include <string>

#include "classlib/core/ClassLib.h"
#include "classlib/window/WindowLib.h"

// Lines and columns as they are handed around.
class CLWStrArr : public CStringArray {
  DECLARE_DYNAMIC(CLWStrArr)
 public:
  // The element with a trailing control character shown as a blank; empty
  // for an index outside the array.
  CString GetText(INT_PTR index) const;
};

class CListWnd : public CWnd {
  DECLARE_DYNAMIC(CListWnd)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kMaxColumns = 16;

  CListWnd();
  ~CListWnd() override;

  // Creates the window as a child (WS_CHILD | WS_VISIBLE | the scroll bars
  // it needs are added as the content asks).
  BOOL CreateList(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // --- what derived windows provide
  virtual int GetHeaderColumns(CStringArray& columns);
  virtual CString GetHeaderText();
  virtual void Refresh();
  virtual BOOL Reset();
  virtual int GetLineCount();
  virtual int GetTotalHeight();
  virtual int GetTotalWidth();
  // Appends count lines starting at first.
  virtual BOOL GetLines(int first, int count, CStringArray* lines);
  virtual BOOL OnLineClick(int line);
  // Items of a derived window added to the list's context menu before it opens.
  virtual void AddMenuItems(HMENU popup) { (void)popup; }
  // The whole list, header first, to a stream the caller opened and started:
  // UTF-16 little-endian characters as they are (open the stream in binary
  // mode; CR LF are written by the export itself).
  virtual void ExportHtml(FILE* stream);
  virtual void ExportTxt(FILE* stream, LPCWSTR prefix);
  virtual void ExportCsv(FILE* stream, LPCWSTR prefix);

  BOOL OnCmdMsg(UINT id, int code, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

  // Asks for one refresh from any thread; a burst of requests made before
  // the window handled the first one causes one refresh.
  void PostRefresh();
  void CreateFonts();
  void UpdateScrollBars();
  void FillCache(BOOL drop);
  static void SplitColumns(const CString& line, CStringArray& columns);

  // The exports as texts, and as whole UTF-16 files with the byte-order mark.
  enum class ExportKind { Csv, Html, Txt };
  std::wstring ExportText(ExportKind kind, LPCWSTR prefix);
  BOOL ExportToFile(LPCWSTR path, ExportKind kind, LPCWSTR prefix);
  // The text table of the whole list on the clipboard.
  BOOL CopyToClipboard();

  void SetProportionalFont(BOOL on) { m_proportional = on; }

  // --- state, for the frame around the list and for tests
  int LineHeight() const { return m_lineHeight; }
  int HeaderHeight() const { return m_header.IsEmpty() ? 0 : m_lineHeight + 2; }
  int VerticalPosition() const { return m_vpos; }
  int HorizontalPosition() const { return m_hpos; }
  int FirstCachedLine() const { return m_firstCached; }
  int CachedCount() const { return m_cachedCount; }
  CString CachedLine(int line) const;
  int HotLine() const { return m_hotLine; }
  int ColumnWidth(int column) const { return column >= 0 && column < kMaxColumns ? m_columnWidths[column] : 0; }
  int ColumnCount() const { return m_columnCount; }
  int RefreshCount() const { return m_refreshes; }
  static UINT RefreshMessage();

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT type, int cx, int cy);
  void OnVScroll(UINT code, UINT pos, CWnd* bar);
  void OnHScroll(UINT code, UINT pos, CWnd* bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnContextMenu(CWnd* wnd, CPoint pt);
  // The list's own key handling; derived windows call it for the keys they
  // leave to the base.
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  LRESULT OnRefreshMessage(WPARAM, LPARAM);
  LRESULT OnSettingsChange(WPARAM, LPARAM);
  void OnEditCopy();
  void OnEditCut();
  void OnEditDelete();
  void OnUpdateCopyCut(CCmdUI* ui);
  void OnUpdateDelete(CCmdUI* ui);

  // The line under a client point below the header, or -1.
  int LineAt(CPoint pt, bool clampToLast) const;
  // The text of a line: from the cache, else fetched alone.
  CString LineText(int line);
  void InvalidateLine(int line);
  bool ParentIsContainer() const;

 private:
  void DrawColumns(CDC& dc, const CString& text, const CRect& row, bool* widthsChanged);
  int ScrollTo(int bar, int position);
  bool FocusAtOrAbove() const;
  void ApplyVerticalPosition(int position);

  BOOL m_proportional = TRUE;
  CPoint m_dragStart;
  BOOL m_dragged = FALSE;
  CString m_header;
  CStringArray m_cache;
  CFont m_font, m_boldFont;
  int m_layoutPass = 0;
  int m_lineHeight = 16;
  int m_hpos = 0, m_vpos = 0;
  int m_clientWidth = 0, m_clientHeight = 0;
  int m_hotLine = -1;
  int m_columnWidths[kMaxColumns] = {};
  int m_columnCount = 0;
  HCURSOR m_hand = nullptr;
  int m_cachedCount = -1, m_firstCached = 0;
  // The line count the cache was filled for: fewer lines afterwards means
  // the content was replaced (deleted, trimmed), so the cache is dropped.
  int m_cachedForCount = 0;
  // The command being forwarded to the main window (loop guard).
  UINT_PTR m_forwarded[4] = {};
  bool m_forwarding = false;
  std::atomic<bool> m_refreshPending{false};
  int m_refreshes = 0;
};
