#pragma once
// The workspace tree of the real program read from another process: item
// texts through a buffer in the program's memory, children and top items.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace roles {

std::wstring ItemText(HANDLE process, HWND tree, HTREEITEM item);
HTREEITEM Next(HWND tree, HTREEITEM h, UINT code);
std::vector<std::wstring> ChildTexts(HANDLE process, HWND tree, HTREEITEM parent);
// The item below the root with this text, or null.
HTREEITEM TopItem(HANDLE process, HWND tree, const std::wstring& text);
// The tree of the main window's workspace pane, or null.
HWND WorkspaceTree(HWND mainWindow);

}  // namespace roles
