// The pipe client against a stand-in switch on real named pipes: linking,
// sequence matching, the reply length rules, holder registration, the
// reader's dispatch, dead links and load.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/names/ServerNames.h"
#include "tests/devicelink/client/FakeSwitch.h"

namespace {

// An echo server: every request comes back with its body, except the
// packets that a test scripts otherwise.
class PipeClient : public testing::Test {
 protected:
  void Start(FakeSwitch::Handler handler) {
    sw = std::make_unique<FakeSwitch>(std::move(handler));
    SetServerPipeName(sw->PipeName().c_str());
    new CZ4ToolClient;
    ASSERT_EQ(CZ4ToolClient::Global() != nullptr, true);
  }
  void TearDown() override {
    CZ4ToolClient::DestroyGlobal();
    sw.reset();
    SetServerPipeName(nullptr);
    SetServerProcess(FALSE);
    SetZ4ClientHooks(Z4ClientHooks());
  }
  static void Echo(FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    s.Reply(c, p.header, p.body.data(), uint32_t(p.body.size()));
  }
  CZ4ToolClient& Client() { return *CZ4ToolClient::Global(); }
  std::unique_ptr<FakeSwitch> sw;
};

TEST_F(PipeClient, LinksOnFirstRequestAndEchoes) {
  Start(Echo);
  EXPECT_FALSE(Client().IsLinked());
  uint32_t v = 0x12345678;
  ASSERT_NE(Client().RequestLocal(PACKET_ID_ISPRO2LOGON, &v, 4, 4, 5000), nullptr);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_TRUE(Client().IsLinked());
  EXPECT_EQ(Client().ServerProcessId(), GetCurrentProcessId());
  EXPECT_EQ(sw->Links(), 1);
  EXPECT_EQ(Client().SlotsInUse(), 0);
  EXPECT_FALSE(Client().Connect());  // linked already
}

TEST_F(PipeClient, RepliesInReverseOrderFindTheirRequests) {
  std::mutex m;
  std::deque<Z4Packet> held;
  Start([&](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    std::lock_guard<std::mutex> lock(m);
    held.push_back(std::move(p));
    if (held.size() < 2) return;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      s.Reply(c, it->header, it->body.data(), uint32_t(it->body.size()));
    held.clear();
  });
  uint32_t a = 1, b = 2;
  void* ra = nullptr;
  std::thread t([&] { ra = Client().RequestLocal(0xA050, &a, 4, 4, 5000); });
  Sleep(200);
  void* rb = Client().RequestLocal(0xA050, &b, 4, 4, 5000);
  t.join();
  EXPECT_EQ(ra, &a);
  EXPECT_EQ(rb, &b);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
}

TEST_F(PipeClient, ReplyLengthRules) {
  // The reply body is the request's first byte times 'x', of the length
  // the request's second byte names.
  Start([](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == 0xA051) return;  // never answered
    if (p.header.id == 0xA052) {
      s.Reply(c, p.header, nullptr, 0, PACKET_ID_NO_DST);
      return;
    }
    std::vector<uint8_t> body(p.body.size() > 1 ? p.body[1] : 0, 'x');
    s.Reply(c, p.header, body.data(), uint32_t(body.size()));
  });
  uint8_t buf[16];
  struct Case {
    uint8_t replyBytes;
    uint32_t expected;
    bool ok;
  } cases[] = {{8, 8, true}, {4, 8, false}, {12, 8, false}};
  for (const Case& k : cases) {
    std::memset(buf, 0, sizeof(buf));
    buf[1] = k.replyBytes;
    void* r = Client().RequestLocal(0xA050, buf, 8, k.expected, 5000);
    EXPECT_EQ(r != nullptr, k.ok) << int(k.replyBytes);
    // What came is copied, up to the expected length, even when it fails.
    size_t copied = k.replyBytes < k.expected ? k.replyBytes : k.expected;
    for (size_t i = 2; i < copied; ++i) EXPECT_EQ(buf[i], 'x') << int(k.replyBytes) << " " << i;
  }
  // Any length: the caller gets the reply body and frees it.
  buf[1] = 13;
  uint8_t* body =
      static_cast<uint8_t*>(Client().RequestLocal(0xA050, buf, 2, CZ4ToolClient::kAnyLength, 5000));
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body, buf);
  EXPECT_EQ(body[12], 'x');
  CZ4ToolClient::FreeReply(body);
  // Reply length 0: back at once, no slot in use; also without a body.
  EXPECT_EQ(Client().RequestLocal(0xA051, buf, 2, 0, 5000), buf);
  EXPECT_NE(Client().RequestLocal(0xA051, nullptr, 0, 0, 5000), nullptr);
  EXPECT_EQ(Client().SlotsInUse(), 0);
  // No answer: fails after the time-out and frees the slot.
  EXPECT_EQ(Client().RequestLocal(0xA051, buf, 2, 2, 300), nullptr);
  EXPECT_EQ(Client().SlotsInUse(), 0);
  // No destination: fails.
  EXPECT_EQ(Client().Request(0x0A000001u, 5551, 0xA052, buf, 2, 2, 5000), nullptr);
  EXPECT_EQ(Client().SlotsInUse(), 0);
}

