#pragma once
// Where the service's scheduled backup may write: below its folder through
// no link, and over no file but a backup archive of its own kind.
#include <windows.h>

#include <string>

// 0 when the file may be written: no folder between `folder` (exclusive)
// and the file, nor the file, is a link (a reparse point); no file is there,
// or it is a backup archive (one entry "0" or "1") and the file is to be an
// archive; nothing stands at the names the writers use beside it. Else the
// string id of the reason.
UINT CheckScheduledBackupTarget(const std::wstring& folder, const std::wstring& file, bool archive);

// A zip archive whose only entry is named "0" or "1", as a backup writes it.
bool IsBackupArchiveFile(const std::wstring& file);
