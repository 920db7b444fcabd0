/*
 * Fills the structure through which the workspace reaches the application's log, profile, images,
 * backup functions and surveillance window; the log and profile are pointers into the application
 * object, which must outlive their use.
 */
#include "app/shell/WorkspaceSetup.h"

#include "app/backup/BackupDevice.h"
#include "app/backup/BackupPassword.h"
#include "app/backup/MachinePasswords.h"
#include "app/shell/Splash.h"
#include "app/shell/Z4ToolApp.h"
#include "protolog/surveillance/win/WatchFiles.h"
#include "protolog/surveillance/win/WatchReports.h"
#include "protolog/surveillance/win/WatchWnd.h"
#include "resources/ids/app.h"

namespace z4 {

WorkspaceSetup AppWorkspaceSetup() {
  WorkspaceSetup setup;
  setup.log = &App().ActivityLog();
  setup.profile = &App().Profile();
  setup.useGroups = App().Profile().GetInt(L"Setup", L"Z4UseGroups", 1) != 0;
  setup.germanTexts = _wcsicmp(App().Language().Current().c_str(), L"deutsch") == 0;
  setup.smallImages = App().ImageLists().Get(16, false);
  setup.watchReport = [](const uint8_t* report, size_t size) { AppendWatchReport(report, size); };
  setup.watchFileLock = &SurveillanceFileLock();
  // Copied by value into the factory below, which may run after the local setup is gone.
  const bool useGroups = setup.useGroups;
  setup.watchView = [useGroups](CWnd* parent, UINT id, const RECT& r) -> std::unique_ptr<CWnd> {
    auto w = std::make_unique<CWatchWnd>(useGroups);
    // On failure the unique_ptr frees the window object and the caller gets null.
    if (!w->CreateList(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parent, id)) return nullptr;
    return w;
  };
  setup.backupPassword = [] { return GetBackupPassword(); };
  setup.writeBackup = [](const wchar_t* file, const uint8_t* image) { return WriteBackupArchive(file, image); };
  setup.dataPassword = [](datafiles::Password p) { return GetDataFilePassword(p); };
  // The splash stays up until the last copy of the returned pointer is released.
  setup.closingSplash = []() -> std::shared_ptr<void> { return std::make_shared<CSplash>(IDD_SPLASH); };
  return setup;
}

}  // namespace z4
