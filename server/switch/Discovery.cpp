// Server discovery over UDP: the switch answers GETINFO broadcasts with its
// INFO, broadcasts its own queries for GETSERVERS and keeps every answer in
// its server list.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mstcpip.h>
#include <mmsystem.h>

#include <cstring>
#include <vector>

#include "foundation/texts/ProgramInfo.h"
#include "server/rules/Discovery.h"
#include "server/switch/NetSwitch.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace {

constexpr DWORD kOwnAddressesMaxAgeMs = 5000;
constexpr DWORD kReceiveErrorPauseMs = 10;  // a lasting error does not spin the thread

void NoConnectionReset(SOCKET s) {
  BOOL off = FALSE;
  DWORD returned = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &off, sizeof(off), nullptr, 0, &returned, nullptr, nullptr);
}

// The first IPv4 address of every adapter that has one (network byte order).
std::vector<uint32_t> AdapterAddresses() {
  std::vector<uint32_t> out;
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return out;
  std::vector<uint8_t> block(size);
  IP_ADAPTER_INFO* list = reinterpret_cast<IP_ADAPTER_INFO*>(block.data());
  if (GetAdaptersInfo(list, &size) != NO_ERROR) return out;
  for (IP_ADAPTER_INFO* a = list; a; a = a->Next) {
    uint32_t ip = inet_addr(a->IpAddressList.IpAddress.String);
    if (ip != 0 && ip != INADDR_NONE) out.push_back(ip);
  }
  return out;
}

}  // namespace

// The datagram to 255.255.255.255:port from a socket bound to each adapter's
// address, so that it leaves on every network of this computer. The sockets
// share the port with the switch's own socket (SO_REUSEADDR), so answers
// name the switch's port.
void BroadcastOnAllAdapters(uint16_t port, const void* data, size_t length) {
  for (uint32_t ip : AdapterAddresses()) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) continue;
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    bool bound = false;
    for (uint32_t p = port; p <= 0xFFFF && !bound; ++p) {
      a.sin_port = htons(static_cast<u_short>(p));
      if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) bound = true;
      else if (WSAGetLastError() != WSAEADDRINUSE) break;
    }
    if (bound) {
      NoConnectionReset(s);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = INADDR_BROADCAST;
      to.sin_port = htons(port);
      sendto(s, static_cast<const char*>(data), static_cast<int>(length), 0,
             reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    closesocket(s);
  }
}

UINT __cdecl CNetSwitch::UdpThreadProc(LPVOID self) {
  timeBeginPeriod(1);
  static_cast<CNetSwitch*>(self)->ListenUdp();
  timeEndPeriod(1);
  return 0;
}

void CNetSwitch::ListenUdp() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  BOOL on = TRUE;
  int buffer = 65536;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffer), sizeof(buffer));
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof(buffer));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = m_options.tcpAddress;
  a.sin_port = htons(m_options.port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    closesocket(s);
    return;
  }
  NoConnectionReset(s);
  m_udp = s;
  if (m_stopping.load()) {
    // The stop may have looked at the slot before it was filled.
    SOCKET mine = reinterpret_cast<SOCKET>(InterlockedExchangePointer(
        reinterpret_cast<void**>(&m_udp), reinterpret_cast<void*>(INVALID_SOCKET)));
    if (mine != INVALID_SOCKET) closesocket(mine);
    return;
  }
  std::vector<uint8_t> datagram(kMaxDatagram);
  for (;;) {
    std::memset(datagram.data(), 0, datagram.size());
    sockaddr_in from{};
    int fromLength = sizeof(from);
    int n = recvfrom(s, reinterpret_cast<char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n == SOCKET_ERROR) {
      // Only the stop, which closes the socket, ends the thread: a datagram
      // longer than any frame is dropped, and other receive errors (a reset
      // reported for an earlier send, a network gone for a moment) are not
      // the end of discovery or of the older-protocol links.
      const int error = WSAGetLastError();
      if (m_stopping.load() || m_udp != s || error == WSAENOTSOCK) break;
      if (error != WSAEMSGSIZE && error != WSAECONNRESET) Sleep(kReceiveErrorPauseMs);
      continue;
    }
    if (n == 0) continue;  // an empty datagram carries nothing, it closes nothing
    HandleDatagram(from.sin_addr.s_addr, ntohs(from.sin_port), datagram.data(), static_cast<size_t>(n));
  }
  SOCKET mine = reinterpret_cast<SOCKET>(InterlockedExchangePointer(
      reinterpret_cast<void**>(&m_udp), reinterpret_cast<void*>(INVALID_SOCKET)));
  if (mine != INVALID_SOCKET) closesocket(mine);
}

