#pragma once
// One logging job: its servers with the COM ports it logs, its log folder
// and file name pattern with a preview of the path a new file would get,
// separate seams, and part numbers from a PLC with the PLC's own options.
// OK (and adding or deleting a server) applies everything to the server's
// job. The job's servers are pinged in turn: one that answers shows its
// computer name and the COM ports it has.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "protolog/dialogs/Pro2LogTreeCtrl.h"
#include "protolog/dialogs/ServerPing.h"

class CPro2LogJobClient;

class CPro2LogJobOptsDlg : public CDialog {
 public:
  CPro2LogJobOptsDlg(CWnd* parent, CPro2LogJobClient* job);
  ~CPro2LogJobOptsDlg() override;

  // The path the example fields give for the folder and pattern shown.
  std::wstring PreviewText() const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  void FillTree();
  void UpdatePreview();
  void UpdateButtons();
  void Toggle(HTREEITEM item);
  void Apply();
  void OnProbe();
  void OnAddServer();
  void OnDeleteServer();
  void OnBrowse();
  void OnPlcOptions();
  int ServerOf(HTREEITEM item) const;  // -1 when not a server item
  // The ping cycle over the job's servers.
  std::vector<HTREEITEM> ServerItems() const;
  void PingNext();
  void OnPingAnswer(const PingBlock& answer);
  void AddPresentPorts(HTREEITEM server, int index);

  CPro2LogJobClient* m_job;
  CPro2LogTreeCtrl m_tree;
  HICON m_smallIcon = nullptr, m_largeIcon = nullptr;
  HCURSOR m_hand = nullptr;
  bool m_ready = false;  // the fields are filled: changes update the preview
  logoptions::CPingCycle m_ping;
};
