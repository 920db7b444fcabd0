#pragma once
// The servers chosen for the automatic backup as "SYSTEM.INI" keeps them
// ("AutoBackupIPs"): entries each followed by "|", fields separated by ";":
// server name, IP address text, port text.
#include <cstdint>
#include <string>
#include <vector>

namespace backup {

struct ChosenServer {
  std::wstring name, ip, port;
};

// Empty entries are skipped; empty fields are kept (a server may have no
// name). An entry with fewer than three fields is left out and its text
// added to *skipped. A server listed twice (same IP and port) is kept once.
std::vector<ChosenServer> ParseChosenServers(const std::wstring& text,
                                             std::vector<std::wstring>* skipped = nullptr);
// ";" and "|" inside a field become "_".
std::wstring FormatChosenServers(const std::vector<ChosenServer>& servers);

// A server as the settings dialog lists it: from the local server's list or
// added by hand. The hand-added ones are kept in "AutoBackupAddIPs", five
// fields per entry: version, computer name, connection text, the address as
// the decimal value of its four bytes (network order) read as a
// little-endian number, port.
struct ServerEntry {
  std::wstring version, name, holder;
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  bool added = false;
};
constexpr size_t kMaxServerEntries = 200;

// Empty fields are kept (a server nobody holds has no connection text). An
// entry with too few fields or a bad number is left out and its text added
// to *skipped; at most kMaxServerEntries are read. Every entry read is
// marked added.
std::vector<ServerEntry> ParseAddedServers(const std::wstring& text,
                                           std::vector<std::wstring>* skipped = nullptr);
// ";" and "|" inside a text (a name from the network) become "_", so an
// entry always reads back as the same five fields.
std::wstring FormatAddedServers(const std::vector<ServerEntry>& servers);

// The dialog merges and sorts the lists as SERVER_LIST records
// (devicelink/protocol/ServerList.h), as the server choice does.

}  // namespace backup
