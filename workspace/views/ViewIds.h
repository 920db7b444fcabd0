#pragma once
// Child-window ids of the right-pane views and the messages the views send
// to the workspace window.
#include <windows.h>

namespace views {
constexpr UINT kFolderViewId = 59699;
constexpr UINT kRecordViewId = 59700;
constexpr UINT kAlarmViewId = 59701;
constexpr UINT kMeasureViewId = 59704;
constexpr UINT kWatchViewId = 59707;
constexpr UINT kLogViewId = 59708;
constexpr UINT kFolderListId = 164;

// Tree commands (wParam the code, lParam the store item) posted to the
// workspace window.
constexpr UINT WM_TREE_COMMAND = WM_USER + 5;
constexpr WPARAM kTreeOpen = 1;      // select the item
constexpr WPARAM kTreeGoUp = 50;     // select the parent of the shown folder
constexpr WPARAM kTreeFocus = 51;    // the tree control takes the focus
constexpr WPARAM kTreeRefresh = 52;  // rebuild the folder view
}  // namespace views
