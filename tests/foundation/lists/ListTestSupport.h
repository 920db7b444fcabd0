#pragma once
// Windows for the list tests: a top-level frame to hold a list, and a list
// of generated lines that counts what it is asked for.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/lists/ListWnd.h"
#include "tests/window/WindowHarness.h"

namespace liststest {

// A plain top-level window that hosts the window under test and records the
// commands and keys that reach it.
class TestFrame : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  BOOL CreateFrame(int width, int height, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  BOOL OnCmdMsg(UINT id, int code, void* pExtra, AFX_CMDHANDLERINFO* info) override;
  std::vector<UINT> commands;  // commands offered to the frame (not updates)
  std::vector<UINT> keys;      // WM_KEYDOWN keys that reached the frame
  CWnd* child = nullptr;       // sized to the client area
  CWnd* bar = nullptr;         // a status bar along the bottom
  bool routeToChild = false;

 protected:
  void OnSize(UINT type, int cx, int cy);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
};

// "Line %d" and two more columns, for any number of lines.
class CountingList : public CListWnd {
 public:
  explicit CountingList(int lines, std::wstring header = L"Number\tName\tValue")
      : m_lines(lines), m_headerText(std::move(header)) {}
  CString GetHeaderText() override { return m_headerText.c_str(); }
  int GetLineCount() override { return m_lines.load(); }
  BOOL GetLines(int first, int count, CStringArray* lines) override;
  BOOL OnLineClick(int line) override {
    clicked.push_back(line);
    return TRUE;
  }
  BOOL Reset() override {
    m_lines = 0;
    return CListWnd::Reset();
  }
  void SetLines(int n) { m_lines = n; }
  std::wstring LineAt(int i) const;
  std::vector<std::wstring> special;  // lines 0.. replaced by these texts

  long long calls = 0, fetched = 0;
  std::vector<int> clicked;

 private:
  std::atomic<int> m_lines;
  std::wstring m_headerText;
};

// The visible lines of a list of this window size (plus two).
int PageLines(CListWnd& list);

}  // namespace liststest
