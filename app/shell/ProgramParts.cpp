// What the program's parts ask of the application object, handed to them at
// start: the welding sheet's settings and export profile, the placement profile, the list
// windows' host, the dialog kit's font size and the automatic backup's
// settings dialog.
#include <windows.h>
#include <mmsystem.h>

#include "app/backup/DlgAutoBackup.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/lists/ListHost.h"
#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/Placement.h"
#include "protolog/dialogs/LogOptions.h"
#include "protolog/serverlogwindow/ServerLogWindow.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/object/WeldStatus.h"
#include "welddata/texts/WeldTexts.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/views/win/MessView.h"

namespace z4 {
namespace {

int AppFontSize() { return App().GetFontSize(); }
void AppChangeFontSize(int delta) { App().ChangeFontSize(delta); }
void AppOpenHelpTopic(LPCWSTR topic) { App().OpenHelpTopic(topic); }

}  // namespace

void CZ4ToolApp::ChangeFontSize(int delta) {
  if (m_fontSize.Change(delta, timeGetTime())) PostMessageW(HWND_BROADCAST, m_settingChangeMessage, 0, 0);
}

void CZ4ToolApp::ConnectProgramParts() {
  SetWeldSettings(&m_weldSettings);
  SetWeldTexts(&m_weldTexts);
  SetWeldStatus(&m_weldStatus);
  CSchweissView::SetExportProfile(&m_profile);
  CMessView::SetExportProfile(&m_profile);
  SetPlacementProfile(&m_placementStore);
  SetKitFontSizeProvider(AppFontSize);
  lists::Host host;
  host.fontSize = AppFontSize;
  host.changeFontSize = AppChangeFontSize;
  host.openHelpTopic = AppOpenHelpTopic;
  // Delete in a list window inside the workspace is the workspace's Delete,
  // which confirms first.
  host.deviceContainerClass = RUNTIME_CLASS(CWorkspaceContainer);
  lists::SetHost(host);
  lists::SetActivityProtocol(&m_log);
  m_logWindows.showAutoBackupDialog = ShowAutoBackupDialog;
  m_logWindows.openLogOptions = ShowPro2LogOptions;
  m_logWindows.closeLogOptions = [] { return ClosePro2LogOptions(); };
  m_logWindows.showServerLogWindow = ShowServerLogWindow;
  m_logWindows.isServerLogWindowVisible = IsServerLogWindowVisible;
}

void CZ4ToolApp::DisconnectProgramParts() {
  m_logWindows.showAutoBackupDialog = nullptr;
  m_logWindows.closeLogOptions = nullptr;
  m_logWindows.showServerLogWindow = nullptr;
  m_logWindows.isServerLogWindowVisible = nullptr;
  lists::SetActivityProtocol(nullptr);
  lists::SetHost(lists::Host{});
  SetKitFontSizeProvider(nullptr);
  if (GetPlacementProfile() == &m_placementStore) SetPlacementProfile(nullptr);
  CSchweissView::SetExportProfile(nullptr);
  CMessView::SetExportProfile(nullptr);
  if (WeldStatus() == &m_weldStatus) SetWeldStatus(nullptr);
  if (&WeldTexts() == &m_weldTexts) SetWeldTexts(nullptr);
  if (&WeldSettings() == &m_weldSettings) SetWeldSettings(nullptr);
}

}  // namespace z4
