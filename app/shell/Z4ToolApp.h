#pragma once
// The application object: decides the role from the command line, owns the
// process-wide objects of every role and runs the common shut-down once.
#include <windows.h>

#include <string>

#include "app/language/Language.h"
#include "foundation/profile/FontSize.h"
#include "foundation/profile/Profile.h"
#include "app/service/ComModule.h"
#include "classlib/core/ClassLib.h"
#include "foundation/logfile/LogFile.h"

namespace z4 {

class CZ4ToolApp : public CWinApp {
 public:
  CZ4ToolApp();
  ~CZ4ToolApp() override;

  // TRUE keeps the process in its message loop; FALSE ends it with the
  // exit code that ExitInstance returns.
  BOOL InitInstance() override;
  BOOL InitInstance(int argc, wchar_t** argv);
  int Run() override;
  int ExitInstance() override;
  // The common shut-down, effective once per process, from any thread.
  void Shutdown();
  LONG ShutdownCounter() const { return m_shutdownCounter; }
  int ExitCode() const { return m_exitCode; }

  // The profile functions: every value as UTF-8 text in the user's INI file.
  UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) override;
  BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) override;
  CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr) override;
  BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) override;
  BOOL GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes) override;
  BOOL WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes) override;
  CString GetDataFilePath(LPCWSTR section, LPCWSTR key, LPCWSTR defaultName);

  // Languages and help.
  void LoadLanguage();
  void UnloadLanguage() { m_language.Unload(); }
  virtual void OpenHelpTopic(LPCWSTR topic) { m_language.OpenHelpTopic(topic); }
  CLanguage& Language() { return m_language; }

  // The window's title followed by the version text.
  static void AppendVersionToTitle(HWND window);

  // The server role.
  void ServiceMain(DWORD argc, LPWSTR* argv);
  DWORD ServiceCtrlHandler(DWORD control);
  void RunServer();
  bool IsServerRole() const { return m_status.dwCurrentState != 0; }
  DWORD ServiceState() const { return m_status.dwCurrentState; }
  // A line in the Windows event log; only in the server role.
  void ReportServerEvent(LPCWSTR format, ...);

  CProfile& Profile() { return m_profile; }
  CFontSizeSetting& FontSize() { return m_fontSize; }
  CLogFile& ActivityLog() { return m_log; }
  bool UseGroups() const { return m_useGroups; }
  bool UseMetric() const { return m_metric; }
  bool SeparateMeasures() const { return m_separateMeasures; }
  UINT SettingChangeMessage() const { return m_settingChangeMessage; }

  // Dispatches up to 10 waiting messages; 0 when the quit message came (it
  // is posted again, so that the message loop still ends).
  int PumpWaitingMessages();

  // Work that the common shut-down does for parts of the program that hook
  // in (tray, automatic backup); each may be empty.
  struct ShutdownSteps {
    void (*stopTray)() = nullptr;
    void (*stopAutoBackup)() = nullptr;
  };
  ShutdownSteps& Steps() { return m_steps; }

 private:
  BOOL HandleSwitch(const wchar_t* sw, int index, int argc, wchar_t** argv);
  BOOL ServerRole();
  BOOL GuiRole();
  BOOL TrayRole();
  BOOL RunHiddenServer();
  BOOL End(int code) { m_exitCode = code; return FALSE; }
  void ReportStatus();
  void OpenActivityLog(bool server);

  CProfile m_profile;
  CFontSizeSetting m_fontSize;
  CZ4ToolModule m_module;
  CLogFile m_log;
  CLanguage m_language;
  ShutdownSteps m_steps;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_serverMutex = nullptr;
  HANDLE m_guiMutex = nullptr;
  HANDLE m_trayMutex = nullptr;
  HWND m_serverWindow = nullptr;
  SERVICE_STATUS m_status{};
  SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
  volatile LONG m_shutdownCounter = 0;
  UINT m_settingChangeMessage = 0;
  bool m_useGroups = true;
  bool m_chosenUseGroups = true;
  bool m_metric = false;
  bool m_separateMeasures = false;
  bool m_foregroundServer = false;
  bool m_serverRoleWanted = false;
  int m_exitCode = 0;
};

// The application object of this process.
CZ4ToolApp& App();

// The shell library's version as (major << 16) | minor, the old 4.7x
// versions mapped to 3.0 / 4.0 / 4.01, anything older to 0.
DWORD ConvertShellVersion(DWORD major, DWORD minor);
inline constexpr DWORD kMinimumShellVersion = 0x50000;  // Internet Explorer 5.0

// The role the command line asks for: true when "/SERVICE" is given and no
// switch that ends the walk comes before the walk ends.
bool CommandLineWantsServer(int argc, wchar_t** argv);

}  // namespace z4