TEST_F(PipeClient, LoggingSwitchSendsItsModeUnchanged) {
  // The switch keeps the value it was sent and answers 1.
  std::atomic<uint32_t> seen{0xFFFFFFFF};
  Start([&seen](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    uint32_t v = 0;
    if (p.header.id == PACKET_ID_PRO2LOGONOFF && p.body.size() == 4) std::memcpy(&v, p.body.data(), 4);
    seen = v;
    uint32_t one = 1;
    s.Reply(c, p.header, &one, 4);
  });
  for (uint32_t mode : {0u, 1u, 3u}) {
    EXPECT_TRUE(Client().Pro2LogOnOff(mode)) << mode;
    EXPECT_EQ(seen.load(), mode);  // 3 (invert) is not folded to 1
  }
}

TEST_F(PipeClient, AllReplySlotsTaken) {
  Start(Echo);
  std::vector<uint32_t> seqs;
  for (int i = 0; i < CZ4ToolClient::kReplySlots; ++i) {
    uint32_t s = Client().AllocReplySlot(1000);
    ASSERT_NE(s, 0u) << i;
    seqs.push_back(s);
  }
  EXPECT_EQ(Client().AllocReplySlot(1000), 0u);
  uint32_t v = 1;
  EXPECT_EQ(Client().RequestLocal(0xA050, &v, 4, 4, 1000), nullptr);
  for (uint32_t s : seqs) Client().FreeReplySlot(Client().FindReplySlot(s, 1000), s, 1000);
  EXPECT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
}

