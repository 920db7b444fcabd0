#pragma once
// The surveillance log as list lines: the header columns (six without
// groups, seven with) and one tab-separated line per record, ending in the
// list's marker character (red or blue and bold; bit 0 when the record has
// values to open). Plain code: texts, local time and the ANSI names come in
// through functions.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protolog/surveillance/WatchRecord.h"

namespace watchlines {

constexpr wchar_t kRedBold = 10, kBlueBold = 6, kDetails = 1;

struct LineContext {
  bool useGroups = true;
  std::function<std::wstring(unsigned id)> texts;
  std::function<uint64_t(uint64_t)> localTime;              // FILETIME UTC -> local
  std::function<std::wstring(const char*, size_t)> narrow;  // ANSI text -> wide
};

std::vector<std::wstring> HeaderColumns(const LineContext& c);
std::vector<std::wstring> Columns(const WATCHREC& r, const LineContext& c);
// The columns joined by tabs, with the details bit for a record with values.
std::wstring Line(const WATCHREC& r, const LineContext& c);

// printf-style %d (with flags 0 and a width), %s and %% from the program's
// own texts; anything else is copied as it stands.
std::wstring FormatText(const std::wstring& format, const std::vector<long>& numbers,
                        const std::wstring& text = L"");

}  // namespace watchlines
