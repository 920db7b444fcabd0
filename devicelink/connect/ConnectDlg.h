#pragma once
// The server choice: a list of the computers that run the server, as the
// local server knows them plus those the user adds by name or address, a
// beep to find a machine, and the chosen server's address and port. Shown
// resizable as Geometry::CGeometryWnd<CZ4ConnectDlg>.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "classlib/window/WindowLib.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/ui/Geometry.h"

class CZ4ToolClient;

class CZ4ConnectDlg : public CDialog {
 public:
  static constexpr uint16_t kDefaultPort = 5551;
  static constexpr DWORD kServerInfoTimeoutMs = 10000;
  // The address GetSelectedServer gives for the server of this computer.
  static constexpr uint32_t kLocalServer = 0xFFFFFFFF;

  CZ4ConnectDlg(CZ4ToolClient* client, CWnd* parent);
  ~CZ4ConnectDlg() override;

  // After IDOK: the chosen server (IPv4 in network byte order).
  void GetSelectedServer(uint32_t* ipv4, uint16_t* port) const;

  // Replaced by the resizing wrapper.
  virtual bool BindControl(UINT, const Geometry::Constraint&) { return false; }
  virtual void UnbindControl(UINT) {}

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  static constexpr UINT_PTR kPlacementTimer = 1;

  void Refresh();
  void FitColumns();
  void Add();
  void Beep();
  // The record of the selected row found by its address text and port; -1
  // when no row is selected or its address does not resolve.
  int SelectedRecord(uint32_t* resolved, uint16_t* port) const;
  bool FocusInEdits() const;
  void UseAddAsDefault(bool add);

  CWnd m_ok, m_add, m_name, m_port;
  CListCtrl m_list;
  int m_selected = -1;
  CZ4ToolClient* m_client;
  std::unique_ptr<SERVER_LIST> m_shown, m_added;
  HICON m_smallIcon = nullptr, m_bigIcon = nullptr;
};
