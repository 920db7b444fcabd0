#pragma once
// The GUI's main window: menu, tool bar, status bar and the device workspace
// filling the rest. It restores its placement and bars 250 ms after it is
// shown and saves them when destroyed, keeps a minimum size, snaps to the
// work area's edges, hands display-setting changes to every window, toggles
// the read-only mode and closes on request of another process.
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/statusbar/StatBar.h"

namespace z4 {

class CMainFrame : public CFrameWnd {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr SIZE kMinTrackSize{600, 400};
  static constexpr UINT_PTR kRestoreTimer = 1;

  CMainFrame();
  ~CMainFrame() override;

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  // Creates the tool bar on the first call; sets its font and texts (the
  // application's font size) on every call.
  int SetupToolBar();
  CWnd* Workspace() const { return m_workspace; }
  CToolBar& ToolBar() { return m_toolBar; }
  CStatBar& StatusBar() { return m_statusBar; }

 protected:
  void PostNcDestroy() override { delete this; }
  int OnCreate(LPCREATESTRUCTW cs);
  void OnTimer(UINT_PTR id);
  void OnClose();
  void OnDestroy();
  void OnEndSession(BOOL ending);
  void OnCancel() { PostMessage(WM_CLOSE); }
  void OnInitMenuPopup(HMENU popup, BOOL systemMenu);
  LRESULT OnTerminateRequest(WPARAM, LPARAM);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnMoving(UINT edge, LPRECT rect);
  void OnSizing(UINT edge, LPRECT rect);
  LRESULT OnSettingChange(WPARAM, LPARAM);
  LRESULT OnDisplayChange(WPARAM, LPARAM);
  void OnSysColorChange();
  LRESULT OnProgramSettingChange(WPARAM, LPARAM);
  void OnSetFocus(CWnd* old);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnToggleStatusBar();
  void OnToggleToolBar();
  void OnUpdateToolBarToggle(CCmdUI* ui);
  void OnUpdateStatusBarToggle(CCmdUI* ui);
  void OnToggleReadOnly();
  void OnUpdateReadOnly(CCmdUI* ui);
  void OnNew();
  void OnUpdateNew(CCmdUI* ui);
  void OnToolBarDropDown(NMHDR* hdr, LRESULT* result);
  void OnHomePage();
  void OnViewLogFiles();
  void OnHelp();
  void OnExit() { PostMessage(WM_CLOSE); }
  void OnFontLarger();
  void OnFontSmaller();
  void OnSelectLanguage(UINT id);
  void OnUpdateLanguage(CCmdUI* ui);

 private:
  void ShowNewMenu();
  void BroadcastSettingChange();

  CStatBar m_statusBar;
  CWnd* m_workspace = nullptr;
  CToolBar m_toolBar;
  HICON m_smallIcon = nullptr;
  HICON m_largeIcon = nullptr;
  bool m_closing = false;
  bool m_toolBarStrings = false;
  HFONT m_toolBarFont = nullptr;
  std::vector<std::wstring> m_languages;  // the language menu's items
};

// The application's main window: a new frame loaded from its resources and
// shown; null when it cannot be created.
CWnd* CreateMainFrame(int showCommand);

}  // namespace z4
