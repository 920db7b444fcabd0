#pragma once
// Functions of newer Windows versions, taken at run time: the program's
// import table names only what Windows XP SP3 exports (tools/check-imports),
// so a caller of anything newer asks for it here and keeps a way without it.
#include <windows.h>

// The export of a system DLL, or null when this Windows lacks it. The DLL
// is found among the loaded modules, else loaded (and kept) from the system.
FARPROC FindSystemFunction(const wchar_t* dll, const char* name);

template <typename Fn>
Fn SystemFunction(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(FindSystemFunction(dll, name)));
}
