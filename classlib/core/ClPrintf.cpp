#include "classlib/core/ClPrintf.h"

#include "classlib/core/ClAfx.h"

// The functions are taken from msvcrt.dll by name, so that neither
// __USE_MINGW_ANSI_STDIO nor a header's redirection can swap in mingw's C99
// printf, which reads "%s" in a wide format as a narrow text.
namespace clprintf {
namespace {

using CountW = int(__cdecl*)(const wchar_t*, va_list);
using CountA = int(__cdecl*)(const char*, va_list);
using PrintW = int(__cdecl*)(wchar_t*, size_t, const wchar_t*, va_list);
using PrintA = int(__cdecl*)(char*, size_t, const char*, va_list);

struct Msvcrt {
  CountW countW = nullptr;
  CountA countA = nullptr;
  PrintW printW = nullptr;
  PrintA printA = nullptr;

  Msvcrt() {
    HMODULE crt = LoadLibraryW(L"msvcrt.dll");
    if (!crt) return;
    countW = reinterpret_cast<CountW>(GetProcAddress(crt, "_vscwprintf"));
    countA = reinterpret_cast<CountA>(GetProcAddress(crt, "_vscprintf"));
    printW = reinterpret_cast<PrintW>(GetProcAddress(crt, "_vsnwprintf"));
    printA = reinterpret_cast<PrintA>(GetProcAddress(crt, "_vsnprintf"));
  }
};

const Msvcrt& Crt() {
  static const Msvcrt crt;
  return crt;
}

}  // namespace

int Count(const wchar_t* format, va_list args) {
  return Crt().countW ? Crt().countW(format, args) : -1;
}

int Count(const char* format, va_list args) {
  return Crt().countA ? Crt().countA(format, args) : -1;
}

int Print(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  if (!Crt().printW || size == 0) return -1;
  int n = Crt().printW(buffer, size, format, args);
  buffer[size - 1] = 0;
  return n;
}

int Print(char* buffer, size_t size, const char* format, va_list args) {
  if (!Crt().printA || size == 0) return -1;
  int n = Crt().printA(buffer, size, format, args);
  buffer[size - 1] = 0;
  return n;
}

}  // namespace clprintf
