#pragma once
// The texts of the logging jobs in the profile: section names, the list of
// servers and their keys, the COM sets. Plain code: no Windows header.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jobtext {

using ComSet = std::array<uint8_t, 16>;  // bit n: COM n

constexpr uint32_t kOwnServer = 0xFFFFFFFF;
constexpr int kMaxJobs = 100;
extern const wchar_t kNoHosts[];

// "P2L%02d".
std::wstring SectionName(int n);
std::vector<std::wstring> SplitList(const std::wstring& text);  // at ","; blanks trimmed, empties dropped
std::wstring JoinList(const std::vector<std::wstring>& items);

// Dotted text of a network-order IPv4; "localhost" for the own server and 127.0.0.1.
std::wstring AddressText(uint32_t ipv4);
// A dotted IPv4 to network order; false for any other text.
bool ParseDotted(const std::wstring& text, uint32_t* ipv4);
// "%s:%d" of the address text and the port.
std::wstring HostEntry(uint32_t ipv4, uint16_t port);
// "Pro2Log@" + an entry.
std::wstring HostKey(const std::wstring& entry);
// Splits "name:port" at its last ':'; false without a port number.
bool SplitHostEntry(const std::wstring& entry, std::wstring* name, uint16_t* port);

// Only COM 1..99 are ever set.
ComSet CleanComSet(const ComSet& set);
bool HasCom(const ComSet& set, int com);
void SetCom(ComSet& set, int com, bool on);

// The folder joined with the pattern as a path element.
std::wstring AppendPath(const std::wstring& folder, const std::wstring& pattern);

}  // namespace jobtext
