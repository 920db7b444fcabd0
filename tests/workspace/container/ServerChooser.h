#pragma once
// Answers the server choice when it shows on this thread: selects the row of
// the given address text (and port text, when one is given) once the list
// holds it, then presses OK (after 15 s without it too). Started by a thread
// timer before the command that opens the dialog.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "resources/ids/connect.h"

struct ServerChooser {
  static inline std::wstring address;
  static inline std::wstring port;
  static inline bool seen = false;
  static inline bool chosen = false;
  static inline int waited = 0;

  static BOOL CALLBACK Find(HWND h, LPARAM l) {
    if (IsWindowVisible(h) && GetDlgItem(h, IDC_CONNECT_LIST)) *reinterpret_cast<HWND*>(l) = h;
    return TRUE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), Find, reinterpret_cast<LPARAM>(&dlg));
    if (!dlg || seen) return;
    HWND list = GetDlgItem(dlg, IDC_CONNECT_LIST);
    int row = -1;
    for (int i = 0; i < ListView_GetItemCount(list) && row < 0; ++i) {
      wchar_t text[64] = {}, portText[16] = {};
      ListView_GetItemText(list, i, 2, text, 64);
      ListView_GetItemText(list, i, 3, portText, 16);
      if (address == text && (port.empty() || port == portText)) row = i;
    }
    if (row < 0 && ++waited < 300) return;
    seen = true;
    if (row >= 0) {
      ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      chosen = true;
    }
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDOK));
  }
  // Runs the command with the answerer armed; true when the dialog showed.
  template <typename Command>
  static bool Answer(const std::wstring& addressText, const std::wstring& portText, Command command) {
    address = addressText;
    port = portText;
    seen = chosen = false;
    waited = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, Tick);
    command();
    KillTimer(nullptr, timer);
    return seen;
  }
};
