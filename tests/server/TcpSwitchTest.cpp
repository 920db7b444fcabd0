// Two switches of one test process linked over TCP on the loopback address:
// a client of the first reaches the machines of the second's server object.
// Raw sockets play the part of foreign peers.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/server/SwitchFixture.h"

namespace {

// The connection the switch opens to a raw socket playing a server, once
// the packet of that id came on it; INVALID_SOCKET when none did.
SOCKET AcceptUntil(SOCKET listener, uint16_t id, Z4Packet* q) {
  SOCKET s = accept(listener, nullptr, nullptr);
  if (s == INVALID_SOCKET) return s;
  while (RecvPacket(s, q, 10000))
    if (q->header.id == id) return s;
  closesocket(s);
  return INVALID_SOCKET;
}

bool Pattern(const uint8_t* b, uint8_t block) {
  for (int i = 0; i < 256; ++i)
    if (b[i] != static_cast<uint8_t>(block + i)) return false;
  return true;
}

TEST(TcpSwitch, ClientReadsAMachineOfAnotherServer) {
  TestSwitch here(true), there(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(there.TcpAddress(), 2, 40, block, nullptr, 10000));
  EXPECT_TRUE(Pattern(block, 40));
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(c->WriteBlock(there.TcpAddress(), 2, 41, data));
  ASSERT_TRUE(c->ReadBlock(there.TcpAddress(), 2, 41, block));
  EXPECT_EQ(0, std::memcmp(block, data, 256));
  EXPECT_EQ(here.sw->OutgoingLinkCount(), 1u);  // one outgoing link, used for everything
  // The older attempt that TCP beat made a link there too; it ends when that
  // switch's UDP thread takes the attempt's disconnect frame.
  for (int i = 0; i < 100 && there.sw->LinkCount() > 1; ++i) Sleep(20);
  EXPECT_EQ(there.sw->LinkCount(), 1u);
}

TEST(TcpSwitch, PacketsForAComputerBeingConnectedLeaveInOrder) {
  TestSwitch here(true), there(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  // Two writes queued before the link exists, then a read: the read sees the
  // second write.
  uint8_t one[256], two[256];
  std::memset(one, 1, 256);
  std::memset(two, 2, 256);
  for (const uint8_t* data : {one, two}) {
    RMTE_Z4BLOCK b{};
    b.code = RMTE_CMD_WRITEZ4BLOCK;
    b.handle = 3;
    b.addr.block = 8;
    std::memcpy(b.block, data, 256);
    PACKET_HEADER h{};
    h.id = 0x0203;
    h.dst = there.TcpAddress();
    h.length = sizeof(b);
    ASSERT_TRUE(c->Post(h, &b));
  }
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(there.TcpAddress(), 3, 8, block, nullptr, 10000));
  EXPECT_EQ(0, std::memcmp(block, two, 256));
}

TEST(TcpSwitch, UnreachableComputerAnswersNoDestination) {
  TestSwitch here(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  uint16_t nobody = FreeLoopbackPort();
  uint8_t block[256];
  uint16_t id = 0;
  EXPECT_FALSE(c->ReadBlock(SW_ADDR{kEndpointRemoteServer, nobody, htonl(INADDR_LOOPBACK)}, 1, 1,
                            block, &id, 15000));
  EXPECT_EQ(id, PACKET_ID_NO_DST);
  // (Outgoing only: a test of another process may meet this switch's port.)
  EXPECT_EQ(here.sw->OutgoingLinkCount(), 0u);
  // The next packet for that computer tries again.
  id = 0;
  EXPECT_FALSE(c->ReadBlock(SW_ADDR{kEndpointRemoteServer, nobody, htonl(INADDR_LOOPBACK)}, 1, 1,
                            block, &id, 15000));
  EXPECT_EQ(id, PACKET_ID_NO_DST);
}

TEST(TcpSwitch, ClosingAPortOfAnUnlinkedComputerOpensNoConnection) {
  TestSwitch here(true), there(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  RMTE_CLOSE_COM b{RMTE_CMD_CLOSE_COM, 1, 0};
  PACKET_HEADER h{};
  h.id = 0x0201;
  h.dst = there.TcpAddress();
  h.length = sizeof(b);
  Z4Packet a;
  ASSERT_TRUE(c->Request(h, &b, &a));
  EXPECT_EQ(+a.header.id, PACKET_ID_NO_DST);
  EXPECT_EQ(a.body.size(), 0u);
  EXPECT_EQ(+a.header.src.port, there.port);
  // (Outgoing only: a test of another process may meet this switch's port.)
  EXPECT_EQ(here.sw->OutgoingLinkCount(), 0u);
}

TEST(TcpSwitch, LogMessagesReachRemoteListenersWithTheirReceiptTime) {
  TestSwitch here(true), there(true);
  auto remote1 = here.NewClient();
  auto remote2 = here.NewClient();
  auto local = there.NewClient();
  ASSERT_TRUE(remote1 && remote2 && local);
  ASSERT_TRUE(remote1->AddLogListener(there.TcpAddress(), 6));
  ASSERT_TRUE(remote2->AddLogListener(there.TcpAddress(), 6));
  ASSERT_TRUE(local->AddLogListener(CPipeTestClient::LocalServer(), 6));
  ASSERT_EQ(there.server->ListenerCount(6), 3u);

  std::vector<uint8_t> m(13, 0);
  m[0] = 'a';
  m[3] = 0x42;  // alarm flags; the time field stays 0 at the source
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  ASSERT_EQ(there.server->EmitLog(6, m), 3u);
  for (CPipeTestClient* c : {remote1.get(), remote2.get()}) {
    Z4Packet p;
    ASSERT_TRUE(c->NextUnsolicited(0x4006, &p, 5000));
    ASSERT_EQ(p.body.size(), 13u);
    EXPECT_EQ(p.body[3], 0x42);
    uint64_t stamp;
    std::memcpy(&stamp, &p.body[5], 8);
    uint64_t b = (static_cast<uint64_t>(before.dwHighDateTime) << 32) | before.dwLowDateTime;
    EXPECT_GE(stamp, b);
    EXPECT_EQ(+p.header.src.ipv4, htonl(INADDR_LOOPBACK));  // the source server
    EXPECT_EQ(+p.header.src.port, there.port);
  }
  Z4Packet p;
  ASSERT_TRUE(local->NextUnsolicited(0x4006, &p, 5000));
  EXPECT_EQ(p.body[5], 0);  // a local listener gets the message as the port made it
}

TEST(TcpSwitch, ForeignPeerCannotUseControlPacketsOrEndItsLink) {
  TestSwitch there(true);
  SOCKET s = ConnectLoopback(there.port);
  ASSERT_NE(s, INVALID_SOCKET);
  // What only the server's own processes may send: all dropped, including an
  // end-of-thread that would leave a dead link behind.
  CONNECTPIPE_BODY evil{GetCurrentProcessId(), 0x1234, 0};
  for (uint16_t id : {PACKET_ID_CONNECTPIPE, PACKET_ID_DISCONNECTPIPE, PACKET_ID_CLOSECLIENTS,
                      PACKET_ID_ENDTHREAD}) {
    PACKET_HEADER h{};
    h.id = id;
    h.dst = SW_ADDR{kEndpointLocalServer, 0, kOwnComputer};
    h.length = id == PACKET_ID_CONNECTPIPE ? sizeof(evil) : 0;
    ASSERT_TRUE(SendPacket(s, h, &evil));
  }
  // A header announcing a body longer than a port command may carry.
  PACKET_HEADER big{};
  big.id = 0x0201;
  big.length = 50000;
  ASSERT_TRUE(SendPacket(s, big, nullptr));
  // Still linked: a block read on the same connection is answered.
  RMTE_Z4BLOCK b{};
  b.code = RMTE_CMD_READZ4BLOCK;
  b.handle = 1;
  b.addr.block = 12;
  PACKET_HEADER h{};
  h.id = 0x0201;
  h.dst = SW_ADDR{kEndpointRemoteServer, there.port, htonl(INADDR_LOOPBACK)};
  h.src = SW_ADDR{33, 0, 0};
  h.sequence = 77;
  h.length = sizeof(b);
  ASSERT_TRUE(SendPacket(s, h, &b));
  Z4Packet a;
  ASSERT_TRUE(RecvPacket(s, &a, 5000));
  EXPECT_EQ(+a.header.sequence, 77u);
  EXPECT_EQ(+a.header.dst.id, 33);
  ASSERT_EQ(a.body.size(), sizeof(b));
  EXPECT_TRUE(Pattern(a.body.data() + 17, 12));
  EXPECT_TRUE(there.server->Linked());
  EXPECT_EQ(there.sw->LinkCount(), 1u);
  closesocket(s);
}

// A server this switch linked to reaches the local clients with answers and
// log messages only: tray notices, security updates and log lists it sends
// stay out (a raw socket plays that server).
TEST(TcpSwitch, ALinkedServerDeliversOnlyAnswersToTheClients) {
  TestSwitch here(true);
  RawServerPort peer;
  ASSERT_TRUE(peer.Ready());
  const uint16_t port = peer.port;
  auto c = here.NewClient();
  ASSERT_TRUE(c);

  RMTE_Z4BLOCK b{};
  b.code = RMTE_CMD_READZ4BLOCK;
  b.handle = 1;
  b.addr.block = 3;
  PACKET_HEADER h{};
  h.id = 0x0201;
  h.dst = CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port);
  h.length = sizeof(b);
  Z4Packet answer;
  std::thread server([&] {
    Z4Packet q;
    SOCKET s = AcceptUntil(peer.tcp, 0x0201, &q);
    if (s == INVALID_SOCKET) return;
    {
      const std::vector<uint8_t> tray(8, 'x'), line(52, 1);
      for (uint16_t id : {PACKET_ID_TRAYMESSAGE, PACKET_ID_SECURITY_UPD, PACKET_ID_LOGLISTMESSAGE,
                          PACKET_ID_CLOSECLIENTS}) {
        PACKET_HEADER out{};
        out.id = id;
        out.dst = q.header.src;
        out.src = q.header.dst;
        out.length = id == PACKET_ID_TRAYMESSAGE ? 8 : id == PACKET_ID_LOGLISTMESSAGE ? 52 : 0;
        SendPacket(s, out, id == PACKET_ID_TRAYMESSAGE ? tray.data() : line.data());
      }
      PACKET_HEADER reply = q.header;
      std::swap(reply.dst, reply.src);
      SendPacket(s, reply, q.body.data());
    }
    Sleep(1500);
    closesocket(s);
  });
  EXPECT_TRUE(c->Request(h, &b, &answer, 15000));
  Z4Packet other;
  EXPECT_FALSE(c->NextUnsolicited(0, &other, 1000)) << "packet 0x" << std::hex << other.header.id;
  server.join();
}

// A linked server reaches only the clients that asked it, each with one
// answer per request and the log of the ports it asked for: what it names
// another client for, a second answer, another port's log stay out (a raw
// socket plays that server).
TEST(TcpSwitch, ALinkedServerReachesOnlyTheClientsThatAskedIt) {
  TestSwitch here(true);
  RawServerPort peer;
  ASSERT_TRUE(peer.Ready());
  const uint16_t port = peer.port;
  auto asker = here.NewClient();
  auto bystander = here.NewClient();
  ASSERT_TRUE(asker && bystander);
  const uint16_t other = bystander->ClientId();

  std::thread server([&] {
    Z4Packet q;
    SOCKET s = AcceptUntil(peer.tcp, 0x0206, &q);
    if (s == INVALID_SOCKET) return;
    {
      RMTE_PRO2LOG taken;
      std::memcpy(&taken, q.body.data(), sizeof(taken));
      taken.result = 1;
      PACKET_HEADER reply = q.header;
      std::swap(reply.dst, reply.src);
      SW_ADDR them = reply.dst;
      them.id = other;
      std::vector<uint8_t> alarm(13, 0);
      alarm[0] = 'a';
      auto send = [&](uint16_t id, const SW_ADDR& to, const void* body, uint32_t length) {
        PACKET_HEADER out = reply;
        out.id = id;
        out.dst = to;
        out.length = length;
        SendPacket(s, out, body);
      };
      auto fanOut = [&](uint16_t com, std::vector<SW_ADDR> listeners) {
        PRO2LOG_FANOUT front{com, static_cast<uint32_t>(listeners.size()), 13};
        std::vector<uint8_t> body(sizeof(front));
        std::memcpy(body.data(), &front, sizeof(front));
        const uint8_t* l = reinterpret_cast<const uint8_t*>(listeners.data());
        body.insert(body.end(), l, l + listeners.size() * sizeof(SW_ADDR));
        body.insert(body.end(), alarm.begin(), alarm.end());
        PACKET_HEADER out = reply;
        out.id = PACKET_ID_PRO2LOG;
        out.dst = SW_ADDR{kEndpointLocalServer, 0, 0};
        out.length = static_cast<uint32_t>(body.size());
        SendPacket(s, out, body.data());
      };
      send(0x0206, reply.dst, &taken, sizeof(taken));  // the answer
      send(0x0206, reply.dst, &taken, sizeof(taken));  // once more
      send(0x4007, reply.dst, alarm.data(), 13);       // a port not asked for
      send(0x4006, them, alarm.data(), 13);            // a client that asked nothing
      send(0x0206, them, &taken, sizeof(taken));
      std::vector<uint8_t> info(268, 0);
      send(PACKET_ID_GETINFO, them, info.data(), 268);
      fanOut(7, {reply.dst, them});
      send(0x4006, reply.dst, alarm.data(), 13);  // asked for: delivered
      fanOut(6, {them, reply.dst});               // to the asker alone
    }
    Sleep(1500);
    closesocket(s);
  });
  EXPECT_TRUE(asker->AddLogListener(CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port), 6, 15000))
      << asker->LastOutcome();
  Z4Packet p;
  EXPECT_TRUE(asker->NextUnsolicited(0x4006, &p, 10000));
  EXPECT_TRUE(asker->NextUnsolicited(0x4006, &p, 10000));
  EXPECT_FALSE(asker->NextUnsolicited(0, &p, 1000)) << "packet 0x" << std::hex << p.header.id;
  EXPECT_FALSE(bystander->NextUnsolicited(0, &p, 1000)) << "packet 0x" << std::hex << p.header.id;
  server.join();
}

TEST(TcpSwitch, IncomingGetInfoIsAnsweredWithTheOwnInfo) {
  TestSwitch there(true);
  SOCKET s = ConnectLoopback(there.port);
  ASSERT_NE(s, INVALID_SOCKET);
  std::vector<uint8_t> body(268, 0);
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.dst = SW_ADDR{kEndpointLocalServer, 0, 0};
  h.src = SW_ADDR{kEndpointLocalServer, 0, 0};
  h.length = 268;
  ASSERT_TRUE(SendPacket(s, h, body.data()));
  Z4Packet a;
  ASSERT_TRUE(RecvPacket(s, &a, 5000));
  EXPECT_EQ(+a.header.id, PACKET_ID_GETINFO);
  ASSERT_EQ(a.body.size(), 268u);
  char computer[64] = {};
  DWORD size = sizeof(computer);
  GetComputerNameA(computer, &size);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.body.data() + 8), computer);
  closesocket(s);
}

