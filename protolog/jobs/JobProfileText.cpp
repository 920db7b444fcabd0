/*
 * Converts job settings to and from their text forms: comma lists, host entries, COM number bit
 * sets and paths. The functions share no mutable state, and the two parsers write their outputs
 * only on success. IPv4 values hold the first dotted number in the lowest byte.
 */
#include "protolog/jobs/JobProfileText.h"

#include <cstdio>
#include <cwchar>

namespace jobtext {

const wchar_t kNoHosts[] = L"nohosts";

std::wstring SectionName(int n) {
  wchar_t text[8];
  std::swprintf(text, 8, L"P2L%02d", n);
  return text;
}

std::vector<std::wstring> SplitList(const std::wstring& text) {
  std::vector<std::wstring> out;
  size_t start = 0;
  // Running up to start == size handles the last item and an empty text alike. Blank items are
  // dropped: "a, ,b" gives two.
  while (start <= text.size()) {
    size_t end = text.find(L',', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring item = text.substr(start, end - start);
    const size_t first = item.find_first_not_of(L" \t");
    const size_t last = item.find_last_not_of(L" \t");
    if (first != std::wstring::npos) out.push_back(item.substr(first, last - first + 1));
    start = end + 1;
  }
  return out;
}

std::wstring JoinList(const std::vector<std::wstring>& items) {
  std::wstring out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += L",";
    out += items[i];
  }
  return out;
}

std::wstring AddressText(uint32_t ipv4) {
  // The second value is 127.0.0.1. ParseDotted does not read "localhost" back.
  if (ipv4 == kOwnServer || ipv4 == 0x0100007F) return L"localhost";
  wchar_t text[16];
  std::swprintf(text, 16, L"%u.%u.%u.%u", ipv4 & 0xFF, (ipv4 >> 8) & 0xFF, (ipv4 >> 16) & 0xFF, ipv4 >> 24);
  return text;
}

bool ParseDotted(const std::wstring& text, uint32_t* ipv4) {
  uint32_t parts[4] = {};
  int part = 0;
  bool digit = false;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      parts[part] = parts[part] * 10 + (c - L'0');
      // Checked after each digit, so a long run of digits cannot overflow.
      if (parts[part] > 255) return false;
      digit = true;
    } else if (c == L'.' && digit && part < 3) {
      ++part;
      digit = false;
    } else {
      return false;
    }
  }
  // Rejects "1.2.3" for its missing part and "1.2.3." for its missing last digit.
  if (part != 3 || !digit) return false;
  *ipv4 = parts[0] | (parts[1] << 8) | (parts[2] << 16) | (parts[3] << 24);
  return true;
}

std::wstring HostEntry(uint32_t ipv4, uint16_t port) {
  return AddressText(ipv4) + L":" + std::to_wstring(port);
}

std::wstring HostKey(const std::wstring& entry) {
  return L"Pro2Log@" + entry;
}

bool SplitHostEntry(const std::wstring& entry, std::wstring* name, uint16_t* port) {
  // The last colon separates the port, so the name may contain colons itself.
  const size_t colon = entry.rfind(L':');
  if (colon == std::wstring::npos || colon == 0 || colon + 1 >= entry.size()) return false;
  uint32_t value = 0;
  for (size_t i = colon + 1; i < entry.size(); ++i) {
    if (entry[i] < L'0' || entry[i] > L'9') return false;
    value = value * 10 + (entry[i] - L'0');
    if (value > 65535) return false;
  }
  *name = entry.substr(0, colon);
  *port = static_cast<uint16_t>(value);
  return true;
}

ComSet CleanComSet(const ComSet& set) {
  ComSet out{};
  // Keeps 1 to 99 and clears bit 0 and bits 100 to 127.
  for (int com = 1; com <= 99; ++com) SetCom(out, com, HasCom(set, com));
  return out;
}

bool HasCom(const ComSet& set, int com) {
  // The range test comes first and guards the index. COM 10 is bit 2 of byte 1.
  return com >= 0 && com < 128 && (set[com / 8] >> (com % 8)) & 1;
}

void SetCom(ComSet& set, int com, bool on) {
  if (com < 0 || com >= 128) return;
  if (on)
    set[com / 8] |= uint8_t(1u << (com % 8));
  else
    set[com / 8] &= uint8_t(~(1u << (com % 8)));
}

std::wstring AppendPath(const std::wstring& folder, const std::wstring& pattern) {
  if (folder.empty()) return pattern;
  // Leading backslashes are skipped so that exactly one separator is added or kept: "C:\Logs" and
  // "\a.log" give "C:\Logs\a.log". With an empty folder the pattern stays untouched.
  size_t skip = 0;
  while (skip < pattern.size() && pattern[skip] == L'\\') ++skip;
  std::wstring out = folder;
  if (skip == pattern.size()) return out;
  if (out.back() != L'\\') out += L'\\';
  return out + pattern.substr(skip);
}

}  // namespace jobtext
