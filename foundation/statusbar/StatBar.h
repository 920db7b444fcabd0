#pragma once
// The main frame's status bar: where every thread of the process reports
// what it does and what went wrong. Error texts flash in the first pane for up
// to 10 seconds; information texts stand in the second pane for 2 seconds.
// Texts sent with the "list" bit are also kept, time-stamped, in two pop-up
// lists (errors, information) that open when the user clicks their pane.
//
// Texts arrive as heap copies with "WM_STATUS_BAR_ERROR_FLASH" and
// "WM_SET_STATUS_BAR_INFO" (foundation/status); the bar frees each one.
#include <functional>

#include "foundation/lists/Z4LogWnd.h"
#include "foundation/statusbar/FlashLogic.h"
#include "foundation/statusbar/StatusBarCtrl.h"

class CStatBar : public CStatusBar {
  DECLARE_MESSAGE_MAP()
 public:
  // Timers of the bar window.
  static constexpr UINT_PTR kBlinkTimer = 1;
  static constexpr UINT_PTR kRecreateTimer = 2;
  static constexpr UINT_PTR kInfoTimer = 3;
  static constexpr UINT_PTR kLayoutTimer = 13;
  // The frame's tool bar, which the pop-up lists stay below.
  static constexpr UINT kToolBarId = 59392;

  CStatBar();
  ~CStatBar() override;

  BOOL SetIndicators(const UINT* ids, int count) override;
  // Places the pop-up lists at the frame's bottom corners (after list
  // changes, and when the frame moves or is resized).
  void LayoutLogPanes();

  CZ4LogWnd& ErrorList() { return m_errorList; }
  CZ4LogWnd& InfoList() { return m_infoList; }
  bool Flashing() const { return m_flash.Flashing(); }
  bool Highlight() const { return m_flash.Highlight(); }
  const std::wstring& FlashText() const { return m_flash.Text(); }
  // The clock of the timing rules (multimedia timer by default); tests set
  // their own.
  void SetClock(std::function<DWORD()> clock) {
    m_clock = std::move(clock);
    m_info = z4::statusbar::InfoState(Now());
  }

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnLButtonUp(UINT flags, CPoint pt);
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  void OnWindowPosChanged(WINDOWPOS* pos);
  void OnNcDestroy();
  LRESULT OnErrorFlash(WPARAM mode, LPARAM text);
  LRESULT OnInfo(WPARAM mode, LPARAM text);
  LRESULT OnSettingsChange(WPARAM, LPARAM);

 private:
  DWORD Now() const { return m_clock ? m_clock() : 0; }
  void CreateList(CZ4LogWnd& list);
  void ToggleList(CZ4LogWnd& list);
  void StopFlash();
  void Recreate();
  int PaneAt(CPoint pt) const;

  z4::statusbar::FlashState m_flash;
  std::vector<UINT> m_indicators;
  CZ4LogWnd m_errorList;
  CZ4LogWnd m_infoList;
  HCURSOR m_hand = nullptr;
  z4::statusbar::InfoState m_info;
  std::function<DWORD()> m_clock;
  bool m_recreating = false;
};
