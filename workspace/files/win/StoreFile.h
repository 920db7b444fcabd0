#pragma once
// Whole store files on disk: read into memory, and written without loss:
// to the name with ".tmp" appended first, then the old file to its ".bak"
// name, then the new file into place.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/ui/FileOpDlg.h"

// The file's bytes. createMissing: a missing file is created empty (the
// store readers' rule); else a missing file reads as empty with *missing.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, bool createMissing,
                   FileErrorInfo& error, bool* missing = nullptr);

// rotate: the old file becomes the ".bak" (the program's own stores only;
// an export to another path leaves that folder's files alone).
bool WriteStoreFile(const std::wstring& path, const std::vector<uint8_t>& bytes, bool rotate,
                    FileErrorInfo& error);

// The size of a file, 0 when it is missing or cannot be opened.
ULONGLONG StoreFileSize(const std::wstring& path);
std::wstring BackupNameOf(const std::wstring& path);
