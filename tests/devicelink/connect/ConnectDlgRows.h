#pragma once
// Reading and driving the server choice dialog from its controls, as a
// user sees it: the rows' texts, the column headers, the selection.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "resources/ids/connect.h"

namespace connecttest {

inline void Click(HWND dlg, int id) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

inline HWND List(HWND dlg) { return GetDlgItem(dlg, IDC_CONNECT_LIST); }

// Every row as "name|version|address|port|holder".
inline std::vector<std::wstring> Rows(HWND dlg) {
  std::vector<std::wstring> rows;
  const int n = ListView_GetItemCount(List(dlg));
  for (int i = 0; i < n; ++i) {
    std::wstring row;
    for (int c = 0; c < 5; ++c) {
      wchar_t buf[256] = {};
      ListView_GetItemText(List(dlg), i, c, buf, 256);
      row += (c ? L"|" : L"") + std::wstring(buf);
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::wstring Header(HWND dlg, int column) {
  wchar_t buf[64] = {};
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = 64;
  SendMessageW(List(dlg), LVM_GETCOLUMNW, column, (LPARAM)&col);
  return buf;
}

inline void SelectRow(HWND dlg, int row) {
  ListView_SetItemState(List(dlg), -1, 0, LVIS_SELECTED);
  if (row >= 0) ListView_SetItemState(List(dlg), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// The first row whose text starts with `start`; -1 when none does.
inline int RowOf(HWND dlg, const std::wstring& start) {
  std::vector<std::wstring> rows = Rows(dlg);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rfind(start, 0) == 0) return int(i);
  return -1;
}

}  // namespace connecttest
