#pragma once
// The welding sheet's texts from the program's string table (or the loaded
// language library), device texts through the ANSI code page.
#include "welddata/texts/WeldTexts.h"

class CStringTableWeldTexts : public IWeldTexts {
 public:
  std::wstring Text(unsigned id) const override;
  std::wstring FromAnsi(const char* text, size_t length) const override;
  std::string ToAnsi(const std::wstring& text) const override;
};
