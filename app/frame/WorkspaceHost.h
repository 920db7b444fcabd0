#pragma once
// The window that fills the main frame between its bars: the device
// workspace. The frame creates it through this one function and offers it
// every command and update query first (its OnCmdMsg).
#include "classlib/window/WindowLib.h"

namespace z4 {

// Creates the workspace as a visible child of the frame with the id; null
// on failure. The object deletes itself when its window is destroyed.
CWnd* CreateWorkspaceWindow(CWnd* frame, UINT id);

// Switches the program's read-only mode; a workspace stores its shown
// record first and shows its selection again under the new mode.
void SwitchReadOnly(CWnd* workspace, bool on);

}  // namespace z4
