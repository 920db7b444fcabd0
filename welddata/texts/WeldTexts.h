#pragma once
// Texts of the welding sheet by string id. The plain code asks through this
// interface; the Windows build installs a source that reads the string table
// (and the ANSI code page), tests and windowless tools use the built-in
// English texts.
#include <cstdint>
#include <string>

class IWeldTexts {
 public:
  virtual ~IWeldTexts() = default;
  // The text of a string id; empty when there is none.
  virtual std::wstring Text(unsigned id) const = 0;
  // Narrow device text <-> wide text. The built-in form maps bytes 1:1
  // (Latin-1); the Windows source uses the ANSI code page.
  virtual std::wstring FromAnsi(const char* text, size_t length) const;
  virtual std::string ToAnsi(const std::wstring& text) const;
};

// The built-in English texts (the same entries as the string table).
const IWeldTexts& BuiltinWeldTexts();

// The process-wide source; null restores the built-in one.
void SetWeldTexts(const IWeldTexts* texts);
const IWeldTexts& WeldTexts();

inline std::wstring WeldText(unsigned id) { return WeldTexts().Text(id); }
