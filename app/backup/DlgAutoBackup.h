#pragma once
// The automatic backup's settings dialog: the schedule, the servers to back
// up (the local server's list and the servers added by hand, checked when
// chosen), the folder and the file-name pattern with a preview. OK writes
// "SYSTEM.INI" and wakes the scheduler of the server; Cancel writes nothing.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/backup/AutoBackup.h"
#include "app/backup/BackupServerList.h"
#include "classlib/window/WindowLib.h"
#include "devicelink/protocol/RemoteCommands.h"

// Where the dialog learns of servers; the program asks the local server
// through the process's pipe client.
class IBackupServerSource {
 public:
  virtual ~IBackupServerSource() = default;
  virtual bool GetServers(SERVER_LIST& list) = 0;
  virtual bool GetServerInfo(const char* ip, uint16_t port, SERVER_INFO& info) = 0;
};

class CDlgAutoBackup : public CDialog {
 public:
  static constexpr DWORD kServerInfoTimeoutMs = 10000;

  // A null source asks the local server. The settings are read from iniPath.
  explicit CDlgAutoBackup(CWnd* parent, IBackupServerSource* source = nullptr,
                          std::wstring iniPath = AutoBackupIniPath());
  ~CDlgAutoBackup() override;

  // The hand-added servers as the dialog holds them now.
  const std::vector<backup::ServerEntry>& AddedServers() const { return m_added; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void WarnIfRefused(const AutoBackupChoice& choice);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  void RefreshServerList();
  void OnAddServer();
  void OnDeleteServer();
  void UpdateDeleteButton();
  void OnListRightClick();
  void OnEnableClicked();
  void OnFrequencyChange();
  void OnBrowse();
  void UpdateExample();
  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
  std::wstring Text(int id) const;
  bool Checked(int item) const;

  std::wstring m_ini;
  AutoBackupSettings m_settings;
  std::unique_ptr<IBackupServerSource> m_ownSource;
  IBackupServerSource* m_source;
  std::vector<backup::ServerEntry> m_shown, m_added;
  HICON m_smallIcon = nullptr, m_largeIcon = nullptr;
  bool m_initialised = false;
  CListCtrl m_list;
};

// Command 34077: runs the dialog modally, once at a time in this process.
void ShowAutoBackupDialog();
