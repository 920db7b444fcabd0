#pragma once
// Standard controls that let keyboard users leave them with Tab and
// Shift+Tab, hand Escape to their parent and turn Delete into the main
// window's Delete command.
#include <windows.h>

#include "classlib/window/WindowLib.h"

// The menu command "&Delete\tDel".
constexpr UINT kDeleteCommandId = 34029;

// The application's font size setting in tenths (120 until the application
// plugs its own in).
void SetKitFontSizeProvider(int (*provider)());
int KitFontSize();
// "WM_Z4TOOLSETINGCHANGE".
UINT SettingsChangeMessage();

class CMyComboBox : public CComboBox {
  DECLARE_MESSAGE_MAP()
 public:
  CMyComboBox();
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) override;
  CFont m_listFont;     // "Verdana"
  CFont m_controlFont;  // "Lucida Sans Typewriter"
  void SetupFonts();

 protected:
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  LRESULT OnSettingsChange(WPARAM, LPARAM);
  static UINT s_settingsMsg;
};

class CMyListCtrl : public CListCtrl {
  DECLARE_MESSAGE_MAP()
 protected:
  UINT OnGetDlgCode();
  void OnKeyDownNotify(NMHDR* hdr, LRESULT* result);
};

class CMyTabCtrl : public CTabCtrl {
  DECLARE_MESSAGE_MAP()
 protected:
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
};

// Escape to the parent, Delete to the main window; true when handled.
bool HandleEscapeOrDelete(CWnd* ctl, UINT key);
