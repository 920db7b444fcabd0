#pragma once
// One function of a DLL replaced in the test executable's import table for
// the hook's lifetime: the code linked into the test calls the replacement,
// which may pass the call on to the original. It shows what the program's
// code hands the system where Wine does not show the effect.
#include <windows.h>

class CImportHook {
 public:
  CImportHook(const char* dll, const char* function, void* replacement);
  ~CImportHook();
  CImportHook(const CImportHook&) = delete;
  CImportHook& operator=(const CImportHook&) = delete;

  bool Installed() const { return m_slot != nullptr; }
  void* Original() const { return m_original; }

 private:
  void** m_slot = nullptr;
  void* m_original = nullptr;
};
