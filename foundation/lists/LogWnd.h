#pragma once
// The activity protocol as a line list. It holds no lines itself: it reads
// them from the protocol through its index, so a protocol of any length
// opens at once. The protocol repaints the window after each entry.
//
// On the user's choice (a check item of its context menu) it shows the
// server's own protocol instead: start and end of the server and the
// automatic backup's runs. That file has one writer, the server; the window
// only reads it and looks for new entries once a second.
#include "foundation/lists/ListWnd.h"
#include "foundation/logfile/IndexedTextFile.h"

class CLogFile;

class CLogWnd : public CListWnd {
  DECLARE_DYNAMIC(CLogWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // The application's protocol (lists::ActivityProtocol) unless one is given.
  explicit CLogWnd(CLogFile* log = nullptr);
  ~CLogWnd() override;

  CString GetHeaderText() override;
  // Empties the program's protocol (it then holds the entry naming the number
  // of entries deleted), then the list's own reset. The server's protocol is
  // never emptied from here.
  BOOL Reset() override;
  int GetLineCount() override;
  BOOL GetLines(int first, int count, CStringArray* lines) override;
  void AddMenuItems(HMENU popup) override;

  // Switches between the program's protocol and the server's.
  void ShowServerProtocol(bool on);
  bool ShowsServerProtocol() const { return m_showServer; }
  // The lines that Delete would remove: none of the server's protocol.
  int DeletableLines() { return m_showServer ? 0 : GetLineCount(); }

  // Lines read from the protocol so far (for tests and benchmarks).
  long long LinesRead() const { return m_linesRead; }

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  void OnHelp();
  void OnServerProtocol();
  void OnUpdateServerProtocol(CCmdUI* ui);
  void OnUpdateEmptying(CCmdUI* ui);

 private:
  CIndexedTextFile* Source();
  // Opens the server's files again when they changed since the last look.
  bool ReloadServerProtocol(bool always);
  void ShowNewSource();

  CLogFile* m_log;
  CIndexedTextFile m_server;
  bool m_showServer = false;
  ULONGLONG m_serverSize = ~0ull;
  long long m_linesRead = 0;
};