TEST_F(PipeClient, HolderRegistrationCountsUses) {
  std::atomic<int> connects{0}, disconnects{0}, infos{0};
  std::atomic<bool> refuse{false}, anonymous{false};
  Start([&](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == PACKET_ID_CONNECTCLIENT) {
      ++connects;
      CONNECTCLIENT_BODY b;
      std::memcpy(&b, p.body.data(), sizeof(b));
      EXPECT_EQ(b.kind, 2u);
      EXPECT_NE(std::strchr(b.clientName, '\\'), nullptr);  // computer\user
      if (refuse) {
        std::memset(b.clientName, 0, sizeof(b.clientName));
        if (!anonymous) std::strcpy(b.clientName, "PC7\\other");
        b.accepted = 0;
      } else {
        b.ipv4 = p.header.dst.ipv4;
        b.port = p.header.dst.port;
        b.accepted = 1;
      }
      s.Reply(c, p.header, &b, sizeof(b));
    } else if (p.header.id == PACKET_ID_DISCONNECTCLIENT) {
      ++disconnects;
    } else if (p.header.id == PACKET_ID_GETINFO) {
      ++infos;
      SERVER_INFO info = {};
      std::memset(info.holderName, 'h', sizeof(info.holderName));  // unterminated
      s.Reply(c, p.header, &info, sizeof(info));
    } else {
      Echo(s, c, p);
    }
  });
  const uint32_t server = 0x0A000002u;
  uint16_t port = 5551;
  ASSERT_TRUE(Client().ConnectClient(server, &port, nullptr));
  ASSERT_TRUE(Client().ConnectClient(server, &port, nullptr));
  EXPECT_EQ(connects.load(), 1);  // the second only counts
  EXPECT_EQ(Client().UseCount(server, 5551), 2);
  EXPECT_TRUE(Client().DisconnectClient(server, 5551));
  Sleep(200);
  EXPECT_EQ(disconnects.load(), 0);
  EXPECT_TRUE(Client().DisconnectClient(server, 5551));
  for (int i = 0; i < 100 && disconnects.load() == 0; ++i) Sleep(10);
  EXPECT_EQ(disconnects.load(), 1);
  EXPECT_FALSE(Client().DisconnectClient(server, 5551));

  // The local server (address 0) is found again under the address asked with.
  uint16_t local = 0;
  ASSERT_TRUE(Client().ConnectClient(0, &local, nullptr));
  RMTE_GET_COMS coms = {RMTE_CMD_GET_COMS, {}};
  EXPECT_NE(Client().RequestConnected(0, 0, &coms, sizeof(coms), sizeof(coms), 5000), nullptr);
  EXPECT_EQ(Client().RequestConnected(server, 5551, &coms, sizeof(coms), sizeof(coms), 5000),
            nullptr);  // not registered there

  refuse = true;
  char holder[128];
  EXPECT_FALSE(Client().ConnectClient(0x0A000003u, &port, holder));
  EXPECT_STREQ(holder, "PC7\\other");
  anonymous = true;
  char small[16];
  EXPECT_FALSE(Client().ConnectClient(0x0A000003u, &port, small, sizeof(small)));
  EXPECT_EQ(infos.load(), 1);
  EXPECT_EQ(std::strlen(small), 15u);  // the server's holder name, cut to the buffer
}

// The switch answers a request that its link to the server gave up, or that
// waited on a link that ended, with the request's own id and no body: the
// request fails, and the client still holds the server's ports, for the next
// request may reach it on a new link. NO_DST (the computer out of reach)
// fails it and forgets the server.
TEST_F(PipeClient, AFailedAnswerFailsTheRequestAndKeepsTheServerNoDestinationForgetsIt) {
  Start([&](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == PACKET_ID_CONNECTCLIENT) {
      CONNECTCLIENT_BODY b;
      std::memcpy(&b, p.body.data(), sizeof(b));
      b.ipv4 = p.header.dst.ipv4;
      b.port = p.header.dst.port;
      b.accepted = 1;
      s.Reply(c, p.header, &b, sizeof(b));
    } else if (p.header.id == 0xA053) {
      s.Reply(c, p.header, nullptr, 0);
    } else if (p.header.id == 0xA052) {
      s.Reply(c, p.header, nullptr, 0, PACKET_ID_NO_DST);
    } else {
      Echo(s, c, p);
    }
  });
  const uint32_t server = 0x0A000002u;
  uint16_t port = 5551;
  ASSERT_TRUE(Client().ConnectClient(server, &port, nullptr));
  uint8_t buf[8] = {};
  for (uint32_t expected : {8u, CZ4ToolClient::kAnyLength})
    EXPECT_EQ(Client().Request(server, 5551, 0xA053, buf, 8, expected, 5000), nullptr) << expected;
  EXPECT_EQ(Client().SlotsInUse(), 0);
  EXPECT_EQ(Client().UseCount(server, 5551), 1);
  EXPECT_EQ(Client().Request(server, 5551, 0xA052, buf, 8, 8, 5000), nullptr);
  EXPECT_EQ(Client().UseCount(server, 5551), 0);
}

