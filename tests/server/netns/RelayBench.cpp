// switch_relay_bench [seconds per measurement, default 5]
// Runs inside computer A of bench_relay.sh. Prints block reads per second
// from a client of A's switch to the memory machines of B's server, over
// the older protocol (the relay's UDP-only address) and over TCP (its
// address that passes both), and the round trips per second of a bare UDP
// echo of a read answer's size through the same relay; then each link's
// rate as a ratio of the echo's.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tests/server/support/PipeTestClient.h"

namespace {

constexpr uint16_t kServerPort = 5551;
constexpr int kAnswerFrame = 267;  // a block read's answer frame

uint32_t EnvAddress(const char* name) {
  const char* v = std::getenv(name);
  return v ? inet_addr(v) : INADDR_NONE;
}

double Rate(DWORD ms, const std::function<bool()>& roundTrip, unsigned* failed) {
  DWORD start = GetTickCount();
  unsigned n = 0;
  while (GetTickCount() - start < ms) {
    if (roundTrip())
      ++n;
    else
      ++*failed;
  }
  return n * 1000.0 / (GetTickCount() - start);
}

double BlockReads(CPipeTestClient& c, uint32_t relay, DWORD ms, unsigned* failed) {
  const SW_ADDR server = CPipeTestClient::RemoteServer(relay, kServerPort);
  uint8_t out[256];
  // The first read makes the link.
  if (!c.ReadBlock(server, 2, 1, out, nullptr, 20000)) return -1;
  uint8_t block = 0;
  return Rate(
      ms, [&] { return c.ReadBlock(server, 2, block++, out, nullptr, 5000); }, failed);
}

double UdpEcho(uint32_t relay, uint16_t port, DWORD ms, unsigned* lost) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return -1;
  DWORD wait = 1000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof(wait));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = relay;
  char buf[kAnswerFrame] = {};
  unsigned counter = 0;
  double r = Rate(
      ms,
      [&] {
        ++counter;
        std::memcpy(buf, &counter, sizeof(counter));
        if (sendto(s, buf, kAnswerFrame, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != kAnswerFrame)
          return false;
        char in[kAnswerFrame];
        for (;;) {  // a late echo of an earlier round is skipped
          int n = recv(s, in, sizeof(in), 0);
          if (n != kAnswerFrame) return false;
          if (std::memcmp(in, &counter, sizeof(counter)) == 0) return true;
        }
      },
      lost);
  closesocket(s);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const DWORD ms = (argc > 1 ? std::atoi(argv[1]) : 5) * 1000;
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  const uint32_t relay = EnvAddress("Z4_RELAY_ADDRESS"), plain = EnvAddress("Z4_RELAY_PLAIN_ADDRESS");
  const uint16_t echoPort =
      static_cast<uint16_t>(std::atoi(std::getenv("Z4_ECHO_PORT") ? std::getenv("Z4_ECHO_PORT") : "0"));
  CPipeTestClient c;
  if (relay == INADDR_NONE || plain == INADDR_NONE || !echoPort ||
      !c.Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE")) {
    std::printf("run by bench_relay.sh\n");
    return 2;
  }
  unsigned olderFailed = 0, tcpFailed = 0, lost = 0;
  const double older = BlockReads(c, relay, ms, &olderFailed);
  const double tcp = BlockReads(c, plain, ms, &tcpFailed);
  const double echo = UdpEcho(relay, echoPort, ms, &lost);
  std::printf("block reads over the older protocol: %8.0f /s (%u failed)\n", older, olderFailed);
  std::printf("block reads over TCP:                %8.0f /s (%u failed)\n", tcp, tcpFailed);
  std::printf("bare UDP echo of %d bytes:          %8.0f /s (%u lost)\n", kAnswerFrame, echo, lost);
  if (echo > 0) {
    std::printf("older protocol / UDP echo: %.3f\n", older / echo);
    std::printf("TCP / UDP echo:            %.3f\n", tcp / echo);
  }
  WSACleanup();
  return older > 0 && tcp > 0 && echo > 0 ? 0 : 1;
}