bool CNetSwitch::IsOwnAddress(uint32_t ipv4) {
  DWORD now = timeGetTime();
  if (!m_ownAddressesRead || now - m_ownAddressesTime > kOwnAddressesMaxAgeMs) {
    m_ownAddresses = AdapterAddresses();
    ULONG size = 0;
    if (GetIpAddrTable(nullptr, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER && size) {
      std::vector<uint8_t> block(size);
      MIB_IPADDRTABLE* table = reinterpret_cast<MIB_IPADDRTABLE*>(block.data());
      if (GetIpAddrTable(table, &size, FALSE) == NO_ERROR)
        for (DWORD i = 0; i < table->dwNumEntries; ++i) m_ownAddresses.push_back(table->table[i].dwAddr);
    }
    m_ownAddressesTime = now;
    m_ownAddressesRead = true;
  }
  for (uint32_t own : m_ownAddresses)
    if (own == ipv4) return true;
  return (ntohl(ipv4) >> 24) == 127;  // the loopback network is this computer too
}

void CNetSwitch::HandleDatagram(uint32_t ipv4, uint16_t port, const uint8_t* data, size_t length) {
  // The switch's own broadcasts come back to it.
  if (port == m_options.port && IsOwnAddress(ipv4)) return;
  uint16_t id = 0;
  const uint8_t* info = nullptr;
  if (ParseDiscoveryDatagram(data, length, &id, &info)) {
    if (id == PACKET_ID_INFO) AddServer(SW_ADDR{0, port, ipv4}, info);
    // Each answer is a broadcast on every adapter: a flood of queries (one
    // unicast datagram each) must not become a flood on every network.
    else if (id == PACKET_ID_GETINFO && m_getInfoAnswers.Allow(timeGetTime()))
      BroadcastInfo(kOwnComputer, port, PACKET_ID_INFO);
    return;
  }
  bool broadcast = false;
  uint8_t oldInfo[kServerInfoDatagramBody];
  switch (ParseOldInfoFrame(data, length, &broadcast, oldInfo)) {
    case OldInfoFrame::kQuery:
      AnswerOldInfoQuery(ipv4, port, broadcast);
      return;
    case OldInfoFrame::kAnswer:
      AddServer(SW_ADDR{0, port, ipv4}, oldInfo);
      return;
    case OldInfoFrame::kNone:
      HandleOldFrame(ipv4, port, data, length);
      return;
  }
}

void CNetSwitch::AnswerOldInfoQuery(uint32_t ipv4, uint16_t port, bool broadcast) {
  // A broadcast answer goes out on every adapter for one datagram that
  // anybody can send under any sender's name: bounded per asker and in all.
  if (broadcast && !m_oldInfoBroadcasts.Allow(ipv4, timeGetTime())) return;
  uint8_t own[kServerInfoDatagramBody];
  FillServerInfo(own);
  const SERVER_INFO* mine = reinterpret_cast<const SERVER_INFO*>(own);
  uint8_t answer[kOldInfoAnswerSize];
  BuildOldInfoAnswer(static_cast<uint16_t>(GetProductVersionNumber()), mine->computerName, mine->holderName,
                     answer);
  SendUdp(broadcast ? kOwnComputer : ipv4, port, answer, sizeof(answer));
}

void CNetSwitch::BroadcastInfo(uint32_t ipv4, uint16_t port, uint16_t id) {
  uint8_t own[kServerInfoDatagramBody];
  FillServerInfo(own);
  uint8_t datagram[kDiscoveryDatagramSize];
  BuildDiscoveryDatagram(id, own, datagram);
  SendUdp(ipv4, port, datagram, sizeof(datagram));
  if (ipv4 == kOwnComputer) {
    uint8_t query[kOldInfoQuerySize];
    BuildOldInfoQuery(query);
    SendUdp(ipv4, port, query, sizeof(query));
  }
}

void CNetSwitch::SendUdp(uint32_t ipv4, uint16_t port, const void* data, size_t length) {
  SOCKET s = m_udp;
  if (s == INVALID_SOCKET) return;
  if (ipv4 == kOwnComputer) {
    // A switch bound to one address (tests on the loopback) broadcasts nowhere.
    if (m_options.tcpAddress != INADDR_ANY) return;
    BroadcastOnAllAdapters(port, data, length);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ipv4;
  to.sin_port = htons(port);
  sendto(s, static_cast<const char*>(data), static_cast<int>(length), 0, reinterpret_cast<sockaddr*>(&to),
         sizeof(to));
}
