#pragma once
// The log line texts from the program's string table, and record times in
// local time in the program's time format.
#include <windows.h>

#include "classlib/core/ClassLib.h"
#include "protolog/lines/LogTexts.h"

class CProgramLogTexts : public z4::protolog::ILogTexts {
 public:
  std::wstring Text(unsigned id) const override;
  // Times before 1970 (the zero of an old header among them) and times the
  // system cannot convert show as the start of 1970 UTC.
  std::wstring Time(uint64_t fileTime) const override;

  static const CProgramLogTexts& Get();
};

inline CString ToCString(const std::wstring& text) {
  return CString(text.c_str());
}
