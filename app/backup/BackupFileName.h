#pragma once
// The file name of an automatic backup: the folder and pattern with their
// tags replaced by the server and the local date and time.
#include <string>

#include "app/backup/BackupSchedule.h"

namespace backup {

// Characters a Windows path cannot hold, or wildcards ("*", "?"): what the
// shell's path character classification calls invalid or wild.
bool IsBadPathChar(wchar_t c);

// Tags, read left to right: %SVR, %IP, %PRT, %YYYY, %YY, %MON, %DD, %H24,
// %H12 (01-12, midnight 00), %MIN, %SS, %AP (AM below 12, PM from 12); other
// text, "%%" too, is copied. Blanks of the server name become "_"; "\" and
// "/" of the three server values become "_", so they cannot leave the
// folder, and a value holding ".." is refused (false). Then bad path
// characters become "_" and a ":" after the drive becomes ".".
bool ExpandBackupFileName(const std::wstring& pattern, const std::wstring& server, const std::wstring& ip,
                          const std::wstring& port, const ClockTime& t, std::wstring& out);

}  // namespace backup
