#pragma once
// What a test program in computer A of the namespace runs
// (tests/server/netns/run_netns.sh) knows of computer B.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "devicelink/client/Z4ToolClient.h"

// B's address in network order; INADDR_NONE outside the namespaces.
inline uint32_t NetnsServerAddress() {
  const char* text = std::getenv("Z4_NETNS_SERVER");
  return text ? inet_addr(text) : INADDR_NONE;
}

// True once A's switch lists that server, which it learns from the answers
// to its broadcasts; waits up to 20 s.
inline bool SwitchListsServer(uint32_t ipv4, uint16_t port) {
  SERVER_LIST list{};
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (CZ4ToolClient::Global()->GetServers(&list))
      for (int i = 0; i < list.count && i < int(kMaxServers); ++i)
        if (list.servers[i].ipv4 == ipv4 && list.servers[i].port == port) return true;
    Sleep(1000);
  }
  return false;
}
