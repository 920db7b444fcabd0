// Names edited in the folder view: the same limits, checks and renames as
// the tree's label editor, and a refused name opens the editor again.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "workspace/container/WorkspaceContainer.h"

namespace {
constexpr UINT kReopenEntryEditor = LVM_EDITLABELW;
}

LRESULT CWorkspaceContainer::OnBeginEntryEdit(NMLVDISPINFOW* info) {
  const uint32_t item = (uint32_t)info->item.lParam;
  return BeginNameEdit(item, (HWND)::SendMessageW(info->hdr.hwndFrom, LVM_GETEDITCONTROL, 0, 0)) ? FALSE
                                                                                                 : TRUE;
}

LRESULT CWorkspaceContainer::OnEndEntryEdit(NMLVDISPINFOW* info) {
  const uint32_t item = (uint32_t)info->item.lParam;
  std::wstring text;
  if (!EndNameEdit(item, info->item.pszText, text)) return FALSE;
  HWND list = info->hdr.hwndFrom;
  if (!RenameItem(item, text)) {
    // Once the list has closed this editor.
    ::PostMessageW(list, kReopenEntryEditor, info->item.iItem, 0);
    return FALSE;
  }
  // The entry shows the tree's new label (a part's number in front); the
  // tree item was relabelled by the rename.
  const std::wstring label = m_model.Label(item);
  LVITEMW entry{};
  entry.iSubItem = 0;
  entry.pszText = const_cast<LPWSTR>(label.c_str());
  ::SendMessageW(list, LVM_SETITEMTEXTW, info->item.iItem, (LPARAM)&entry);
  NameTaken(item);
  return FALSE;
}
