#pragma once
// One list of the live server log window: the lines of a log source, or one
// of the window's fixed lists ("All", "Status", "Alarm"), kept in time order
// by the live list store, which also hands every line on to its targets.
// Lines come from the pipe reader's thread; the window shows them on its own.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/lists/ListWnd.h"
#include "protolog/handlers/Pro2LogListMsg.h"
#include "protolog/lines/LiveLogList.h"
#include "protolog/lines/LogLines.h"

class CPro2WndLogWnd : public CListWnd {
  DECLARE_DYNAMIC(CPro2WndLogWnd)
  DECLARE_MESSAGE_MAP()
 public:
  // The list's title ("%s:%d" of the server's address and port) and COM
  // number; empty and 0 for the fixed lists.
  CPro2WndLogWnd(const std::wstring& title = std::wstring(), unsigned com = 0);
  ~CPro2WndLogWnd() override;

  // A hidden child of the dialog, with the proportional font.
  BOOL CreateHidden(CWnd* parent, UINT id);

  void SetTargets(const z4::protolog::CLiveLogList::Targets& targets) { m_store.SetTargets(targets); }
  z4::protolog::CLiveLogList& Store() { return m_store; }
  // Called with -1 or +1 when the user asks for the tab before or after.
  void SetMoveTab(std::function<void(int)> moveTab) { m_moveTab = std::move(moveTab); }

  void SetDeviceName(const std::wstring& name);
  std::wstring DeviceName() const;
  // The line of a live list message, added at its record's time.
  void AddRecord(const PRO2LOGLISTMSG& message);
  void AddLine(uint64_t time, const std::wstring& line) { m_store.AddLine(time, line); }

  CString GetHeaderText() override;
  // Lines come in by their time, not only at the end: the shown lines are
  // fetched afresh.
  void Refresh() override;
  BOOL Reset() override;
  int GetLineCount() override;
  BOOL GetLines(int first, int count, CStringArray* lines) override;

 protected:
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnKeyDown(UINT key, UINT repeat, UINT flags);

 private:
  z4::protolog::CLiveLogList m_store;
  mutable std::mutex m_sourceLock;  // the device name comes later, from the reader
  z4::protolog::LiveSource m_source;
  std::function<void(int)> m_moveTab;
};
