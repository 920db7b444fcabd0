#pragma once
// The system's folder browser, opened at a start folder, with the folder
// under the selection shown as its status text.
#include <windows.h>

#include <string>

// The folder chosen, or an empty text when the user cancelled. title may be
// null.
std::wstring BrowseForFolder(HWND owner, const wchar_t* title, const std::wstring& start);