TEST_F(PipeClient, ReaderHandsOnLogPacketsAndDropsStrayReplies) {
  static std::atomic<int> logs{0};
  static PRO2SOURCEID lastSource;
  logs = 0;
  Z4ClientHooks hooks;
  hooks.queueLogMessage = [](const PRO2SOURCEID& s, uint8_t* body, uint32_t length) -> BOOL {
    lastSource = s;
    ++logs;
    EXPECT_EQ(length, 3u);
    CZ4ToolClient::FreeReply(body);
    return TRUE;
  };
  SetZ4ClientHooks(hooks);
  std::atomic<int> isConnectedEchoes{0};
  Start([&](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == PACKET_ID_ISCONNECTED) {
      ++isConnectedEchoes;
      return;
    }
    if (p.header.id == 0xA050) {
      uint8_t msg[3] = {'c', 1, 2};
      PACKET_HEADER h = {};
      h.id = 0x4005;
      h.src = {kEndpointLocalServer, 77, kOwnComputer};
      h.length = 3;
      s.Write(c, h, msg);
      h.src = {kEndpointRemoteServer, 5551, 0x0A000009u};
      h.id = 0x4063;
      s.Write(c, h, msg);
      // A reply nobody waits for, and the server asking whether we live.
      PACKET_HEADER stray = p.header;
      stray.sequence = 0xFFFFFF00u;
      s.Reply(c, stray, msg, 3);
      PACKET_HEADER ping = {};
      ping.id = PACKET_ID_ISCONNECTED;
      ping.src = {kEndpointLocalServer, 0, kOwnComputer};
      ping.dst = {5, 0, kOwnComputer};
      s.Write(c, ping, nullptr);
    }
    Echo(s, c, p);
  });
  uint32_t v = 7;
  ASSERT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
  for (int i = 0; i < 200 && (logs.load() < 2 || isConnectedEchoes.load() < 1); ++i) Sleep(10);
  EXPECT_EQ(logs.load(), 2);
  EXPECT_EQ(lastSource.com, 99);
  EXPECT_EQ(lastSource.port, 5551);
  EXPECT_EQ(lastSource.ipv4, 0x0A000009u);
  EXPECT_EQ(isConnectedEchoes.load(), 1);
  EXPECT_NE(Client().RequestLocal(0xA053, &v, 4, 4, 5000), nullptr);  // still in step
}

namespace {
int ThreadsOfThisProcess() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 e{};
  e.dwSize = sizeof(e);
  int n = 0;
  for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

// Waits until the process has `count` threads again; the last count seen.
int SettlesAt(int count) {
  int n = ThreadsOfThisProcess();
  for (int i = 0; i < 100 && n != count; ++i, Sleep(30)) n = ThreadsOfThisProcess();
  return n;
}
}  // namespace

// A switch that refuses a link (and drops the reply pipe at once) leaves the
// client as it was: no reader or sender left running, no replacement of the
// client under its caller; the next request tries again and links.
TEST_F(PipeClient, AFailedLinkLeavesNothingRunningAndARetryLinks) {
  Start(Echo);
  sw->refuseLinks = 1;
  CZ4ToolClient* client = CZ4ToolClient::Global();
  const int threads = ThreadsOfThisProcess();
  ASSERT_GT(threads, 0);
  uint32_t v = 7;
  EXPECT_EQ(client->RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
  EXPECT_FALSE(client->IsLinked());
  EXPECT_EQ(sw->Refused(), 1);
  EXPECT_EQ(SettlesAt(threads), threads);
  EXPECT_EQ(CZ4ToolClient::Global(), client);
  v = 9;
  ASSERT_EQ(client->RequestLocal(0xA050, &v, 4, 4, 5000), &v);
  EXPECT_EQ(v, 9u);
  EXPECT_TRUE(client->IsLinked());
  EXPECT_EQ(sw->Links(), 1);
  EXPECT_EQ(CZ4ToolClient::Global(), client);
}

// Requests on other threads while the reader replaces the client: they fail
// or succeed, but never touch a client that is gone (the process would
// fault), and the last client serves.
TEST_F(PipeClient, RequestsDuringReplacementsNeverUseAFreedClient) {
  Start(Echo);
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t)
    users.emplace_back([&] {
      while (!stop) {
        uint32_t v = 5;
        if (CZ4ToolClient* c = CZ4ToolClient::Global())
          if (c->RequestLocal(0xA050, &v, 4, 4, 2000) == &v) ++answered;
      }
    });
  for (int i = 0; i < 20; ++i) {
    Sleep(50);
    sw->CutAll();
  }
  stop = true;
  for (auto& t : users) t.join();
  uint32_t v = 1;
  EXPECT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr)
      << answered.load() << " answered meanwhile";
}

