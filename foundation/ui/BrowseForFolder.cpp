/*
 * Runs the shell's folder dialog modally, with a callback that selects the start folder once the
 * dialog exists.
 */
#include "foundation/ui/BrowseForFolder.h"

#include <objbase.h>
#include <shlobj.h>

namespace {

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM param, LPARAM start) {
  if (msg == BFFM_INITIALIZED) {
    ::SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, start);
  } else if (msg == BFFM_SELCHANGED) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(param), path))
      ::SendMessageW(wnd, BFFM_SETSTATUSTEXTW, 0, (LPARAM)path);
  }
  return 0;
}

}  // namespace

std::wstring BrowseForFolder(HWND owner, const wchar_t* title, const std::wstring& start) {
  // The start is cut to what fits a MAX_PATH buffer. This copy must outlive the dialog, since
  // lParam points into it.
  const std::wstring from = start.substr(0, MAX_PATH - 1);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = title;
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_STATUSTEXT | BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  info.lParam = (LPARAM)from.c_str();
  std::wstring chosen;
  if (PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(picked, path)) chosen = path;
    CoTaskMemFree(picked);
  }
  // S_FALSE (COM was already initialized) also counts as success and needs its own CoUninitialize;
  // a failed call must not be balanced.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}
