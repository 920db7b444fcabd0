#pragma once
// The server's logging jobs in one dialog: a tree of the jobs under the
// workplace with their servers and logged COM ports, logging switched on and
// off by the root's icon, a job included or excluded by its icon, renamed in
// place, added, edited and removed, and the selected job's settings beside
// the tree. Everything is read from and written to the server through the
// log configuration it was given.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/ui/Geometry.h"
#include "protolog/dialogs/Pro2LogTreeCtrl.h"
#include "protolog/dialogs/ServerPing.h"

class CPro2LogCfgClient;
class CPro2LogJobClient;

class CPro2LogOptsDlg : public CDialog {
 public:
  CPro2LogOptsDlg(CWnd* parent, CPro2LogCfgClient* cfg);
  ~CPro2LogOptsDlg() override;

  virtual bool BindControl(UINT, const Geometry::Constraint&) { return false; }
  virtual void UnbindControl(UINT) {}

  // The dialog's own wait while the server switches logging: how long at
  // most, in ms (the switch runs on the server's thread).
  static constexpr DWORD kSwitchWaitMs = 30000;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  void Fill();
  // The job of an item or of the item above it; -1 for none.
  int JobOf(HTREEITEM item) const;
  HTREEITEM JobItem(int job) const;
  void ShowJob(int job);
  void Switch(HTREEITEM item);
  void OnAdd();
  void OnEdit();
  void OnRemove();
  int SelectedJob() const;
  void RunJobDialog(int job);
  void Close();
  // The ping cycle over the servers and COM ports of all jobs.
  std::vector<HTREEITEM> PingItems() const;
  void PingNext();
  void OnPingAnswer(const PingBlock& answer);

  CPro2LogCfgClient* m_cfg;
  CPro2LogTreeCtrl m_tree;
  std::vector<std::unique_ptr<CPro2LogJobClient>> m_jobs;
  HICON m_smallIcon = nullptr, m_largeIcon = nullptr;
  HCURSOR m_hand = nullptr;
  bool m_waiting = false;
  bool m_closed = false;
  logoptions::CPingCycle m_ping;
};
