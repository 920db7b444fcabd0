#pragma once
// A bitmap packed into a device-independent bitmap of the fewest bits per
// pixel that hold its colours (4, 8 or 24), and its ".bmp" file writer.
#include <windows.h>

// Each output is optional; a buffer not asked for is freed. info (header and
// colour table) and bits are allocated with malloc; the caller frees them.
bool BitmapToDib(HBITMAP bitmap, BITMAPINFO** info, DWORD* headerSize, BYTE** bits, DWORD* bitsSize);

// Asked when writing fails: true to try again from the start.
using FileSaveErrorHandler = bool (*)(LPCWSTR path, DWORD error);
void SetFileSaveErrorHandler(FileSaveErrorHandler handler);

// Writes the file header, the info block and the bits; false on failure.
// A failed write goes to the file-save error handler, which may ask the user.
bool SaveBitmapAsBmp(HBITMAP bitmap, LPCWSTR path);
// The same file, written once and never asking anybody: for callers that no
// user is waiting on (the automation server, where a dialog would block the
// calling client for ever).
bool SaveBitmapAsBmpWithoutAsking(HBITMAP bitmap, LPCWSTR path);
