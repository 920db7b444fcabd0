/*
 * Stamps device settings by handing them, with the current access stamp, to
 * devicestamp::StampAccess.
 */
#include <winsock2.h>

#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/DeviceStamp.h"
#include "workspace/views/win/UserStamp.h"

void CWorkspaceContainer::StampDeviceSettings(DeviceSettingsBlock& settings) {
  devicestamp::StampAccess(settings, CurrentAccessStamp());
}
