#pragma once
// The activity protocol as a line list. It holds no lines itself: it reads
// them from the protocol through its index, so a protocol of any length
// opens at once. The protocol repaints the window after each entry.
#include "foundation/lists/ListWnd.h"

class CLogFile;

class CLogWnd : public CListWnd {
  DECLARE_DYNAMIC(CLogWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // The application's protocol (lists::ActivityProtocol) unless one is given.
  explicit CLogWnd(CLogFile* log = nullptr);
  ~CLogWnd() override;

  CString GetHeaderText() override;
  // Empties the protocol (it then holds the entry naming the number of
  // entries deleted), then the list's own reset.
  BOOL Reset() override;
  int GetLineCount() override;
  BOOL GetLines(int first, int count, CStringArray* lines) override;

  // Lines read from the protocol so far (for tests and benchmarks).
  long long LinesRead() const { return m_linesRead; }

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnHelp();

 private:
  CLogFile* m_log;
  long long m_linesRead = 0;
};
