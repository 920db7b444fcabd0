/*
 * Turns a host name or dotted text into an IPv4 address. The wide version converts the name and
 * passes it on; the narrow one checks its length, starts Winsock, resolves the given name or this
 * computer's own, and shuts Winsock down again.
 */
#include "foundation/hosts/HostAddress.h"

#include <cstring>

namespace {

constexpr size_t kMaxHostName = 260;

// The address of one name; Winsock is started by the caller.
uint32_t ResolveName(const char* name) {
  uint32_t address = inet_addr(name);
  if (address != INADDR_NONE || std::strcmp(name, "255.255.255.255") == 0) return address;
  hostent* found = gethostbyname(name);
  if (found && found->h_addrtype == AF_INET && found->h_addr_list && found->h_addr_list[0])
    std::memcpy(&address, found->h_addr_list[0], 4);
  if ((address == INADDR_NONE || address == 0) && _stricmp(name, "localhost") == 0)
    address = htonl(INADDR_LOOPBACK);
  return address == 0 ? INADDR_NONE : address;
}

// This computer's official name (its own name when no name service knows it).
bool OwnName(char (&name)[kMaxHostName + 1]) {
  char own[kMaxHostName + 1] = {};
  if (gethostname(own, sizeof(own)) != 0) return false;
  hostent* self = gethostbyname(own);
  const char* official = self ? self->h_name : own;
  if (std::strlen(official) > kMaxHostName) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // Copied out because h_name lies in Winsock's own storage, which the next gethostbyname in
  // ResolveName may overwrite.
  std::strcpy(name, official);
  return true;
}

}  // namespace

uint32_t ResolveIPv4AddressA(const char* host) {
  if (host && std::strlen(host) > kMaxHostName) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return INADDR_NONE;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data)) return INADDR_NONE;
  char own[kMaxHostName + 1] = {};
  uint32_t address = INADDR_NONE;
  if (host) address = ResolveName(host);
  else if (OwnName(own)) address = ResolveName(own);
  // Balances the successful WSAStartup, whether or not an address was found.
  WSACleanup();
  return address;
}

uint32_t ResolveIPv4Address(const wchar_t* host) {
  if (!host) return ResolveIPv4AddressA(nullptr);
  char name[kMaxHostName + 1] = {};
  // A name that does not fit the buffer makes the conversion fail, so it is never looked up
  // shortened.
  if (!WideCharToMultiByte(CP_ACP, 0, host, -1, name, sizeof(name) - 1, nullptr, nullptr)) return INADDR_NONE;
  return ResolveIPv4AddressA(name);
}
