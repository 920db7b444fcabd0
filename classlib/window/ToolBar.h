#pragma once
// A frame's tool bar: the common tool bar control with buttons from a table
// (command, image index, style, text) over image lists or a bitmap strip. At
// idle time it asks its frame's command routing for each button's state, so
// TB_GETSTATE tells any process what a button offers.
#include <windows.h>
#include <commctrl.h>

#include "classlib/window/ImageList.h"
#include "classlib/window/Wnd.h"

class CToolBar : public CWnd {
  DECLARE_DYNAMIC(CToolBar)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kDefaultId = 59392;

  struct Button {
    UINT command;  // 0 for a separator
    int image;
    BYTE style;    // BTNS_* (a separator: BTNS_SEP)
    LPCWSTR text;  // may be null
  };

  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE,
                UINT id = kDefaultId);
  // The images of the buttons: normal, hot and disabled (each may be null).
  void SetImageLists(HIMAGELIST normal, HIMAGELIST hot, HIMAGELIST disabled);
  // The images from a strip of images cx pixels wide; the bar keeps a copy.
  BOOL LoadBitmapStrip(HBITMAP strip, int cx);
  // Replaces all buttons with the table; each button is as wide as its
  // label needs in the bar's font (set the font first).
  BOOL SetButtons(const Button* buttons, int count);
  int GetButtonCount() const { return (int)SendMessage(TB_BUTTONCOUNT); }
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT command) const { return (int)SendMessage(TB_COMMANDTOINDEX, command); }
  BOOL SetButtonText(int index, LPCWSTR text);
  void GetItemRect(int index, LPRECT rect) const { SendMessage(TB_GETITEMRECT, index, (LPARAM)rect); }
  // The height the frame gives the bar.
  int GetBarHeight() const;
  // Brings the buttons' enabled and checked states from the command routing
  // of the target (the frame).
  void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

 protected:
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  void FitButtonsToTexts();
  CImageList m_strip;
};
