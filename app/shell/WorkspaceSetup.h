#pragma once
// What the device workspace window needs from the application: its
// activity protocol, its profile and the group-display setting. The main
// frame's workspace factory hands this to CreateWorkspaceContainer.
#include "workspace/container/WorkspaceContainer.h"

namespace z4 {

WorkspaceSetup AppWorkspaceSetup();

}  // namespace z4
