#pragma once
// Message boxes by string id. In the test build of the program (built with
// the test seams, never shipped), when the environment names a message log
// (Z4TOOL_MESSAGE_LOG, set by tests and scripts), the text is appended to that
// file as one UTF-8 line "id<TAB>text" instead and the box does not block.
#include <windows.h>

#include <string>

namespace z4 {

std::wstring LoadText(UINT id);
// The string of the id, formatted with one text argument when it has "%s".
std::wstring FormatText(UINT id, const wchar_t* arg);
// MessageBoxW without owner; with a message log: IDOK (IDYES for questions).
int ShowMessage(UINT id, UINT type, const wchar_t* arg = nullptr);

}  // namespace z4
