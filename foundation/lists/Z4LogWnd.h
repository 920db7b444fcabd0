#pragma once
// A growing list of messages, each stamped with the local time of day to the
// millisecond; the oldest lines go when the list grows too large. Lines come
// from any thread; the window shows them through the list's paging cache.
#include <windows.h>

#include "foundation/lists/ListWnd.h"
#include "foundation/lists/TimedLines.h"
#include "foundation/locks/ExecutionLock.h"

class CZ4LogWnd : public CListWnd {
  DECLARE_MESSAGE_MAP()
 public:
  CZ4LogWnd();
  ~CZ4LogWnd() override;

  // Appends the text stamped with the time of the tick (timeGetTime).
  void AddLine(LPCWSTR text, DWORD tick);

  CString GetHeaderText() override;
  BOOL Reset() override;
  int GetLineCount() override;
  BOOL GetLines(int first, int count, CStringArray* lines) override;

  // For tests: the time the base tick stands for.
  void SetBaseTime(const FILETIME& utc, DWORD tick);
  size_t StoredLength();

 protected:
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnKeyDown(UINT key, UINT repeat, UINT flags);

 private:
  // The parent's tab control that the keys move through, if it has one.
  HWND Tabs() const;
  void MoveTab(int step);

  FILETIME m_baseTime{};
  DWORD m_baseTick = 0;
  CExecutionLock m_lock;
  z4::lists::TimedLines m_lines;
};
