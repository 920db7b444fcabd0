#pragma once
// The application object: decides the role from the command line, owns the
// process-wide objects of every role and runs the common shut-down once.
#include <windows.h>

#include <string>
#include <vector>

#include "app/profile/FontSize.h"
#include "app/profile/Profile.h"
#include "app/service/ComModule.h"

namespace z4 {

class CZ4ToolApp {
 public:
  CZ4ToolApp();
  ~CZ4ToolApp();

  // The whole life of the process after construction: the exit code.
  int Main(int argc, wchar_t** argv);
  // TRUE keeps the process in its message loop; FALSE ends it with ExitCode().
  BOOL InitInstance(int argc, wchar_t** argv);
  int Run();
  int ExitInstance();
  // The common shut-down, effective once per process, from any thread.
  void Shutdown();
  LONG ShutdownCounter() const { return shutdownCounter_; }
  int ExitCode() const { return exitCode_; }

  // The server role.
  void ServiceMain(DWORD argc, LPWSTR* argv);
  DWORD ServiceCtrlHandler(DWORD control);
  void RunServer();
  bool IsServerRole() const { return status_.dwCurrentState != 0; }
  DWORD ServiceState() const { return status_.dwCurrentState; }

  CProfile& Profile() { return profile_; }
  CFontSizeSetting& FontSize() { return fontSize_; }
  bool UseGroups() const { return useGroups_; }
  bool UseMetric() const { return metric_; }
  bool SeparateMeasures() const { return separateMeasures_; }
  UINT SettingChangeMessage() const { return settingChangeMessage_; }

  // Dispatches up to 10 waiting messages; 0 when the quit message came (it
  // is posted again, so that the message loop still ends).
  int PumpWaitingMessages();

  // Work that the common shut-down does for parts of the program that hook
  // in (tray, switch, pipe client, automatic backup); each may be empty.
  struct ShutdownSteps {
    void (*stopTray)() = nullptr;
    void (*stopAutoBackup)() = nullptr;
    void (*destroySwitch)() = nullptr;
    void (*deleteClient)() = nullptr;
  };
  ShutdownSteps& Steps() { return steps_; }

 private:
  BOOL HandleSwitch(const wchar_t* sw, int index, int argc, wchar_t** argv);
  BOOL ServerRole();
  BOOL GuiRole();
  BOOL RunHiddenServer();
  BOOL End(int code) { exitCode_ = code; return FALSE; }
  void ReportStatus();

  CProfile profile_;
  CFontSizeSetting fontSize_;
  CZ4ToolModule module_;
  ShutdownSteps steps_;
  HANDLE stopEvent_ = nullptr;
  HANDLE serverMutex_ = nullptr;
  HANDLE guiMutex_ = nullptr;
  HWND serverWindow_ = nullptr;
  SERVICE_STATUS status_{};
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  volatile LONG shutdownCounter_ = 0;
  UINT settingChangeMessage_ = 0;
  bool useGroups_ = true;
  bool chosenUseGroups_ = true;
  bool metric_ = false;
  bool separateMeasures_ = false;
  bool settingsRead_ = false;
  bool foregroundServer_ = false;
  int exitCode_ = 0;
};

CZ4ToolApp& App();

// The shell library's version as (major << 16) | minor, the old 4.7x
// versions mapped to 3.0 / 4.0 / 4.01, anything older to 0.
DWORD ConvertShellVersion(DWORD major, DWORD minor);
inline constexpr DWORD kMinimumShellVersion = 0x50000;  // Internet Explorer 5.0

}  // namespace z4
