#pragma once
// The live server log window: a tab control with the fixed lists "All",
// "Status" and "Alarm" and, sorted behind them, one list per log source the
// local server reports. It runs on a UI thread of its own; the pipe
// reader's thread hands it lines and asks it, by sending the two registered
// messages, to make and remove source lists, since windows belong to the
// thread that makes them.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"
#include "devicelink/protocol/Pro2Source.h"
#include "foundation/locks/ExecutionLock.h"
#include "protolog/handlers/Pro2LogListMsg.h"
#include "protolog/serverlogwindow/Pro2WndLogWnd.h"

// A command offered to the window from another thread of the process: the
// arguments of the class library's command routing.
struct ServerLogCommand {
  UINT id;
  int code;
  void* extra;
  AFX_CMDHANDLERINFO* info;
};

class CPro2WndLogDlg : public CDialog {
  DECLARE_DYNAMIC(CPro2WndLogDlg)
  DECLARE_MESSAGE_MAP()
 public:
  enum FixedList { kAll, kStatus, kAlarm, kFixedLists };
  static constexpr UINT_PTR kWatchTimer = 1;     // widening, placement, pipe watch
  static constexpr UINT_PTR kRegisterTimer = 2;  // one shot: register with the server
  static constexpr UINT kWatchMs = 500;
  static constexpr UINT kRegisterMs = 1000;

  CPro2WndLogDlg();
  ~CPro2WndLogDlg() override;

  // On the window's thread, to the end: makes the window; when no other
  // window is the process's open one, becomes it, shows itself and runs
  // until closed, then stops being it; last it takes down its source lists
  // and its window.
  void Run();

  // --- on the pipe reader's thread
  // The list of a source, made (on the window's thread) when it is new;
  // null when it cannot be made.
  CPro2WndLogWnd* SourceList(const PRO2SOURCEID& source);
  // Removes a source's list and tab; false when it has none.
  bool DeleteList(const PRO2SOURCEID& source);

  // --- state, for the tray and for tests
  int TabCount() const;
  std::wstring TabLabel(int tab) const;
  CPro2WndLogWnd* TabList(int tab) const;
  CPro2WndLogWnd* Fixed(FixedList which) { return &m_fixed[which]; }
  CPro2WndLogWnd* Shown() const { return m_shown; }
  // Selects a tab as a click on it would.
  void SelectTab(int tab);

  // The message that offers a command to the window on its own thread
  // (lParam: the ServerLogCommand); nonzero when the window took it.
  static UINT OfferedCommandMessage();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override {}  // Escape and Enter do not end the window
  void OnOK() override {}
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnClose();
  void OnDestroy();
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnMoving(UINT edge, LPRECT rect);
  void OnSizing(UINT edge, LPRECT rect);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  BOOL OnMouseWheel(UINT keys, short delta, CPoint screen);
  void OnTabChange(NMHDR* header, LRESULT* result);
  LRESULT OnCreateList(WPARAM resultSlot, LPARAM sourceId);
  LRESULT OnDeleteList(WPARAM, LPARAM sourceId);
  LRESULT OnSettingsChange(WPARAM, LPARAM);
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  LRESULT OnOfferedCommand(WPARAM, LPARAM call);

 private:
  void ShowSelected();
  void MoveTab(int delta);
  void PlaceInCorner();
  void WidenToContent();
  // The width the shown list asks of the window beyond its display area.
  int ContentWidth(bool withFrame) const;
  void Register();
  void TakeDownSourceLists();

  CTabCtrl m_tabs;
  HICON m_large = nullptr;
  HICON m_small = nullptr;
  CPro2WndLogWnd m_fixed[kFixedLists];
  CExecutionLock m_mapLock;  // guards m_sources
  std::map<uint64_t, CPro2WndLogWnd*> m_sources;
  CPro2WndLogWnd* m_shown = nullptr;
  CRect m_savedRect;
  bool m_running = false;
  bool m_registerPending = false;
};