TEST_F(PipeClient, DeadLinkIsReplacedAndTheNextRequestLinksAgain) {
  Start(Echo);
  uint32_t v = 1;
  ASSERT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
  CZ4ToolClient* first = CZ4ToolClient::Global();
  sw->CutAll();
  for (int i = 0; i < 300 && CZ4ToolClient::Global() == first; ++i) Sleep(10);
  ASSERT_NE(CZ4ToolClient::Global(), first);
  EXPECT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
  EXPECT_EQ(sw->Links(), 2);
}

// Other threads use the global client while it is replaced: they must find
// the old or the new one, never none.
TEST_F(PipeClient, ReplacementLeavesNoMomentWithoutAGlobalClient) {
  Start(Echo);
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0}, looks{0};
  std::thread watcher([&] {
    while (!stop) {
      if (!CZ4ToolClient::Global()) ++missing;
      ++looks;
    }
  });
  for (int i = 0; i < 100; ++i) CZ4ToolClient::Reconnect(CZ4ToolClient::Global());
  stop = true;
  watcher.join();
  EXPECT_EQ(missing.load(), 0) << looks.load();
  uint32_t v = 1;
  EXPECT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
}

TEST_F(PipeClient, CloseClientsInTheServerProcessKeepsItsClientUsable) {
  SetServerProcess(TRUE);
  Start([](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == 0xA054) {
      PACKET_HEADER h = {};
      h.id = PACKET_ID_CLOSECLIENTS;
      s.Write(c, h, nullptr);
      return;
    }
    Echo(s, c, p);
  });
  uint32_t v = 1;
  CZ4ToolClient* first = CZ4ToolClient::Global();
  Client().RequestLocal(0xA054, &v, 4, 0, 5000);
  for (int i = 0; i < 300 && CZ4ToolClient::Global() == first; ++i) Sleep(10);
  EXPECT_NE(CZ4ToolClient::Global(), first);
  EXPECT_NE(Client().RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
}

TEST_F(PipeClient, DeletingTheClientReleasesWaitingRequests) {
  Start([](FakeSwitch&, FakeSwitch::Client&, Z4Packet&) {});  // answers nothing
  uint32_t v = 1;
  std::atomic<bool> done{false};
  void* r = &v;
  std::thread waiter([&] {
    r = Client().RequestLocal(0xA050, &v, 4, 4, 60000);
    done = true;
  });
  // Linked, and only the request's own slot waits.
  for (int i = 0; i < 300 && !(Client().IsLinked() && Client().SlotsInUse() == 1); ++i) Sleep(10);
  EXPECT_EQ(Client().SlotsInUse(), 1);
  CZ4ToolClient::DestroyGlobal();  // does not wait the minute
  waiter.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(r, nullptr);
}

// A thread that holds the client while it waits for a reply: deleting the
// client wakes its request and its next one fails at once, and the
// deletion returns only after the thread has let the client go.
TEST_F(PipeClient, DeletingTheClientWaitsForItsHoldersWhoseRequestsFailAtOnce) {
  Start([](FakeSwitch&, FakeSwitch::Client&, Z4Packet&) {});  // answers nothing
  std::atomic<bool> finished{false};
  void* first = &finished;
  void* second = &finished;
  CZ4ToolClient::Hold hold(CZ4ToolClient::Global());
  std::thread holder([&, mine = std::move(hold)] {
    uint32_t v = 1;
    first = mine->RequestLocal(0xA050, &v, 4, 4, 60000);
    second = mine->RequestLocal(0xA050, &v, 4, 4, 60000);
    finished = true;
  });
  for (int i = 0; i < 300 && !(Client().IsLinked() && Client().SlotsInUse() == 1); ++i) Sleep(10);
  EXPECT_EQ(Client().Holds(), 1);
  CZ4ToolClient::DestroyGlobal();
  EXPECT_TRUE(finished.load()) << "the client went while its holder still used it";
  holder.join();
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
}

