/*
 * Finds exports by name; a DLL loaded here is never freed.
 */
#include "foundation/osversion/SystemFunction.h"

FARPROC FindSystemFunction(const wchar_t* dll, const char* name) {
  HMODULE module = GetModuleHandleW(dll);
  if (!module) module = LoadLibraryW(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}
