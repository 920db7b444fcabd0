#pragma once
// A machine read for a backup, written as a report of its sheets instead of
// an archive: HTML, text or CSV by the file's extension (".htm", ".html",
// ".txt", ".csv", in any case), UTF-16 LE with its byte-order mark. The
// settings sheet comes first, then every part of the pages that were read
// under its label.
#include <windows.h>

#include <cstdint>

// True for the extensions that ask for a report instead of an archive.
bool IsBackupReportName(const wchar_t* file);

// 0, or 64303 when the file could not be written (it is written beside its
// name and moved in, so a failure keeps the file that was there). image:
// 524804 bytes as the backup read them; useGroups: the parts' labels name
// group and part, else the seam.
UINT WriteBackupReport(const wchar_t* file, const uint8_t* image, bool useGroups);
