#pragma once
// Registry values: a false or 0 result covers every reason of failure.
#include "classlib/core/ClassLib.h"

DWORD RegReadValue(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD type, void* buffer,
                   DWORD bufferBytes);
DWORD RegReadDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD defaultValue);
// REG_SZ, else REG_EXPAND_SZ (unexpanded), else empty; at most 2047 characters.
CString RegReadString(HKEY root, LPCWSTR subkey, LPCWSTR name);
// The same with the variables of a REG_EXPAND_SZ text expanded.
CString RegReadExpandedString(HKEY root, LPCWSTR subkey, LPCWSTR name);
// Creates the key when it does not exist.
BOOL RegWriteValue(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD type, const void* data,
                   DWORD bytes);
BOOL RegWriteDword(HKEY root, LPCWSTR subkey, LPCWSTR name, DWORD value);
// REG_SZ; the terminator is not counted (readers must not rely on one).
BOOL RegWriteString(HKEY root, LPCWSTR subkey, LPCWSTR name, LPCWSTR text);
BOOL RegDeleteEntry(HKEY root, LPCWSTR subkey, LPCWSTR name);
