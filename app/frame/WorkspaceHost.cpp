#include "app/frame/WorkspaceHost.h"

#include "app/shell/WorkspaceSetup.h"
#include "workspace/container/WorkspaceContainer.h"

namespace z4 {

CWnd* CreateWorkspaceWindow(CWnd* frame, UINT id) { return CreateWorkspaceContainer(frame, id, AppWorkspaceSetup()); }

}  // namespace z4
