// The remote computers of the profile ("Ports" / "HOST0" to "HOST199":
// a host name or dotted address, a colon and the server's TCP port).
#include <cwchar>
#include <string>

#include "foundation/hosts/HostAddress.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/Profile.h"
#include "workspace/container/WorkspaceContainer.h"

namespace {

wchar_t* HostKey(wchar_t (&key)[16], size_t i) {
  swprintf(key, 16, L"HOST%u", unsigned(i));
  return key;
}

// The port after the first colon: decimal, 1-65535; 0 when it is not.
uint16_t PortOf(const std::wstring& entry, std::wstring& host) {
  const size_t colon = entry.find(L':');
  if (colon == std::wstring::npos || colon == 0 || colon + 1 == entry.size()) return 0;
  host = entry.substr(0, colon);
  unsigned long port = 0;
  for (size_t i = colon + 1; i < entry.size(); ++i) {
    if (entry[i] < L'0' || entry[i] > L'9') return 0;
    port = port * 10 + unsigned(entry[i] - L'0');
    if (port > 65535) return 0;
  }
  return uint16_t(port);
}

}  // namespace

void CWorkspaceContainer::AddProfileComputers() {
  if (!m_setup.profile) return;
  // The saved keys follow the workplace's order of computers, and each one
  // added goes first: added from the last key back, the order survives
  // every save and start.
  std::vector<std::wstring> entries;
  for (size_t i = 0; i < kMaxComputers; ++i) {
    wchar_t key[16];
    std::wstring entry = m_setup.profile->GetString(L"Ports", HostKey(key, i), L"");
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::wstring host;
    const uint16_t port = PortOf(*it, host);
    const uint32_t ipv4 = port ? ResolveIPv4Address(host.c_str()) : 0xFFFFFFFF;
    // "255.255.255.255" is no server either: it is the resolver's failure.
    if (ipv4 != 0xFFFFFFFF && AddComputer(ipv4, port) != kTreeItemNone) continue;
    // An entry that names no server now (a typing error, a name the name
    // service does not know today) is kept for the next start.
    m_unreadComputers.insert(m_unreadComputers.begin(), *it);
    if (m_setup.log)
      m_setup.log->LogText(L"WRN", L"Ports: \"%s\" names no server as host:port, kept unread", it->c_str());
  }
}

void CWorkspaceContainer::KeepUnreadComputers() {
  if (!m_setup.profile || m_unreadComputers.empty()) return;
  size_t next = 0;
  for (const std::wstring& entry : m_unreadComputers) {
    wchar_t key[16];
    while (next < kMaxComputers && !m_setup.profile->GetString(L"Ports", HostKey(key, next), L"").empty())
      ++next;
    if (next == kMaxComputers) return;
    m_setup.profile->WriteString(L"Ports", HostKey(key, next++), entry.c_str());
  }
}