// A process that gives a server's ports up and ends at once (a command-line
// backup) releases them: its last packets reach the switch, behind many
// posted before them.
TEST_F(PipeClient, WhatAnEndingClientPostedLastReachesTheSwitch) {
  std::atomic<int> posted{0}, disconnects{0};
  Start([&](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == PACKET_ID_CONNECTCLIENT) {
      s.AcceptConnectClient(c, p);
    } else if (p.header.id == PACKET_ID_DISCONNECTCLIENT) {
      ++disconnects;
    } else if (p.header.id == 0xA050) {
      Sleep(3);  // a busy switch: the pipe fills and the rest waits in the queue
      ++posted;
    }
  });
  const uint32_t server = 0x0A000002u;
  uint16_t port = 5551;
  ASSERT_TRUE(Client().ConnectClient(server, &port, nullptr));
  uint32_t v[256] = {};
  for (int i = 0; i < 150; ++i) ASSERT_NE(Client().RequestLocal(0xA050, v, sizeof(v), 0, 5000), nullptr);
  ASSERT_TRUE(Client().DisconnectClient(server, 5551));
  CZ4ToolClient::DestroyGlobal();
  for (int i = 0; i < 300 && disconnects.load() == 0; ++i) Sleep(10);
  EXPECT_EQ(posted.load(), 150);
  EXPECT_EQ(disconnects.load(), 1);
}

// Many threads ask at once for a while, each with bodies of its own; the
// number of replies that came back whole and right, or -1 after any that
// was lost or another's.
int ConcurrentEchoRequests(int threadCount, DWORD ms) {
  std::atomic<int> bad{0}, good{0};
  const DWORD end = GetTickCount() + ms;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t n = 0; GetTickCount() < end; ++n) {
        uint32_t body[64];
        for (int i = 0; i < 64; ++i) body[i] = (uint32_t(t) << 24) ^ (n * 64 + i);
        uint32_t* r = static_cast<uint32_t*>(CZ4ToolClient::Global()->RequestLocal(
            0xA050, body, sizeof(body), CZ4ToolClient::kAnyLength, 10000));
        if (!r) {
          ++bad;
          continue;
        }
        bool same = true;
        for (int i = 0; i < 64; ++i) same = same && r[i] == ((uint32_t(t) << 24) ^ (n * 64 + i));
        CZ4ToolClient::FreeReply(r);
        if (same)
          ++good;
        else
          ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  return bad.load() ? -1 : good.load();
}

TEST_F(PipeClient, ManyThreadsManyRequestsNoReplyLostOrMixedUp) {
  Start(Echo);
  const int kThreads = 16;
  EXPECT_GT(ConcurrentEchoRequests(kThreads, 2000), kThreads);
  EXPECT_EQ(Client().SlotsInUse(), 0);
}

// Every request is answered twice: the reader replaces a stored reply while
// its request takes it, and the second copy often comes after the request
// freed its slot. Neither may tear a reply or keep a slot.
TEST_F(PipeClient, RepeatedRepliesUnderLoadNeverTearAReply) {
  Start([](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    for (int copy = 0; copy < 2; ++copy) s.Reply(c, p.header, p.body.data(), uint32_t(p.body.size()));
  });
  const int kThreads = 24;
  EXPECT_GT(ConcurrentEchoRequests(kThreads, 3000), kThreads);
  EXPECT_EQ(Client().SlotsInUse(), 0);
}

}  // namespace

namespace {

// A right granted through an account's logon: the process's own token
// stands for that account's here.
BOOL GrantThroughLogon(DWORD, HANDLE* granting) {
  if (granting && !OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, granting)) *granting = nullptr;
  return TRUE;
}

}  // namespace

