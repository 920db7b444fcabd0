/*
 * Builds a backup's path in three passes: server values are cleaned, tags are replaced, then the
 * whole result is cleaned again. Backslashes of the pattern survive as folder separators, while
 * those of server values do not. On refusal out is left unchanged.
 */
#include "app/backup/BackupFileName.h"

#include <cwchar>

namespace backup {
namespace {

std::wstring Number(unsigned value, int width) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%0*u", width, value);
  return text;
}

// A server value made safe for a file name; false when it names a parent.
bool ServerValue(std::wstring v, bool blanks, std::wstring& out) {
  if (v.find(L"..") != std::wstring::npos) return false;
  for (wchar_t& c : v)
    if (c == L'\\' || c == L'/' || (blanks && c == L' ')) c = L'_';
  out = v;
  return true;
}

}  // namespace

bool IsBadPathChar(wchar_t c) {
  return c < 0x20 || c == L'"' || c == L'*' || c == L'/' || c == L'<' || c == L'>' || c == L'?' || c == L'|';
}

bool ExpandBackupFileName(const std::wstring& pattern, const std::wstring& server, const std::wstring& ip,
                          const std::wstring& port, const ClockTime& t, std::wstring& out) {
  std::wstring name, ipText, portText;
  if (!ServerValue(server, true, name) || !ServerValue(ip, false, ipText) ||
      !ServerValue(port, false, portText))
    return false;
  // Hour 12 gives 11 % 12 + 1 = 12 and hour 13 gives 1.
  const unsigned h12 = t.hour == 0 ? 0 : (t.hour - 1) % 12 + 1;
  // The first match wins, so %YYYY must stand before %YY, which would otherwise match first and
  // leave "YY" behind.
  const struct {
    const wchar_t* tag;
    std::wstring value;
  } tags[] = {
      {L"%SVR", name},
      {L"%IP", ipText},
      {L"%PRT", portText},
      {L"%YYYY", Number(t.year, 1)},
      {L"%YY", Number(t.year % 100, 2)},
      {L"%MON", Number(t.month, 2)},
      {L"%DD", Number(t.day, 2)},
      {L"%H24", Number(t.hour, 2)},
      {L"%H12", Number(h12, 2)},
      {L"%MIN", Number(t.minute, 2)},
      {L"%SS", Number(t.second, 2)},
      {L"%AP", t.hour < 12 ? L"AM" : L"PM"},
  };
  std::wstring s;
  for (size_t i = 0; i < pattern.size();) {
    bool replaced = false;
    for (const auto& tag : tags) {
      const size_t n = std::wcslen(tag.tag);
      if (pattern.compare(i, n, tag.tag) == 0) {
        // Inserted values are not scanned again: a "%DD" inside a server name stays as text.
        s += tag.value;
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) s += pattern[i++];
  }
  // Index 1 keeps its colon for "C:"; a later one, as in "C:\a 12:30", becomes "12.30".
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsBadPathChar(s[i]))
      s[i] = L'_';
    else if (s[i] == L':' && i >= 2)
      s[i] = L'.';
  }
  out = s;
  return true;
}

}  // namespace backup
