#pragma once
// A main window: menu, keyboard accelerators, a tool bar along the top, a
// status bar along the bottom and one pane filling the rest. Bars are fixed;
// the docking calls exist for callers written against docking frames and do
// nothing.
//
// Commands (menu, accelerator, tool bar) and their update queries go to the
// pane first, then to the frame's own map, then to the application. A
// command whose update handler disables it is not executed.
#include "classlib/window/Wnd.h"

class CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kToolBarId = 59392;
  static constexpr UINT kStatusBarId = 59393;
  static constexpr UINT kPaneId = 59648;

  CFrameWnd() = default;
  ~CFrameWnd() override;

  // Creates the frame with the menu and title (string) of the resource id;
  // the accelerators come from that id's table when the resources hold one,
  // else from the menu texts' hints.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr);

  // The window filling the space between the bars (id kPaneId).
  virtual CWnd* GetPane() const;
  // Places the bars and the pane after a size or visibility change.
  virtual void RecalcLayout();
  void ShowControlBar(CWnd* bar, BOOL show);
  void EnableDocking(DWORD) {}
  void DockControlBar(CWnd*) {}
  HACCEL GetAccelerators() const { return m_hAccel; }

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

  // Whether the routing would execute the command now.
  BOOL IsCommandEnabled(UINT id);

 protected:
  void OnSize(UINT type, int cx, int cy);
  void OnClose();
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  BOOL OnQueryEndSession() { return TRUE; }

  CMenu m_menu;
  HACCEL m_hAccel = nullptr;
};
