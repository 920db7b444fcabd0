#pragma once
// Reads the whole memory of one machine through a server and writes it to a
// protected backup archive the workspace can restore, or, for a file named
// ".htm", ".html", ".txt" or ".csv", to a report of its sheets
// (BackupReport.h). Both operations give 0 on success, else the string id
// of the failure's text.
#include <windows.h>

#include <cstdint>

// address "IPv4[:Port[.ComPort]]" (defaults 5551 and COM 1; "localhost" is
// 127.0.0.1). Blocks the caller until done, one block read at a time, each
// within 5000 ms. A nonzero *cancel ends the read between two blocks.
// useGroups: a report labels the parts by group and part, else by seam.
// guardedFolder (the scheduled backup of the service): the file is written
// only where CheckScheduledBackupTarget allows it below that folder, checked
// again just before the write.
UINT BackupDeviceToFile(const wchar_t* address, const wchar_t* file, const volatile LONG* cancel = nullptr,
                        bool useGroups = true, const wchar_t* guardedFolder = nullptr);

// Writes the image (524804 bytes, kept by the caller) as an archive. The
// archive is written beside the target and moved in when complete, so a
// failure keeps the file that was there.
UINT WriteBackupArchive(const wchar_t* file, const uint8_t* image);
