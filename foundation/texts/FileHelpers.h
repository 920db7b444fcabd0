#pragma once
// Small file helpers shared by many parts of the program.
#include "classlib/core/ClassLib.h"

// GetFileAttributesW succeeds; critical-error boxes are suppressed meanwhile.
BOOL FileExists(LPCWSTR path);
// The path with its extension replaced by ".bak". Empty when the path is
// 260 characters or longer, when the result would not fit in 260 characters,
// or when it equals the path ignoring case (a .bak file has no backup name).
CString GetBackupFileName(LPCWSTR path);
// Turns a text into a valid long file name in place: blanks at both ends
// removed, invalid characters replaced by '_'. A name that would open a
// device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension) or that
// is only dots gets '_' as its first character.
void MakeValidFileName(WCHAR* text);
// The whole file in a new malloc block (at least one byte) that the caller
// frees; the size, 0 and out NULL on failure or when expected is not
// 0xFFFFFFFF and differs from the file's size.
DWORD LoadFileToMemory(LPCWSTR path, BYTE** out, DWORD expected = 0xFFFFFFFF);
// Creates or truncates the file and writes the bytes; true when all were
// written and the file closed.
BOOL WriteBufferToFile(const void* data, DWORD bytes, LPCWSTR path);
// Writes the bytes of a resource (NULL module: the program file) to path
// with WriteBufferToFile; false when the resource is missing or empty or the
// file cannot be written.
BOOL ExtractResourceBytesToFile(LPCWSTR type, LPCWSTR name, LPCWSTR path, HMODULE module = nullptr);
// Writes a resource of the program file to a file named like the resource in
// folder, or for NULL in the program's folder. Resources with a number in
// place of a name, and names that are not a plain file name, are refused.
BOOL ExtractResourceToFile(LPCWSTR type, LPCWSTR name, LPCWSTR folder = nullptr);