TEST_F(PipeClient, ARequestSentAsAnAccountIsAnsweredBeforeAnythingElseIsWritten) {
  // The server takes the writer's account from the pipe when it reads the
  // request: nothing the client writes later may stand in its place first.
  std::mutex m;
  std::condition_variable changed;
  std::vector<uint16_t> seen;
  FakeSwitch::Client* holder = nullptr;
  PACKET_HEADER held{};
  Start([&](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    std::lock_guard<std::mutex> lock(m);
    seen.push_back(p.header.id);
    if (p.header.id == PACKET_ID_PRO2LOGONOFF) {
      holder = &c;
      held = p.header;
    } else {
      s.Reply(c, p.header, p.body.data(), uint32_t(p.body.size()));
    }
    changed.notify_all();
  });
  Z4ClientHooks hooks;
  hooks.checkRight = GrantThroughLogon;
  SetZ4ClientHooks(hooks);
  ASSERT_TRUE(Client().Connect());

  std::atomic<BOOL> switched{FALSE};
  std::thread asAccount([&] { switched = Client().Pro2LogOnOff(1); });
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return holder != nullptr; }));
  }
  std::atomic<bool> queried{false};
  std::thread other([&] {
    uint32_t v = 7;
    queried = Client().RequestLocal(PACKET_ID_ISPRO2LOGON, &v, 4, 4, 30000) != nullptr;
  });
  Sleep(300);  // time for the query to overtake, were it let through
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(seen, std::vector<uint16_t>{PACKET_ID_PRO2LOGONOFF}) << "written before the answer came";
    uint32_t one = 1;
    sw->Reply(*holder, held, &one, 4);
  }
  asAccount.join();
  other.join();
  EXPECT_TRUE(switched.load());
  EXPECT_TRUE(queried.load()) << "the query follows the answer";
  std::lock_guard<std::mutex> lock(m);
  EXPECT_EQ(seen, (std::vector<uint16_t>{PACKET_ID_PRO2LOGONOFF, PACKET_ID_ISPRO2LOGON}));
}

namespace {

// The Windows 9x way in one process: the server's inbound pipe is an
// anonymous pipe whose write end this process publishes under a registry
// key of the test; the first `refuse` link requests are refused, the later
// ones get an inbound pipe of their own, whose requests come back as echo.
class Rendezvous9x {
 public:
  explicit Rendezvous9x(int refuse) : m_refuse(refuse) {
    m_key = L"Software\\ZNT\\Z4Tool\\Tests\\Rendezvous" + std::to_wstring(GetCurrentProcessId());
    CreatePipe(&m_wellRead, &m_wellWrite, nullptr, 32768);
    HKEY key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    const DWORD pid = GetCurrentProcessId(), value = HandleValue(m_wellWrite);
    RegSetValueExW(key, z4::kRendezvousPid, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4);
    RegSetValueExW(key, z4::kRendezvousPipe, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
    SetRendezvousKey(m_key.c_str());
    ForceWin9xRendezvous(TRUE);
    m_well = std::thread([this] { Serve(m_wellRead, true); });
  }
  ~Rendezvous9x() {
    CZ4ToolClient::DestroyGlobal();
    ForceWin9xRendezvous(FALSE);
    SetRendezvousKey(nullptr);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_key.c_str());
    // The readers wake on an end header each.
    WriteEnd(m_wellWrite);
    m_well.join();
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& l : m_links) {
      WriteEnd(l.inboundWrite);
      l.reader.join();
      CloseHandle(l.inboundWrite);
    }
    CloseHandle(m_wellWrite);
  }
  int Refused() const { return m_refused.load(); }
  int Links() const { return m_linked.load(); }

