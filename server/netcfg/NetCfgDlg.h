#pragma once
// The addresses of a device network that a port scans or watches: a tree of
// all 510 addresses with check boxes, buttons that check groups of them, a
// search that checks the addresses where a machine answers, and named
// presets kept in the profile. OK writes the mask and the presets; Cancel
// writes nothing.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "devicelink/protocol/DevAddr.h"

class CRemoteComPort;
class CWinThread;
namespace z4 {
class CProfile;
}

// How the search reads a block of one address; the program reads through the
// port's server.
class INetProbe {
 public:
  virtual ~INetProbe() = default;
  // Block `block` (256 bytes) of node 1-255, channel 0/1; false when the
  // address did not answer.
  virtual bool ReadBlock(int node, int channel, uint8_t block, uint8_t out[256]) = 0;
};

// The program's probe: reads through the port's server.
std::unique_ptr<INetProbe> MakeRemotePortProbe(CRemoteComPort* port);
// The same addresses (network 1, the channel with bit 7 set, the probe's
// time limit) read by `read`, for a port that another thread drives.
std::unique_ptr<INetProbe> MakeReadingProbe(std::function<bool(const Z4_DEV_ADDR&, uint8_t*)> read);

class CZ4NetCfgDlg : public CDialog {
 public:
  static constexpr DWORD kProbeTimeLimitMs = 3000;
  static constexpr uint8_t kIdentBlock = 24;
  static constexpr uint8_t kNameBlock = 32;

  // maskKey: the key of the mask in "Z4Network"; presetsSection: the
  // profile section of the presets.
  CZ4NetCfgDlg(CWnd* parent, CRemoteComPort* port, z4::CProfile& profile, std::wstring maskKey,
               std::wstring presetsSection, std::wstring caption);
  CZ4NetCfgDlg(CWnd* parent, INetProbe* probe, z4::CProfile& profile, std::wstring maskKey,
               std::wstring presetsSection, std::wstring caption);
  ~CZ4NetCfgDlg() override;

  bool Searching() const { return m_running.load(); }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 private:
  std::vector<HTREEITEM> Items() const;
  bool ApplyMask(const std::wstring& mask);
  std::wstring MaskFromTree() const;
  bool Checked(HTREEITEM item) const;
  void SetChecked(HTREEITEM item, bool on);
  void AddPreset(const std::wstring& name, const std::wstring& mask);
  int SelectedPreset() const;
  std::vector<std::wstring> PresetNames(int except) const;
  bool RefuseName(const std::wstring& name, const std::vector<std::wstring>& others);
  void OnApplyPreset();
  void OnSavePreset();
  void OnDeletePreset();
  void UpdateDeleteButton();
  bool EndRename(int item, const wchar_t* text);
  bool WriteProfile();

  void OnFind();
  void StartSearch();
  void StopSearchAndWait();
  static UINT SearchThread(LPVOID self);
  void Search();

  CListCtrl m_presets;
  CTreeCtrl m_tree;
  std::wstring m_caption;
  std::wstring m_maskKey;
  std::wstring m_presetsSection;
  z4::CProfile& m_profile;
  std::unique_ptr<INetProbe> m_ownProbe;
  INetProbe* m_probe;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  CWinThread* m_thread = nullptr;
};

// The port commands' road to the dialog: edits the scan mask ("ScanWhat" +
// port key) or, with watch, the surveillance mask ("WatchWhat" + port key)
// of a port, with the presets of "Z4NetworkProfiles". True when the stored
// mask changed.
bool EditPortAddressMask(CWnd* owner, INetProbe* probe, z4::CProfile& profile, const std::wstring& portKey,
                         bool watch, const std::wstring& caption);
