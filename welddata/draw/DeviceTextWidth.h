#pragma once
// The pixel width of a fixed-length device text in a device context.
#include <windows.h>

#include <cstddef>

// The text as DeviceStringToText gives it (at most 255 bytes, trailing
// blanks and NULs cut, a NUL ending it early) measured in the context's
// current font; 0 for an empty text or a missing context.
int DeviceStringWidth(HDC dc, const void* text, size_t length);
