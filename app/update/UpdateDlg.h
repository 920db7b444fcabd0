#pragma once
// The update check: reads the update folder's address, the offered version
// and, when the user installs, the setup program from the update site,
// saves it beside the program and starts it with " /autoupdate" once its
// signature and signer are verified. The dialog runs on a thread of its own.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/update/InternetSession.h"
#include "classlib/window/WindowLib.h"

namespace z4 {

// The profile's section and keys of the update check.
inline constexpr wchar_t kUpdateSection[] = L"KestrumNews";
inline constexpr wchar_t kUpdateAuto[] = L"AutoUpdate";         // int, 1
inline constexpr wchar_t kUpdateBaseUrl[] = L"UpdateBaseUrl";   // text, the maker's update folder
inline constexpr wchar_t kUpdateSigner[] = L"UpdateSigner";     // text, the setup's signer
inline constexpr wchar_t kDefaultUpdateBaseUrl[] = L"HTTPS://www.znt-welding.example/z4tool/update";

class CZ4ToolUpdDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CZ4ToolUpdDlg();
  ~CZ4ToolUpdDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
  void DoDataExchange(CDataExchange* dx) override;

  // The body of the address (a zero byte follows it), or false.
  bool Download(const std::wstring& address, std::vector<uint8_t>& body);
  uint64_t QueryContentLength(const std::wstring& address);

 protected:
  void OnTimer(UINT_PTR id);

 private:
  void Check();
  void Install();
  void SetInfo(const CString& text) { ::SetDlgItemTextW(m_hWnd, 1248, text); }
  void PumpWaiting();

  int m_autoUpdate = 1;
  std::wstring m_updateBaseUrl;
  std::string m_onlineVersion;
  int m_busy = 0;
  bool m_cancel = false;
  CInternetSession m_session;
  HICON m_smallIcon = nullptr;
  HICON m_largeIcon = nullptr;
};

// Command 34060: starts the dialog on its own thread unless one runs.
void ShowUpdateDialog();
// For the end of the program: cancels an open dialog (a download ends at its
// next block) and waits for its thread; false when it did not end in time.
bool CloseUpdateDialog(DWORD waitMs = 6000);

}  // namespace z4
