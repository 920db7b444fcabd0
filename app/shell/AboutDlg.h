#pragma once
// The About dialog: the program's picture fills its client area, the
// program's name and version stand over it in a large font.
#include "classlib/window/WindowLib.h"

namespace z4 {

class CAboutDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  ~CAboutDlg() override;
  BOOL OnInitDialog() override;
  // How much the dialog grew to fit the picture.
  int GrowthX() const { return m_growX; }
  int GrowthY() const { return m_growY; }

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  void OnHelp();

 private:
  HBITMAP m_bitmap = nullptr;
  HFONT m_titleFont = nullptr;
  int m_growX = 0;
  int m_growY = 0;
};

}  // namespace z4
