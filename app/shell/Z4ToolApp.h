#pragma once
// The application object: decides the role from the command line, owns the
// process-wide objects of every role and runs the common shut-down once.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/language/Language.h"
#include "app/shell/GdiPlusSession.h"
#include "app/shell/ImageLists.h"
#include "foundation/profile/FontSize.h"
#include "foundation/profile/Profile.h"
#include "app/service/ComModule.h"
#include "classlib/core/ClassLib.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/ui/ProfilePlacement.h"
#include "server/access/SecureObject.h"
#include "welddata/compute/Materials.h"
#include "welddata/win/ProfileWeldSettings.h"
#include "welddata/win/StatusBarWeldStatus.h"
#include "welddata/win/WinWeldTexts.h"

namespace z4 {

class CZ4ToolApp : public CWinApp {
  DECLARE_MESSAGE_MAP()

 public:
  CZ4ToolApp();
  ~CZ4ToolApp() override;

  // TRUE keeps the process in its message loop; FALSE ends it with the
  // exit code that ExitInstance returns.
  BOOL InitInstance() override;
  BOOL InitInstance(int argc, wchar_t** argv);
  int Run() override;
  int ExitInstance() override;
  // Applies a language or grouping change the user chose: the main window
  // is made anew (after asking).
  BOOL OnIdle(LONG count) override;

  // The GUI's main window comes from the program's frame code; the program
  // names the function that makes and shows it.
  using MainWindowFactory = CWnd* (*)(int showCommand);
  void SetMainWindowFactory(MainWindowFactory factory) { m_mainWindowFactory = factory; }
  // (Re)creates and shows the main window; false when it cannot be made.
  bool CreateMainWindow();
  // The user's choices that take effect when the main window is made anew.
  void ChooseLanguage(const std::wstring& name) { m_pendingLanguage = name; }
  void ChooseUseGroups(bool useGroups) { m_chosenUseGroups = useGroups; }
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
  // Fills a language pop-up (ids from 33002) for the commands of this object.
  void BuildLanguageMenu(HMENU menu) { m_languageItems = m_language.BuildMenu(menu); }
  // The language of a language-menu command made the one stored for the next
  // start; false when it is the one in force (or no language has the id).
  bool StoreLanguageOf(UINT command);

  // The window's title followed by the version text.
  static void AppendVersionToTitle(HWND window);

  // The tray process: its icon is the main window. StopTray also closes the
  // log windows and the notices; ForgetTray drops the pointer at the end of
  // the Windows session.
  void StartTray();
  void StopTray();
  void StopTrayWindows();
  void ForgetTray(CWnd* tray) {
    if (m_tray == tray) m_tray = nullptr;
  }
  CWnd* Tray() const { return m_tray; }

  // The server role.
  void ServiceMain(DWORD argc, LPWSTR* argv);
  DWORD ServiceCtrlHandler(DWORD control);
  void RunServer();
  bool IsServerRole() const { return m_status.dwCurrentState != 0; }
  DWORD ServiceState() const { return m_status.dwCurrentState; }
  // A line in the Windows event log; only in the server role.
  void ReportServerEvent(LPCWSTR format, ...);

