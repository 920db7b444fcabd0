#pragma once
// Reading the workspace's tree control in tests: item texts, the walk by
// labels from the root, child lists.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace treetest {

inline std::wstring Text(HWND tree, HTREEITEM h) {
  wchar_t buf[512] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = h;
  it.pszText = buf;
  it.cchTextMax = 512;
  SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&it);
  return buf;
}

inline HTREEITEM Next(HWND tree, HTREEITEM h, UINT code) {
  return (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, code, (LPARAM)h);
}

inline std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM parent) {
  std::vector<std::wstring> out;
  for (HTREEITEM c = Next(tree, parent, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT))
    out.push_back(Text(tree, c));
  return out;
}

// The tree item reached by the labels from the root.
inline HTREEITEM Find(HWND tree, const std::vector<std::wstring>& path) {
  HTREEITEM at = Next(tree, nullptr, TVGN_ROOT);
  for (const auto& label : path) {
    HTREEITEM c = Next(tree, at, TVGN_CHILD);
    while (c && Text(tree, c) != label) c = Next(tree, c, TVGN_NEXT);
    if (!c) return nullptr;
    at = c;
  }
  return at;
}

}  // namespace treetest
