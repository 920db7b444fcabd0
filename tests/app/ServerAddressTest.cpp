// The server role listens on the one address of its settings ("Network"
// "Address"): bound to the loopback address it leaves every other address's
// port free, and it sends no broadcasts.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/app/RoleRunner.h"

using namespace roles;

namespace {


struct Winsock {
  Winsock() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
  ~Winsock() { WSACleanup(); }
};

// 0 when a socket of that type can take the test port on that address,
// else the socket error.
int BindError(int type, const char* ipv4) {
  SOCKET s = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(ipv4);
  a.sin_port = htons(ServerPort());
  int error = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 ? 0 : WSAGetLastError();
  closesocket(s);
  return error;
}

bool Connects(const char* ipv4) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(ipv4);
  a.sin_port = htons(ServerPort());
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  closesocket(s);
  return ok;
}

TEST(ServerAddress, TheServerListensOnTheAddressOfItsSettingsAlone) {
  Winsock winsock;
  StartClean();
  ASSERT_EQ(BindError(SOCK_STREAM, "127.0.0.2"), 0) << "the test port is taken before the server runs";
  HANDLE server = StartZ4Tool(L"/SERVICE");
  ASSERT_NE(server, nullptr);
  bool listening = false;
  for (int i = 0; i < 200 && !listening; ++i) {
    listening = Connects("127.0.0.1");
    if (!listening) Sleep(50);
  }
  EXPECT_TRUE(listening) << "no server on 127.0.0.1";
  // A socket on every address would hold the port on 127.0.0.2 as well.
  EXPECT_EQ(BindError(SOCK_STREAM, "127.0.0.2"), 0) << "the server's TCP socket is on every address";
  // (Wine refuses a second UDP socket on the port whatever its address, so
  // the datagram socket, bound to the same address, is not observed here.)
  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_EQ(WaitForSingleObject(server, 15000), WAIT_OBJECT_0);
  TerminateProcess(server, 99);  // nothing when it has ended
  CloseHandle(server);
}

}  // namespace
