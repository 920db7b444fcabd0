/*
 * Turns a job's file name pattern into the path of a log file. ExpandPro2LogFileName walks the
 * pattern once, replaces each tag it finds through MatchAt and Value, and then cleans the whole
 * path. Names and PLC text go through HarmlessPathPiece first, so that a backslash in the finished
 * path comes from the pattern and not from such a value. NumberedLogPath derives alternatives for
 * a path that is taken.
 */
#include "protolog/records/Pro2LogFileName.h"

#include <cstdio>
#include <cwctype>

namespace {

std::wstring Format(const wchar_t* format, long value) {
  wchar_t buffer[32];
  std::swprintf(buffer, 32, format, value);
  return buffer;
}

// The first octet sits in the lowest byte, so 0x0100007F is 127.0.0.1. That address and the
// all-ones one become "localhost".
std::wstring DottedAddress(uint32_t ipv4) {
  if (ipv4 == 0x0100007Fu || ipv4 == 0xFFFFFFFFu) return L"localhost";
  wchar_t buffer[20];
  std::swprintf(buffer, 20, L"%u.%u.%u.%u", ipv4 & 0xFF, (ipv4 >> 8) & 0xFF, (ipv4 >> 16) & 0xFF,
                ipv4 >> 24);
  return buffer;
}

// Trailing zeros are dropped only from data longer than 15 bytes: 16 bytes ending in four zeros
// give 24 digits, while 15 bytes always give 30.
std::wstring PlcHex(const uint8_t* data, int count) {
  int n = count;
  if (n > 15)
    while (n > 0 && data[n - 1] == 0) --n;
  std::wstring text;
  for (int i = 0; i < n; ++i) text += Format(L"%02X", data[i]);
  return text;
}

// Reads up to four bytes, the first as the most significant: 01 02 gives 0000000258. The value is
// signed, so FF FF FF FF gives -000000001.
std::wstring PlcDecimal(const uint8_t* data, int count) {
  uint32_t value = 0;
  const int n = count < 4 ? count : 4;
  for (int i = 0; i < n; ++i) value = value << 8 | data[i];
  return Format(L"%010d", long(int32_t(value)));
}

enum class Tag {
  Percent, Com, Z4, Year4, Year2, Month, Day, Hour24, Hour12, Minute, Second, AmPm,
  PlcText, PlcHex, PlcDecimal, Address, Port, Server
};

struct TagName {
  const wchar_t* name;
  Tag tag;
};

// The order of trial matters: "%YYYY" before "%YY".
constexpr TagName kTags[] = {
    {L"%%", Tag::Percent},    {L"%COM", Tag::Com},        {L"%Z4", Tag::Z4},
    {L"%YYYY", Tag::Year4},   {L"%YY", Tag::Year2},       {L"%MON", Tag::Month},
    {L"%DD", Tag::Day},       {L"%H24", Tag::Hour24},     {L"%H12", Tag::Hour12},
    {L"%MIN", Tag::Minute},   {L"%SS", Tag::Second},      {L"%AP", Tag::AmPm},
    {L"%PNS", Tag::PlcText},  {L"%PNX", Tag::PlcHex},     {L"%PND", Tag::PlcDecimal},
    {L"%IP", Tag::Address},   {L"%PRT", Tag::Port},       {L"%SVR", Tag::Server},
};

// Returns the length of the tag found at `pos`, or 0 when the text differs or ends too early.
size_t MatchAt(const std::wstring& text, size_t pos, const wchar_t* name) {
  size_t i = 0;
  for (; name[i]; ++i) {
    if (pos + i >= text.size()) return 0;
    if (std::towupper(text[pos + i]) != std::towupper(name[i])) return 0;
  }
  return i;
}

std::wstring Value(Tag tag, const Pro2NameValues& v) {
  switch (tag) {
    case Tag::Percent: return L"%";
    case Tag::Com: return Format(L"COM%02d", v.com);
    case Tag::Z4: return HarmlessPathPiece(v.deviceName);
    case Tag::Year4: return Format(L"%04d", v.year);
    case Tag::Year2: return Format(L"%02d", v.year % 100);
    case Tag::Month: return Format(L"%02d", v.month);
    case Tag::Day: return Format(L"%02d", v.day);
    case Tag::Hour24: return Format(L"%02d", v.hour);
    // Hours 0 and 12 both show as 12, and 13 shows as 01.
    case Tag::Hour12: return Format(L"%02d", v.hour % 12 == 0 ? 12 : v.hour % 12);
    case Tag::Minute: return Format(L"%02d", v.minute);
    case Tag::Second: return Format(L"%02d", v.second);
    case Tag::AmPm: return v.hour < 12 ? L"AM" : L"PM";
    case Tag::PlcText: return HarmlessPathPiece(v.plcText);
    case Tag::PlcHex: return v.plcData ? PlcHex(v.plcData, v.plcCount) : L"";
    case Tag::PlcDecimal: return PlcDecimal(v.plcData, v.plcData ? v.plcCount : 0);
    case Tag::Address: return DottedAddress(v.ipv4);
    case Tag::Port: return Format(L"%d", v.port);
    case Tag::Server:
      return HarmlessPathPiece(v.serverName.empty() ? DottedAddress(v.ipv4) : v.serverName);
  }
  return L"";
}

}  // namespace

