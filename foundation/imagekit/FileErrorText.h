#pragma once
// What the file-error dialog shows for a Windows error on a file: the cause
// in the class library's numbering and the file exception's message.
#include <windows.h>

#include <string>

void DescribeFileError(LPCWSTR path, DWORD error, int* cause, std::wstring* message);
