/*
 * Turns server lists into one line of settings text and back, for the chosen servers and for those
 * added by hand. Both parsers split the text into entries and the entries into fields, and pass
 * over what they cannot use without giving up the rest. The formatters replace separators inside a
 * field before joining, which is what lets the parsers split without any escaping.
 */
#include "app/backup/BackupServerList.h"

namespace backup {
namespace {

// Text that ends in the separator yields a last empty part: "a|b|" gives "a", "b" and "".
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return parts;
}

// A whole decimal number up to max.
bool ReadNumber(const std::wstring& text, uint32_t max, uint32_t& value) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + unsigned(c - L'0');
  }
  if (v > max) return false;
  value = uint32_t(v);
  return true;
}

std::wstring Field(std::wstring text) {
  for (wchar_t& c : text)
    if (c == L';' || c == L'|') c = L'_';
  return text;
}

}  // namespace

std::vector<ChosenServer> ParseChosenServers(const std::wstring& text, std::vector<std::wstring>* skipped) {
  std::vector<ChosenServer> servers;
  for (const std::wstring& entry : Split(text, L'|')) {
    if (entry.empty()) continue;
    const std::vector<std::wstring> fields = Split(entry, L';');
    if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) {
      if (skipped) skipped->push_back(entry);
      continue;
    }
    ChosenServer s{fields[0], fields[1], fields[2]};
    bool known = false;
    // Compared as text, so ports "80" and "080" count as two servers.
    for (const ChosenServer& k : servers) known = known || (k.ip == s.ip && k.port == s.port);
    if (!known) servers.push_back(s);
  }
  return servers;
}

std::wstring FormatChosenServers(const std::vector<ChosenServer>& servers) {
  std::wstring text;
  for (const ChosenServer& s : servers)
    text += Field(s.name) + L";" + Field(s.ip) + L";" + Field(s.port) + L"|";
  return text;
}

std::vector<ServerEntry> ParseAddedServers(const std::wstring& text, std::vector<std::wstring>* skipped) {
  std::vector<ServerEntry> servers;
  for (const std::wstring& entry : Split(text, L'|')) {
    if (entry.empty()) continue;
    const std::vector<std::wstring> fields = Split(entry, L';');
    ServerEntry s;
    uint32_t port = 0;
    if (fields.size() < 5 || !ReadNumber(fields[3], 0xFFFFFFFFu, s.ipv4) ||
        !ReadNumber(fields[4], 0xFFFF, port)) {
      if (skipped) skipped->push_back(entry);
      continue;
    }
    // Tested only once an entry has proved readable, so bad entries take no place; reading stops
    // at the 201st good one.
    if (servers.size() == kMaxServerEntries) break;
    s.version = fields[0];
    s.name = fields[1];
    s.holder = fields[2];
    s.port = uint16_t(port);
    s.added = true;
    servers.push_back(s);
  }
  return servers;
}

std::wstring FormatAddedServers(const std::vector<ServerEntry>& servers) {
  std::wstring text;
  for (const ServerEntry& s : servers)
    text += Field(s.version) + L";" + Field(s.name) + L";" + Field(s.holder) + L";" +
            std::to_wstring(s.ipv4) + L";" + std::to_wstring(s.port) + L"|";
  return text;
}

}  // namespace backup
