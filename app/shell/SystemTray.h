#pragma once
// The server side's icon in the notification area: its icon and tooltip
// show whether the local server answers, whether it logs and whether
// programs of this or another computer are connected; its menu starts the
// GUI, switches logging and its jobs, restarts or stops the server and
// offers the application-wide commands. It is the tray process's main window.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdint>

#include "classlib/window/WindowLib.h"

namespace z4 {

class CSystemTray : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kIconId = 1206;
  static constexpr UINT kCallbackMessage = WM_USER + 1001;
  static constexpr UINT_PTR kPollTimer = 1;

  CSystemTray();
  ~CSystemTray() override;
  // The hidden window, its icon and the status poll; the icon's result.
  bool Create();
  void AddIcon();
  void RemoveIcon();
  void SetIcon(UINT iconId);
  void SetTooltip(UINT stringId);
  bool IconShown() const { return m_iconShown; }
  UINT ShownIcon() const { return m_shownIcon; }
  const wchar_t* Tooltip() const { return m_data.szTip; }
  const uint8_t* ServerState() const { return m_serverState; }

  virtual LRESULT OnTrayNotification(WPARAM id, LPARAM mouseMessage);
  // Loads menu 1206 and prepares its first pop-up as it is shown; the
  // caller destroys the returned menu.
  HMENU LoadPreparedMenu(HMENU* popup);
  // True when the user agrees to stop a server that has connections.
  bool ConfirmStop();
  // One pass of the status poll.
  void Poll();

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;

 protected:
  void OnTimer(UINT_PTR id);
  void OnStartGui();
  void OnUpdateStartGui(CCmdUI* ui);
  void OnStopServer();
  void OnRestartServer();
  void OnUpdateEnabled(CCmdUI* ui) { ui->Enable(TRUE); }

 private:
  void ChooseDefaultItem();
  void PrepareMenu(HMENU popup);
  void ShowState(bool answered);
  void StartSelf(const wchar_t* arguments);

  bool m_iconShown = false;
  NOTIFYICONDATAW m_data{};
  UINT m_shownIcon = 0;
  UINT m_defaultItem = 0;
  bool m_defaultByPosition = true;
  uint8_t m_serverState[5] = {};
};
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAW) == 956, "the shell's full notification data");

}  // namespace z4