TEST(TcpSwitch, ServerListNamesItselfFirstAndEveryLinkedServer) {
  TestSwitch here(true), there(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(there.TcpAddress(), 1, 1, block, nullptr, 10000));  // links the two
  std::vector<uint8_t> list(sizeof(SERVER_LIST), 0);
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETSERVERS;
  h.dst = CPipeTestClient::LocalServer();
  h.length = static_cast<uint32_t>(list.size());
  Z4Packet a;
  ASSERT_TRUE(c->Request(h, list.data(), &a, 10000));
  ASSERT_EQ(a.body.size(), sizeof(SERVER_LIST));
  const SERVER_LIST* l = reinterpret_cast<const SERVER_LIST*>(a.body.data());
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(+l->servers[0].ipv4, kOwnComputer);
  EXPECT_EQ(+l->servers[0].port, here.port);
  EXPECT_EQ(+l->servers[1].ipv4, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(+l->servers[1].port, there.port);
}

TEST(TcpSwitch, ASilentPeerIsCutAfterItsKeepAlivesGoUnanswered) {
  TestSwitch there(true);
  SOCKET s = ConnectLoopback(there.port);
  ASSERT_NE(s, INVALID_SOCKET);
  // The switch asks with keep-alives; nothing comes back, so it ends the
  // link after about 15 s (the read sees the connection end).
  char buf[512];
  int keepAlives = 0;
  DWORD start = GetTickCount();
  bool closed = false;
  while (GetTickCount() - start < 40000) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(s, &r);
    timeval tv{1, 0};
    if (select(0, &r, nullptr, nullptr, &tv) != 1) continue;
    int n = recv(s, buf, sizeof(buf), 0);
    if (n <= 0) {
      closed = true;
      break;
    }
    keepAlives += n / static_cast<int>(sizeof(PACKET_HEADER));
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(keepAlives, 1);
  EXPECT_GE(GetTickCount() - start, 10000u);  // not before the peer had its chance
  for (int i = 0; i < 100 && there.sw->LinkCount() > 0; ++i) Sleep(20);
  EXPECT_EQ(there.sw->LinkCount(), 0u);
  closesocket(s);
}

}  // namespace
