#pragma once
// The surveillance log's three files in the program folder: the log of
// 48-byte records ("Z4Watch.Bin"), the extension file of entries with part
// data and samples ("Z4WatchExt.Bin") and its index (the extension file's
// path + ".ndx", one u64 per log record). One process-wide lock guards every
// use of them; an append holds it from the record to its index entry.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/FileObject.h"
#include "foundation/locks/ExecutionLock.h"
#include "foundation/ui/FileOpDlg.h"
#include "protolog/surveillance/WatchRecord.h"

namespace watchfiles {

enum Which { kLog = 0, kExtension = 1 };

std::wstring LogPath();
std::wstring ExtensionPath();
std::wstring IndexPath();

// Asks what to do about a file that cannot be opened or has a bad size
// (kFileErrorRetry, kFileErrorBackup, kFileErrorIgnore; kFileErrorClose after
// the user confirmed closing). The program's answer is the file error dialog
// over the main window; a test host answers for the user.
using Prompt = std::function<int(const FileErrorInfo&)>;
void SetPrompt(Prompt prompt);  // empty: the dialog

}  // namespace watchfiles

CExecutionLock& SurveillanceFileLock();

// Takes the lock without a time limit and opens the file (shared for
// reading, created when missing). A log whose length is no multiple of 48,
// or a file that cannot be opened, goes to the prompt: Retry opens again,
// Backup moves the ".bak" file over it first, Ignore creates it anew and
// empty. NULL when the lock cannot be taken or the user closes the program;
// a file error while the empty file is created or the backup moved reaches
// the caller. The lock stays held while the file is open.
CFileObject* OpenWatchFile(DWORD access, watchfiles::Which which);
// Closes and frees the file, clears the pointer and releases the lock.
void CloseWatchFile(CFileObject** file);

// Appends one record, with part data and samples an extension entry, and
// its index entry. False when a write failed; the index entry is appended
// in any case (a later rebuild repairs a mismatch).
BOOL AppendWatchRecord(const WATCHREC& record, const uint8_t* part, uint32_t count, const uint8_t* samples);

// The number of records in the log (0 when it cannot be opened).
uint32_t CountWatchRecords();
// Records first .. first + count - 1; records past the end of the log come
// back zeroed (no valid time). False on a file error.
bool ReadWatchRecords(uint32_t first, uint32_t count, std::vector<WATCHREC>& records);

// The extension entry of log record `line`, found through the index; when
// the index does not lead to the matching entry it is rebuilt from the
// start, and records whose entries are missing lose their data flags.
// progress gets the per cent done while rebuilding (at most once a second,
// and 100 at the end).
bool FindWatchEntry(uint32_t line, WatchEntry& entry,
                    const std::function<void(int percent, bool done)>& progress = {});

// Empties the log, the extension file and the index, then appends the one
// record naming the Windows user who cleared it. False when the log was
// empty already (it is left as it is).
bool ClearWatchLog();
