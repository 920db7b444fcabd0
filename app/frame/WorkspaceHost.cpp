/*
 * Keeps the concrete workspace class out of the frame, which holds a plain CWnd pointer.
 */
#include "app/frame/WorkspaceHost.h"

#include "app/shell/WorkspaceSetup.h"
#include "foundation/texts/Texts.h"
#include "workspace/container/WorkspaceContainer.h"

namespace z4 {

CWnd* CreateWorkspaceWindow(CWnd* frame, UINT id) {
  return CreateWorkspaceContainer(frame, id, AppWorkspaceSetup());
}

// The cast gives null for a null pointer or another class; then just the mode is set.
void SwitchReadOnly(CWnd* workspace, bool on) {
  if (auto* container = dynamic_cast<CWorkspaceContainer*>(workspace); container && container->m_hWnd)
    container->SwitchReadOnly(on);
  else
    SetReadOnlyMode(on ? TRUE : FALSE);
}

}  // namespace z4
