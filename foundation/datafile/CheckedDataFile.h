#pragma once
// Checked data files: the data bytes followed by a 12-byte trailer of tag,
// length and byte sum (CheckedTrailer.h). A tag of kCheckedNoTrailer reads and
// writes the plain data.
#include <windows.h>

#include "foundation/datafile/CheckedTrailer.h"

// Writes data and trailer to path + ".tmp" and moves that into place, so a
// failed write reports FALSE and leaves any earlier file at path untouched.
BOOL WriteCheckedFile(LPCWSTR path, const BYTE* data, DWORD n, DWORD tag);

// Reads n bytes and the trailer right behind them into the caller's buffer;
// bytes after the trailer are not looked at. n < 0 reads the whole file less
// the trailer, and then needs the buffer's capacity: a file whose data would
// not fit (or a capacity of 0) is refused.
BOOL ReadCheckedFile(LPCWSTR path, BYTE* buffer, int n, DWORD tag, DWORD capacity = 0);

// The whole file's data in a new malloc block (at least one byte allocated,
// so an empty data part is a valid block); the caller frees it. NULL on any
// failure or mismatch. size may be NULL.
BYTE* LoadCheckedFile(LPCWSTR path, DWORD* size, DWORD tag);
