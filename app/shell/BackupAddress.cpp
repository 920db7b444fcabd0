/*
 * Cuts the text at its first colon into host and rest, and the rest at its last dot into port and
 * COM number; each piece must then pass a strict digit check. A false return can leave the output
 * partly filled, so callers must not use it then.
 */
#include "app/shell/BackupAddress.h"

#include <string>

namespace z4 {
namespace {

bool Number(const std::wstring& s, uint32_t max, uint32_t& out) {
  // Five digits give at most 99999, so the sum cannot overflow; leading zeros pass.
  if (s.empty() || s.size() > 5) return false;
  out = 0;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
    out = out * 10 + uint32_t(c - L'0');
  }
  return out <= max;
}

// Only a is folded to lower case, so b must be given in lower case.
bool IsNameIgnoringCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'A' && x <= L'Z') x = wchar_t(x - L'A' + L'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

bool ParseBackupAddress(const wchar_t* text, BackupAddress& out) {
  if (!text) return false;
  std::wstring s = text, host = s, port, com;
  size_t colon = s.find(L':');
  if (colon != std::wstring::npos) {
    host = s.substr(0, colon);
    std::wstring rest = s.substr(colon + 1);
    size_t dot = rest.rfind(L'.');
    port = dot == std::wstring::npos ? rest : rest.substr(0, dot);
    if (dot != std::wstring::npos) {
      com = rest.substr(dot + 1);
      if (com.empty()) return false;
    }
    if (port.empty()) return false;
  }
  // The server list shows loopback as "localhost".
  if (IsNameIgnoringCase(host, L"localhost")) host = L"127.0.0.1";
  uint32_t parts[4], n = 0;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t dot = host.find(L'.', start);
    // The first three parts need a dot after them and the fourth must have none: "1.2.3" fails at
    // i = 2, "1.2.3.4.5" at i = 3.
    if ((i < 3) != (dot != std::wstring::npos)) return false;
    if (!Number(host.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start), 255, parts[i]))
      return false;
    start = dot + 1;
    ++n;
  }
  out = BackupAddress();
  out.ipv4 = parts[0] | (parts[1] << 8) | (parts[2] << 16) | (parts[3] << 24);
  uint32_t v = 0;
  if (!port.empty()) {
    if (!Number(port, 65535, v) || v == 0) return false;
    out.port = uint16_t(v);
  }
  if (!com.empty()) {
    if (!Number(com, 255, v) || v == 0) return false;
    out.com = uint8_t(v);
  }
  return n == 4;
}

}  // namespace z4
