#pragma once
// The application object: decides the role from the command line, owns the
// process-wide objects of every role and runs the common shut-down once.
#include <windows.h>

#include <string>

#include "app/language/Language.h"
#include "app/profile/FontSize.h"
#include "app/profile/Profile.h"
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
  LONG ShutdownCounter() const { return shutdownCounter_; }
  int ExitCode() const { return exitCode_; }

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
  void UnloadLanguage() { language_.Unload(); }
  virtual void OpenHelpTopic(LPCWSTR topic) { language_.OpenHelpTopic(topic); }
  CLanguage& Language() { return language_; }

  // The window's title followed by the version text.
  static void AppendVersionToTitle(HWND window);

  // The server role.
  void ServiceMain(DWORD argc, LPWSTR* argv);
  DWORD ServiceCtrlHandler(DWORD control);
  void RunServer();
  bool IsServerRole() const { return status_.dwCurrentState != 0; }
  DWORD ServiceState() const { return status_.dwCurrentState; }
  // A line in the Windows event log; only in the server role.
  void ReportServerEvent(LPCWSTR format, ...);

  CProfile& Profile() { return profile_; }
  CFontSizeSetting& FontSize() { return fontSize_; }
  CLogFile& ActivityLog() { return log_; }
  bool UseGroups() const { return useGroups_; }
  bool UseMetric() const { return metric_; }
  bool SeparateMeasures() const { return separateMeasures_; }
  UINT SettingChangeMessage() const { return settingChangeMessage_; }

  // Dispatches up to 10 waiting messages; 0 when the quit message came (it
  // is posted again, so that the message loop still ends).
  int PumpWaitingMessages();

  // Work that the common shut-down does for parts of the program that hook
  // in (tray, automatic backup); each may be empty.
  struct ShutdownSteps {
    void (*stopTray)() = nullptr;
    void (*stopAutoBackup)() = nullptr;
  };
  ShutdownSteps& Steps() { return steps_; }

 private:
  BOOL HandleSwitch(const wchar_t* sw, int index, int argc, wchar_t** argv);
  BOOL ServerRole();
  BOOL GuiRole();
  BOOL TrayRole();
  BOOL RunHiddenServer();
  BOOL End(int code) { exitCode_ = code; return FALSE; }
  void ReportStatus();
  void OpenActivityLog(bool server);

  CProfile profile_;
  CFontSizeSetting fontSize_;
  CZ4ToolModule module_;
  CLogFile log_;
  CLanguage language_;
  ShutdownSteps steps_;
  HANDLE stopEvent_ = nullptr;
  HANDLE serverMutex_ = nullptr;
  HANDLE guiMutex_ = nullptr;
  HANDLE trayMutex_ = nullptr;
  HWND serverWindow_ = nullptr;
  SERVICE_STATUS status_{};
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  volatile LONG shutdownCounter_ = 0;
  UINT settingChangeMessage_ = 0;
  bool useGroups_ = true;
  bool chosenUseGroups_ = true;
  bool metric_ = false;
  bool separateMeasures_ = false;
  bool foregroundServer_ = false;
  bool serverRoleWanted_ = false;
  int exitCode_ = 0;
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
