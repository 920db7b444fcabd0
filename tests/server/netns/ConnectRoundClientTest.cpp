// Runs inside computer A of the connect round test (run_connect_round.sh):
// B loses A's first SYNs and answers no older-protocol frame, so the link
// that A's switch makes is a TCP connection made late in its round.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/server/support/PipeTestClient.h"

namespace {

constexpr uint16_t kServerPort = 5551;

TEST(ConnectRound, ATcpConnectionMadeAfterLostSynsCarriesTheRequest) {
  const char* b = std::getenv("Z4_NETNS_SERVER");
  ASSERT_TRUE(b);
  auto c = std::make_unique<CPipeTestClient>();
  ASSERT_TRUE(c->Connect(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE"));
  uint8_t block[256];
  uint16_t id = 0;
  // B's memory machine: block n holds n + i at byte i.
  ASSERT_TRUE(
      c->ReadBlock(CPipeTestClient::RemoteServer(inet_addr(b), kServerPort), 2, 30, block, &id, 40000))
      << "answer 0x" << std::hex << id;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], static_cast<uint8_t>(30 + i)) << i;
}

}  // namespace