  CProfile& Profile() { return m_profile; }
  // The access rights of this process.
  CSecureObject& Security() { return m_security; }
  // "Security...": the rights editor, read-only without "Edit security";
  // an applied edit is saved and every process linked to the server reloads.
  void OnSecurity();
  // Command 34070: starts the log browser ("/LOGVIEW") and returns at once.
  void OnViewLogFiles();
  // The application-wide commands (also those of the tray's menu).
  void OnAbout();
  void OnExit();
  void OnCheckUpdates();
  void OnSelectLanguage(UINT id);
  void OnUpdateLanguage(CCmdUI* ui);
  void OnSplitMeasures();
  void OnUpdateSplitMeasures(CCmdUI* ui);
  void OnMetric() { SetMetric(true); }
  void OnEnglishUnits() { SetMetric(false); }
  void OnUpdateMetric(CCmdUI* ui);
  void OnUpdateEnglishUnits(CCmdUI* ui);
  void OnUseGroups() { m_chosenUseGroups = true; }
  void OnUseSeamNumbers() { m_chosenUseGroups = false; }
  void OnUpdateUseGroups(CCmdUI* ui);
  void OnUpdateUseSeamNumbers(CCmdUI* ui);
  void OnUpdateSecurity(CCmdUI* ui);
  void OnLogging();
  void OnUpdateLogging(CCmdUI* ui);
  void OnLogWindow();
  void OnUpdateLogWindow(CCmdUI* ui);
  void OnLogOptions();
  void OnUpdateLogOptions(CCmdUI* ui);
  void OnViewLogs();
  void OnAutoBackup();
  void OnLogJobsNone();
  void OnLogJobsAll();
  void OnUpdateLogJobsNone(CCmdUI* ui);
  void OnUpdateLogJobsAll(CCmdUI* ui);
  void OnLogJob(UINT id);
  void OnUpdateLogJob(CCmdUI* ui);
  void SetMetric(bool metric);
  CFontSizeSetting& FontSize() { return m_fontSize; }
  int GetFontSize() const { return m_fontSize.Get(); }
  void SetFontSize(int size) { m_fontSize.Set(size); }
  // One step of the display font size (the keys give +10 / -10): ignored
  // within 301 ms of the last accepted change, kept within 80..240; a change
  // is told to every top-level window with "WM_Z4TOOLSETINGCHANGE".
  void ChangeFontSize(int delta);

  // Hands the program's parts what they ask of the application: the welding
  // sheet's settings, the profile for window placements, the display font
  // size, help and Delete routing of the list windows and the dialog kit, and
  // the activity protocol. InitInstance does it once the settings are read;
  // the destructor takes it back.
  void ConnectProgramParts();
  void DisconnectProgramParts();

  // The built-in material table: a count byte (12), then 256-byte entries.
  const uint8_t* GetMaterialTable() const { return ::GetMaterialTable(); }
  // The default material list, read from "Z4DefMat.Bin" on the first call
  // (null when the user gave up on a damaged file) and handed to the
  // computations; later calls return the list held.
  std::shared_ptr<const DefaultMaterialList> GetDefaultMaterials();
  // Takes a new list (the workspace's material editing) for the computations.
  void SetDefaultMaterials(std::shared_ptr<const DefaultMaterialList> list);

  const CProgramImageLists& ImageLists() const { return m_imageLists; }
  bool GdiPlusStarted() const { return m_gdiPlus.Started(); }
  CLogFile& ActivityLog() { return m_log; }
  bool UseGroups() const { return m_useGroups; }
  bool UseMetric() const { return m_metric; }
  bool SeparateMeasures() const { return m_separateMeasures; }
  UINT SettingChangeMessage() const { return m_settingChangeMessage; }

  // Dispatches up to 10 waiting messages through the thread's pump, then
  // runs the idle pass (rounds 0, 1, ... while it asks for more, at most 10):
  // command states, temporary objects; 0 when the quit message came (it is
  // posted again, so that the message loop still ends), else the count + 1.
  // A language or grouping change waits for the message loop: it makes the
  // main window anew, which the long operation that pumps may still be using.
  // Installed as the pump of long operations of every layer.
  int PumpWaitingMessages();
  // The same with the wait cursor and without keyboard input.
  int PumpWaitingMessagesBusy();

  // Work that the common shut-down does for parts of the program that hook
  // in (tray, automatic backup); each may be empty.
  struct ShutdownSteps {
    void (*stopTray)() = nullptr;
    void (*stopAutoBackup)() = nullptr;
  };
  ShutdownSteps& Steps() { return m_steps; }

