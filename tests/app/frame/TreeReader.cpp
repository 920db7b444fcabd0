/*
 * Walks a tree view owned by another process through window messages. Next steps between items by
 * handle alone, while ItemText needs access to that process's memory for each label. ChildTexts
 * and TopItem combine the two over one level of children.
 */
#include "tests/app/frame/TreeReader.h"

namespace roles {

std::wstring ItemText(HANDLE process, HWND tree, HTREEITEM item) {
  struct Remote {
    TVITEMW item;
    wchar_t text[256];
  };
  auto* remote =
      static_cast<Remote*>(VirtualAllocEx(process, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
  if (!remote) return L"?";
  Remote local{};
  local.item.mask = TVIF_TEXT;
  local.item.hItem = item;
  // The tree follows this pointer in its own process, so it has to be the remote address, not
  // local.text.
  local.item.pszText = remote->text;
  // One below the array's 256, so the last element stays zero from local{} and the text copied
  // back is terminated.
  local.item.cchTextMax = 255;
  SIZE_T moved = 0;
  WriteProcessMemory(process, remote, &local, sizeof(local), &moved);
  std::wstring text = L"?";
  if (SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)remote) &&
      ReadProcessMemory(process, remote, &local, sizeof(local), &moved))
    text = local.text;
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return text;
}

HTREEITEM Next(HWND tree, HTREEITEM h, UINT code) {
  return (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, code, (LPARAM)h);
}

std::vector<std::wstring> ChildTexts(HANDLE process, HWND tree, HTREEITEM parent) {
  std::vector<std::wstring> out;
  for (HTREEITEM c = Next(tree, parent, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT))
    out.push_back(ItemText(process, tree, c));
  return out;
}

HTREEITEM TopItem(HANDLE process, HWND tree, const std::wstring& text) {
  HTREEITEM root = Next(tree, nullptr, TVGN_ROOT);
  // Only direct children of the first root are compared; with duplicate texts the first wins.
  for (HTREEITEM c = Next(tree, root, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT))
    if (ItemText(process, tree, c) == text) return c;
  return nullptr;
}

HWND WorkspaceTree(HWND mainWindow) {
  constexpr UINT kPaneId = 59648;
  HWND pane = GetDlgItem(mainWindow, kPaneId);
  return pane ? FindWindowExW(pane, nullptr, WC_TREEVIEWW, nullptr) : nullptr;
}

}  // namespace roles
