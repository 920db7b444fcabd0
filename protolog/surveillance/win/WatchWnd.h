#pragma once
// The surveillance log as a line list: one line per record, read page by
// page from the log (no file stays open between requests). A click on a line
// with values loads its extension entry on a worker thread, which hands it
// back to the window; the window opens the values in a measurement window of
// their own. Reset clears the log; Cut only copies, so that it never deletes
// the log.
#include <cstdint>

#include "foundation/lists/ListWnd.h"

struct WatchEntry;

class CWatchWnd : public CListWnd {
  DECLARE_DYNAMIC(CWatchWnd)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT WM_WATCH_ENTRY = WM_USER + 1101;  // wParam line, lParam WatchEntry*

  explicit CWatchWnd(bool useGroups = true);
  ~CWatchWnd() override;

  int GetHeaderColumns(CStringArray& columns) override;
  CString GetHeaderText() override;
  void Refresh() override;
  BOOL Reset() override;
  int GetLineCount() override;
  BOOL GetLines(int first, int count, CStringArray* lines) override;
  BOOL OnLineClick(int line) override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  // The title a measurement window of the entry gets.
  static std::wstring ValuesTitle(const WatchEntry& entry, bool useGroups);
  // Loader threads of clicks still running (all windows).
  static size_t RunningLoaders();

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnHelp();
  LRESULT OnWatchEntry(WPARAM line, LPARAM entry);

 private:
  static UINT LoadWatchEntry(LPVOID parameter);
  void ShowValues(const WatchEntry& entry);

  bool m_useGroups;
  uint32_t m_count = 0;
};