std::string PlcTextBytes(const uint8_t* data, int count) {
  std::string text;
  for (int i = 0; data && i < count && data[i]; ++i) text += char(data[i]);
  return text;
}

bool IsUnusablePathChar(wchar_t c) {
  return c < 0x20 || c == L'"' || c == L'<' || c == L'>' || c == L'|' || c == L'/' || c == L'*' ||
         c == L'?';
}

// Separators are replaced first, then each run of two or more dots: "..\x" becomes "___x". A
// single dot stays, so "1.2" is unchanged.
std::wstring HarmlessPathPiece(const std::wstring& value) {
  std::wstring out = value;
  for (auto& c : out)
    if (c == L'\\' || c == L'/') c = L'_';
  // Written as i + 1 < size because size - 1 would wrap on an empty value.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != L'.' || out[i + 1] != L'.') continue;
    size_t j = i;
    while (j < out.size() && out[j] == L'.') out[j++] = L'_';
    i = j;
  }
  return out;
}

bool ExpandPro2LogFileName(const std::wstring& pattern, const Pro2NameValues& values,
                           std::wstring& out) {
  out.clear();
  for (size_t pos = 0; pos < pattern.size();) {
    size_t length = 0;
    if (pattern[pos] == L'%') {
      for (const auto& t : kTags) {
        length = MatchAt(pattern, pos, t.name);
        if (length) {
          out += Value(t.tag, values);
          break;
        }
      }
    }
    if (length) {
      // Skips the whole tag, and inserted values are never scanned again: "%%COM" yields the
      // literal text "%COM".
      pos += length;
    } else {
      out += pattern[pos++];
    }
    if (out.size() > kMaxLogPath) {
      out.clear();
      return false;
    }
  }
  for (size_t i = 0; i < out.size(); ++i) {
    wchar_t& c = out[i];
    // Has to come before the next check, which counts "/" as unusable and would make it "_"
    // instead of a folder separator.
    if (c == L'/') c = L'\\';
    if (IsUnusablePathChar(c)) c = L'_';
    // A colon at index 0 or 1 is left for the drive: "C:\a:b" becomes "C:\a.b".
    if (c == L':' && i >= 2) c = L'.';
  }
  return true;
}

// A dot counts as the start of the extension only behind the last backslash: with number 2,
// "a.b\log" becomes "a.b\log_0002" and "x.LOG" becomes "x_0002.LOG".
std::wstring NumberedLogPath(const std::wstring& path, int number) {
  const size_t slash = path.find_last_of(L'\\');
  const size_t dot = path.find_last_of(L'.');
  const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  const std::wstring stem = hasExtension ? path.substr(0, dot) : path;
  const std::wstring extension = hasExtension ? path.substr(dot) : L"";
  return stem + Format(L"_%04d", number) + extension;
}