  // The windows of the server's protocol logging and the automatic backup
  // dialog come with other parts of the program; while one is missing, its
  // command tells the user that it is not available.
  struct LogWindowSteps {
    void (*openLogOptions)() = nullptr;
    bool (*closeLogOptions)() = nullptr;
    void (*showServerLogWindow)(bool show) = nullptr;
    bool (*isServerLogWindowVisible)() = nullptr;
    void (*openLogBrowser)() = nullptr;  // absent: OnViewLogFiles starts the browser
    void (*showAutoBackupDialog)() = nullptr;
  };
  LogWindowSteps& LogWindows() { return m_logWindows; }
  // Closes an open "Log options" dialog (its configuration goes back).
  void CloseLogOptions();

  // Fills the log-job part of a menu from the server's list: one item per
  // job after the fixed items, "None" and "All" checked as the jobs stand.
  // Nothing without a linked global client or when the server does not answer.
  void BuildLogJobMenu(HMENU menu);
  // The list as BuildLogJobMenu last read it.
  const PRO2LOG_NAMES& LogJobs() const { return m_logJobs; }
  uint32_t LogJobCount() const { return m_logJobs.count < kMaxLogJobs ? m_logJobs.count : kMaxLogJobs; }

 private:
  int PumpWaiting(bool busy);
  BOOL HandleSwitch(const wchar_t* sw, int index, int argc, wchar_t** argv);
  BOOL ServerRole();
  BOOL GuiRole();
  BOOL TrayRole();
  // The tray with the server's notices, ended by the common shut-down.
  void AttachTray();
  // The pipe client hands the server's notices to this process's tray.
  void ShowServerNotices();
  BOOL RunHiddenServer();
  BOOL End(int code) { m_exitCode = code; return FALSE; }
  void ReportStatus();
  // The service's stop goes on: STOP_PENDING, its next check point and a
  // wait hint, told to the service manager.
  void ReportStopping();
  void OpenActivityLog(bool server);
  // A rights file that is there but could not be used: the user (or, for
  // the server, its event log) learns it, and the protocol keeps it.
  void TellUnusableRights(bool server);

  CProgramImageLists m_imageLists;
  CProfile m_profile;
  CSecureObject m_security;
  CFontSizeSetting m_fontSize;
  CProfileWeldSettings m_weldSettings{m_profile};
  // The sheet's texts from the string table (or the language library) and
  // its messages in the status bar.
  CStringTableWeldTexts m_weldTexts;
  CStatusBarWeldStatus m_weldStatus;
  CProfilePlacementStore m_placementStore{m_profile};
  CGdiPlusSession m_gdiPlus;
  bool m_defaultMaterialsRead = false;
  CZ4ToolModule m_module;
  CLogFile m_log;
  CLanguage m_language;
  ShutdownSteps m_steps;
  CWnd* m_tray = nullptr;
  LogWindowSteps m_logWindows;
  PRO2LOG_NAMES m_logJobs{};
  std::vector<std::wstring> m_languageItems;  // the language menu's items, by id
  HANDLE m_stopEvent = nullptr;
  HANDLE m_serverMutex = nullptr;
  HANDLE m_guiMutex = nullptr;
  HANDLE m_trayMutex = nullptr;
  HWND m_serverWindow = nullptr;
  HANDLE m_serverStop = nullptr;  // the named stop event of a server that is no service
  SERVICE_STATUS m_status{};
  std::mutex m_statusLock;  // the service manager's thread and the service's
  SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
  volatile LONG m_shutdownCounter = 0;
  UINT m_settingChangeMessage = 0;
  bool m_useGroups = true;
  bool m_chosenUseGroups = true;
  std::wstring m_pendingLanguage;
  bool m_idleWork = true;
  int m_pumping = 0;  // long operations pumping messages (PumpWaitingMessages)
  MainWindowFactory m_mainWindowFactory = nullptr;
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
