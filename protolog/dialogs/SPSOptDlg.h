#pragma once
// The PLC link of one logging job: where the SIMATIC S5/S7 is, the memory
// area the part number is fetched from and written back to, and a test of
// the link through the server. Values are kept within the limits of the
// chosen area while the user types; OK sends them to the server.
#include <winsock2.h>
#include <windows.h>

#include <initializer_list>

#include "classlib/window/WindowLib.h"
#include "protolog/plc/S5Frames.h"

class CPro2LogJobClient;

class CSPSOptDlg : public CDialog {
 public:
  CSPSOptDlg(CWnd* parent, CPro2LogJobClient* job);

  // Reads the job's settings first: when the server does not answer, says
  // so and shows nothing (IDCANCEL), so that no zeroed settings can be saved.
  INT_PTR DoModal() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  void InitSpin(int spinId, int editId, int low, int high, int value);
  // A data block's number: label, edit and spin shown and enabled, or not.
  void ShowDbNumber(std::initializer_list<int> ids, bool show);
  void ApplyFetchArea();
  void ApplyWriteArea();
  void SetRange(int spinId, int editId, int low, int high, int digits);
  // The edit's value clamped into its spin's range, back into both.
  void ClampEdit(int editId, int spinId, int delta = 0);
  int SpinOf(int editId) const;
  int Area(int listId) const;
  PRO2SPSSETTINGS FromControls() const;
  // Sends what the controls show; false (with a message) when the server
  // did not take it.
  bool Save();
  void OnTest();

  CPro2LogJobClient* m_job;
  PRO2SPSSETTINGS m_settings{};
  int m_waiting = 0;  // a test runs: the wait cursor stays
};
