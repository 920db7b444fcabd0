#pragma once
// Host names into IPv4 addresses, for every part that is told a computer by
// name or dotted text (PLCs, servers).
#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// The IPv4 address (network byte order) of a host name or dotted text; NULL
// names this computer. "localhost" is 127.0.0.1 even without a name service.
// 0xFFFFFFFF when nothing fits (the same value as "255.255.255.255").
// A name above 260 characters is refused without a lookup
// (ERROR_INVALID_PARAMETER).
uint32_t ResolveIPv4Address(const wchar_t* host);
// The same for a name in the system code page.
uint32_t ResolveIPv4AddressA(const char* host);
