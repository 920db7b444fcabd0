#pragma once
// A frame's status bar: the common status control with panes named by
// indicator ids. The first pane (id 0, a separator) stretches; the others are
// as wide as their indicator text, and as the widest text they were given
// since needs in the bar's font (at most two thirds of the bar).
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "classlib/core/ClassLib.h"
#include "classlib/window/WindowLib.h"

#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
// Pane styles.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_STRETCH 0x10000000

class CStatusBar : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kDefaultId = 59393;

  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, UINT id = kDefaultId);
  // One pane per id; a pane's text starts as the string of its id.
  virtual BOOL SetIndicators(const UINT* ids, int count);
  int GetCount() const { return (int)m_panes.size(); }
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  BOOL SetPaneText(int index, LPCWSTR text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  void SetTipText(int index, LPCWSTR text);
  CString GetTipText(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  int CommandToIndex(UINT id) const;
  // Height of the bar for the frame's layout.
  int GetBarHeight() const;
  // Places the bar along the bottom of its parent and lays out the panes.
  void Reposition();
  // The panes' parts after a size or pane change.
  void UpdateParts();

 protected:
  void OnSize(UINT type, int cx, int cy);
  // The text's width in the bar's font.
  int TextWidth(const CString& text) const;

  struct Pane {
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    CString text;
    CString tip;
  };
  std::vector<Pane> m_panes;
};
