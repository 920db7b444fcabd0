#pragma once
// Texts of the string table for the UI kit.
#include <windows.h>

#include <string>

// The string-table text of an id from the resource module; empty when none.
std::wstring KitLoadString(UINT id);
// A message box with a string-table text and the program's caption.
int KitMessageBox(HWND owner, UINT textId, UINT type);