 private:
  struct Link {
    HANDLE inboundWrite = nullptr;
    std::thread reader;
  };
  static void WriteEnd(HANDLE pipe) {
    PACKET_HEADER h = {};
    h.id = PACKET_ID_ENDTHREAD;
    WritePacket(pipe, h, nullptr);
  }
  // The client's reply pipe end, as the client published it in this process.
  static HANDLE ReplyEnd(uint32_t value) { return HandleFromValue(value); }
  void Serve(HANDLE pipe, bool well) {
    CPacketReader reader;
    HANDLE reply = nullptr;
    for (;;) {
      Z4Packet p;
      if (!ReadPipePacket(pipe, reader, p) || p.header.id == PACKET_ID_ENDTHREAD) break;
      PACKET_HEADER answer = p.header;
      std::swap(answer.dst, answer.src);
      if (!well) {
        if (reply) WritePacket(reply, answer, p.body.empty() ? nullptr : p.body.data());
        continue;
      }
      if (p.header.id != PACKET_ID_CONNECTPIPE || p.body.size() != sizeof(CONNECTPIPE_BODY)) continue;
      CONNECTPIPE_BODY request;
      std::memcpy(&request, p.body.data(), sizeof(request));
      CONNECTPIPE_BODY body = {0, 0, 0};
      HANDLE clientReply = ReplyEnd(request.b);
      if (m_refused.load() < m_refuse) {
        ++m_refused;
      } else {
        HANDLE inboundRead = nullptr, inboundWrite = nullptr;
        CreatePipe(&inboundRead, &inboundWrite, nullptr, 32768);
        body = {GetCurrentProcessId(), HandleValue(inboundWrite), 1};
        std::lock_guard<std::mutex> hold(m_lock);
        m_links.push_back(Link{inboundWrite, {}});
        HANDLE replyCopy = nullptr;
        DuplicateHandle(GetCurrentProcess(), clientReply, GetCurrentProcess(), &replyCopy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        m_links.back().reader =
            std::thread([this, inboundRead, replyCopy] { ServeLink(inboundRead, replyCopy); });
        ++m_linked;
      }
      answer.length = sizeof(body);
      WritePacket(clientReply, answer, &body);
    }
    CloseHandle(pipe);
  }
  void ServeLink(HANDLE inbound, HANDLE reply) {
    CPacketReader reader;
    for (;;) {
      Z4Packet p;
      if (!ReadPipePacket(inbound, reader, p) || p.header.id == PACKET_ID_ENDTHREAD) break;
      PACKET_HEADER answer = p.header;
      std::swap(answer.dst, answer.src);
      WritePacket(reply, answer, p.body.empty() ? nullptr : p.body.data());
    }
    CloseHandle(inbound);
    CloseHandle(reply);
  }
  const int m_refuse;
  std::wstring m_key;
  HANDLE m_wellRead = nullptr, m_wellWrite = nullptr;
  std::thread m_well;
  std::atomic<int> m_refused{0}, m_linked{0};
  std::mutex m_lock;
  std::deque<Link> m_links;
};

}  // namespace

// On Windows 9x the client wakes its reader with an end header in its own
// reply pipe. After a refused link that header is the client's own: the
// reader ends without taking it for a dead link, so the client is not
// replaced under its caller, and the next request links.
TEST(PipeClient9x, AFailedLinkKeepsTheClientAndARetryLinks) {
  Rendezvous9x server(1);
  CZ4ToolClient* client = new CZ4ToolClient;
  ASSERT_EQ(CZ4ToolClient::Global(), client);
  const int threads = ThreadsOfThisProcess();
  uint32_t v = 7;
  EXPECT_EQ(client->RequestLocal(0xA050, &v, 4, 4, 5000), nullptr);
  EXPECT_EQ(server.Refused(), 1);
  EXPECT_FALSE(client->IsLinked());
  EXPECT_EQ(SettlesAt(threads), threads);
  // The failed request waited for its reader to end: a replacement made by
  // that reader would be the global client by now.
  EXPECT_EQ(CZ4ToolClient::Global(), client);
  v = 9;
  ASSERT_EQ(client->RequestLocal(0xA050, &v, 4, 4, 5000), &v);
  EXPECT_EQ(v, 9u);
  EXPECT_TRUE(client->IsLinked());
  EXPECT_EQ(server.Links(), 1);
  EXPECT_EQ(CZ4ToolClient::Global(), client);
}
