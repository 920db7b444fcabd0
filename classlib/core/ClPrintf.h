#pragma once
// printf formatting through msvcrt's own functions, whatever stdio mingw
// would pick: "%s" in a wide format is a wide text, "%S" and "%hs" narrow;
// "%I64d" and the other Microsoft length prefixes work.
#include <cstdarg>
#include <cstddef>

namespace clprintf {

// Characters the output needs (no terminator); -1 on a bad format.
int Count(const wchar_t* format, va_list args);
int Count(const char* format, va_list args);
// Writes at most size characters including the terminator; returns the
// characters written, or -1 when truncated.
int Print(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);
int Print(char* buffer, size_t size, const char* format, va_list args);

}  // namespace clprintf
