// switch_bench [seconds per measurement, default 3]
// Prints round trips per second of a 278-byte block read: through the local
// switch and its server object, through two switches linked over TCP, and
// of bare echoes of the same packet size over a named pipe pair and a TCP
// connection; then the ratios of switch to bare echo.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/server/SwitchFixture.h"

namespace {

constexpr DWORD kPacket = sizeof(PACKET_HEADER) + sizeof(RMTE_Z4BLOCK);

double Rate(DWORD ms, const std::function<bool()>& roundTrip) {
  DWORD start = GetTickCount();
  unsigned n = 0;
  while (GetTickCount() - start < ms) {
    if (!roundTrip()) return -1;
    ++n;
  }
  return n * 1000.0 / (GetTickCount() - start);
}

bool ReadAll(HANDLE h, char* p, DWORD n) {
  while (n) {
    DWORD got = 0;
    if (!ReadFile(h, p, n, &got, nullptr) || !got) return false;
    p += got;
    n -= got;
  }
  return true;
}

double PipeEcho(DWORD ms) {
  const wchar_t* up = L"\\\\.\\Pipe\\Z4BENCH_UP";
  const wchar_t* down = L"\\\\.\\Pipe\\Z4BENCH_DOWN";
  HANDLE su = CreateNamedPipeW(up, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 65536, 65536, 0, nullptr);
  HANDLE sd = CreateNamedPipeW(down, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 65536, 65536, 0, nullptr);
  std::thread echo([&] {
    ConnectNamedPipe(su, nullptr);
    ConnectNamedPipe(sd, nullptr);
    char buf[kPacket];
    DWORD n;
    while (ReadAll(su, buf, kPacket)) WriteFile(sd, buf, kPacket, &n, nullptr);
  });
  HANDLE cu = CreateFileW(up, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE cd = CreateFileW(down, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char buf[kPacket] = {};
  double r = Rate(ms, [&] {
    DWORD n;
    return WriteFile(cu, buf, kPacket, &n, nullptr) && ReadAll(cd, buf, kPacket);
  });
  CloseHandle(cu);
  CloseHandle(cd);
  echo.join();
  CloseHandle(su);
  CloseHandle(sd);
  return r;
}

bool RecvAll(SOCKET s, char* p, int n) {
  while (n > 0) {
    int got = recv(s, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= got;
  }
  return true;
}

double TcpEcho(DWORD ms) {
  uint16_t port = FreeLoopbackPort();
  SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  listen(l, 1);
  std::thread echo([&] {
    SOCKET c = accept(l, nullptr, nullptr);
    BOOL on = TRUE;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
    char buf[kPacket];
    while (RecvAll(c, buf, kPacket)) send(c, buf, kPacket, 0);
    closesocket(c);
  });
  SOCKET s = ConnectLoopback(port);
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
  char buf[kPacket] = {};
  double r = Rate(ms, [&] { return send(s, buf, kPacket, 0) == int(kPacket) && RecvAll(s, buf, kPacket); });
  closesocket(s);
  echo.join();
  closesocket(l);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD ms = (argc > 1 ? std::atoi(argv[1]) : 3) * 1000;
  uint8_t block[256];
  double local, remote, anonymous;
  {
    TestSwitch t(false, true);
    auto c = t.NewClient();
    if (!c) return 1;
    anonymous = Rate(ms, [&] { return c->ReadBlock(CPipeTestClient::LocalServer(), 1, 7, block); });
  }
  {
    TestSwitch t;
    auto c = t.NewClient();
    if (!c) return 1;
    local = Rate(ms, [&] { return c->ReadBlock(CPipeTestClient::LocalServer(), 1, 7, block); });
  }
  {
    TestSwitch here(true), there(true);
    auto c = here.NewClient();
    if (!c || !c->ReadBlock(there.TcpAddress(), 1, 7, block, nullptr, 10000)) return 1;
    remote = Rate(ms, [&] { return c->ReadBlock(there.TcpAddress(), 1, 7, block); });
  }
  double pipe = PipeEcho(ms);
  double tcp = TcpEcho(ms);
  std::printf("block reads through the local switch: %10.0f /s\n", local);
  std::printf("the same with anonymous pipes (9x):    %10.0f /s\n", anonymous);
  std::printf("block reads over TCP (two switches):  %10.0f /s\n", remote);
  std::printf("bare named-pipe echo:                 %10.0f /s\n", pipe);
  std::printf("bare TCP echo:                        %10.0f /s\n", tcp);
  std::printf("local switch / pipe echo: %.3f\n", local / pipe);
  std::printf("TCP switches / TCP echo:  %.3f\n", remote / tcp);
  return 0;
}
