// The switch with local clients: real pipe clients in this process, the
// stand-in server object behind the switch's own pipe link.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/rules/SwitchRules.h"
#include "server/switch/LinkIo.h"
#include "tests/server/SwitchFixture.h"
#include "tests/support/ImportHook.h"

namespace {

const SW_ADDR kLocal = CPipeTestClient::LocalServer();

std::vector<uint8_t> StatusMessage(uint32_t code) {
  std::vector<uint8_t> m(17, 0);
  m[0] = 'c';
  std::memcpy(&m[1], &code, 4);
  return m;
}

bool Pattern(const uint8_t* b, uint8_t block) {
  for (int i = 0; i < 256; ++i)
    if (b[i] != static_cast<uint8_t>(block + i)) return false;
  return true;
}

TEST(LocalSwitch, SecondCreateKeepsTheFirstSwitch) {
  ASSERT_EQ(CNetSwitch::Instance(), nullptr);
  CNetSwitch::Create(0, htonl(INADDR_LOOPBACK));
  CNetSwitch* first = CNetSwitch::Instance();
  ASSERT_NE(first, nullptr);
  CNetSwitch::Create(0, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(CNetSwitch::Instance(), first);
  CNetSwitch::Destroy();
  EXPECT_EQ(CNetSwitch::Instance(), nullptr);
  CNetSwitch::Destroy();  // none left: nothing happens
}

// The well-known pipe is the name's first instance or none: a switch whose
// name another process took while no server ran (open to further
// instances, as a squatter makes it) does not join that process's pipe.
// Wine makes a further instance even when the first one is asked for, so
// the system's answer to that request comes from the hook, as Windows
// gives it; what the switch asks for is read off the call.
namespace creates {
std::wstring squatted;
std::atomic<int> firstInstanceAsks{0};
std::atomic<void*> original{nullptr};

HANDLE WINAPI AsWindows(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD instances, DWORD out, DWORD in,
                        DWORD timeout, LPSECURITY_ATTRIBUTES sa) {
  if (name && squatted == name && (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE)) {
    ++firstInstanceAsks;
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<decltype(&CreateNamedPipeW)>(original.load())(name, openMode, pipeMode, instances,
                                                                        out, in, timeout, sa);
}
}  // namespace creates

TEST(LocalSwitch, ANameThatAnotherPipeHoldsIsNotJoined) {
  const std::wstring name = L"\\\\.\\Pipe\\Z4TEST_SQUATTED_" + std::to_wstring(GetCurrentProcessId());
  HANDLE squatter = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE,
                                     PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << GetLastError();
  SwitchOptions o;
  o.pipeName = name;
  o.registryKey = L"Software\\ZNT\\Z4ToolTest\\squatted_" + std::to_wstring(GetCurrentProcessId());
  o.port = 0;
  o.tcpAddress = htonl(INADDR_LOOPBACK);
  o.firewallEntries = false;
  o.serverObject = [] { return static_cast<ISwitchServerObject*>(new CStandInServer()); };
  {
    CImportHook hook("kernel32.dll", "CreateNamedPipeW", reinterpret_cast<void*>(&creates::AsWindows));
    ASSERT_TRUE(hook.Installed()) << "CreateNamedPipeW is not imported from kernel32.dll";
    creates::original = hook.Original();
    creates::squatted = name;
    auto sw = std::make_unique<CNetSwitch>(o);
    EXPECT_GE(creates::firstInstanceAsks.load(), 1) << "the switch did not ask for the name's first instance";
    EXPECT_FALSE(sw->Started());
    EXPECT_EQ(sw->StartError(), DWORD(ERROR_ACCESS_DENIED));
    sw.reset();
    creates::squatted.clear();
  }
  CloseHandle(squatter);
  // Once the name is free again, a switch takes it.
  auto sw = std::make_unique<CNetSwitch>(o);
  EXPECT_TRUE(sw->Started()) << sw->StartError();
}

TEST(LocalSwitch, ClientReadsAndWritesBlocksThroughTheServerObject) {
  for (bool anonymous : {false, true}) {
    SCOPED_TRACE(anonymous ? "9x rendezvous" : "named pipes");
    TestSwitch t(false, anonymous);
    ASSERT_TRUE(t.sw->HasServerLink());
    auto c = t.NewClient();
    ASSERT_TRUE(c);
    EXPECT_NE(c->ClientId(), 0);
    uint8_t block[256];
    ASSERT_TRUE(c->ReadBlock(kLocal, 3, 5, block));
    EXPECT_TRUE(Pattern(block, 5));
    uint8_t data[256];
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(255 - i);
    ASSERT_TRUE(c->WriteBlock(kLocal, 3, 9, data));
    ASSERT_TRUE(c->ReadBlock(kLocal, 3, 9, block));
    EXPECT_EQ(0, std::memcmp(block, data, 256));
    // The same request addressed by IPv4 "this computer" goes the same way.
    ASSERT_TRUE(c->ReadBlock(SW_ADDR{kEndpointRemoteServer, 0, kOwnComputer}, 4, 7, block));
    EXPECT_TRUE(Pattern(block, 7));
  }
}

// A read failure of the link to the server object, or a link that took no
// more, does not leave the server mute: the switch links itself anew.
TEST(LocalSwitch, TheLinkToTheServerObjectIsMadeAgainAfterItFailed) {
  TestSwitch t;
  auto c = t.NewClient();
  ASSERT_TRUE(c);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(kLocal, 3, 5, block));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    t.sw->BreakServerLinkForTest();
    for (int i = 0; i < 100 && t.sw->HasServerLink(); ++i) Sleep(20);
    bool read = false;
    for (int i = 0; i < 40 && !read; ++i) read = c->ReadBlock(kLocal, 3, 6, block, nullptr, 500);
    ASSERT_TRUE(read) << "the server stayed mute";
    EXPECT_TRUE(Pattern(block, 6));
    EXPECT_TRUE(t.sw->HasServerLink());
  }
}

TEST(LocalSwitch, TheSwitchNamesEachClientWhateverItWrites) {
  TestSwitch t;
  auto a = t.NewClient();
  auto b = t.NewClient();
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->ClientId(), b->ClientId());
  // A claims the server with B's id in its source.
  CONNECTCLIENT_BODY body{};
  std::strcpy(body.clientName, "client A");
  body.kind = 2;
  PACKET_HEADER h{};
  h.id = PACKET_ID_CONNECTCLIENT;
  h.dst = kLocal;
  h.src = SW_ADDR{b->ClientId(), 0, 0};
  h.length = sizeof(body);
  Z4Packet answer;
  ASSERT_TRUE(a->Request(h, &body, &answer));
  ASSERT_EQ(answer.body.size(), sizeof(body));
  EXPECT_EQ(answer.body[offsetof(CONNECTCLIENT_BODY, accepted)], 1);
  char name[128];
  SW_ADDR holder;
  t.server->GetHolder(name, &holder);
  EXPECT_STREQ(name, "client A");
  EXPECT_EQ(+holder.id, a->ClientId());
  EXPECT_EQ(+holder.ipv4, kOwnComputer);  // so that answers find their way back

  // The state answer reports a holder of this computer.
  uint8_t state[5] = {};
  h = PACKET_HEADER{};
  h.id = PACKET_ID_GETSTATE;
  h.dst = kLocal;
  h.length = 5;
  ASSERT_TRUE(b->Request(h, state, &answer));
  ASSERT_EQ(answer.body.size(), 5u);
  EXPECT_EQ(answer.body[3], 1);
  EXPECT_EQ(answer.body[4], 0);
}

TEST(LocalSwitch, ControlPacketsOfClientsNeverReachTheServerObject) {
  TestSwitch t;
  auto c = t.NewClient();
  ASSERT_TRUE(c);
  // A CONNECTPIPE naming our own process and a bogus handle, in every
  // addressing a client could try.
  CONNECTPIPE_BODY evil{GetCurrentProcessId(), 0x1234, 0};
  for (SW_ADDR dst : {kLocal, SW_ADDR{kEndpointRemoteServer, 0, kOwnComputer}, SW_ADDR{9, 0, kOwnComputer}}) {
    PACKET_HEADER h{};
    h.id = PACKET_ID_CONNECTPIPE;
    h.dst = dst;
    h.length = sizeof(evil);
    ASSERT_TRUE(c->Post(h, &evil));
    h.id = PACKET_ID_CLOSECLIENTS;
    h.length = 0;
    ASSERT_TRUE(c->Post(h, nullptr));
  }
  // The server object still answers (its link is intact) and no client was
  // told to close.
  uint8_t block[256];
  EXPECT_TRUE(c->ReadBlock(kLocal, 1, 1, block));
  EXPECT_FALSE(c->NextUnsolicited(PACKET_ID_CLOSECLIENTS, nullptr, 200));
}

TEST(LocalSwitch, OverlongBodyIsDroppedAndTheLinkStays) {
  TestSwitch t;
  auto c = t.NewClient();
  ASSERT_TRUE(c);
  std::vector<uint8_t> big(4000, 0);
  uint32_t code = RMTE_CMD_READZ4BLOCK;
  std::memcpy(big.data(), &code, 4);
  PACKET_HEADER h{};
  h.id = 0x0201;
  h.dst = kLocal;
  h.length = static_cast<uint32_t>(big.size());
  Z4Packet answer;
  EXPECT_FALSE(c->Request(h, big.data(), &answer, 500));
  uint8_t block[256];
  EXPECT_TRUE(c->ReadBlock(kLocal, 1, 2, block));
}

TEST(LocalSwitch, LogMessagesReachEveryLocalListenerAndGoneListenersAreDropped) {
  TestSwitch t;
  auto a = t.NewClient();
  auto b = t.NewClient();
  auto gone = t.NewClient();
  ASSERT_TRUE(a && b && gone);
  for (CPipeTestClient* c : {a.get(), b.get(), gone.get()}) ASSERT_TRUE(c->AddLogListener(kLocal, 2));
  ASSERT_EQ(t.server->ListenerCount(2), 3u);
  gone->Drop();
  for (int i = 0; i < 100 && t.sw->ClientCount() > 2; ++i) Sleep(20);

  ASSERT_EQ(t.server->EmitLog(2, StatusMessage(5)), 3u);
  for (CPipeTestClient* c : {a.get(), b.get()}) {
    Z4Packet p;
    ASSERT_TRUE(c->NextUnsolicited(0x4002, &p, 3000));
    ASSERT_EQ(p.body.size(), 17u);
    EXPECT_EQ(p.body[0], 'c');
    EXPECT_EQ(p.body[1], 5);
    EXPECT_EQ(+p.header.dst.id, c->ClientId());
    EXPECT_EQ(+p.header.src.ipv4, kOwnComputer);  // the source id of the client's log worker
  }
  // The gone listener comes back to the server object as NO_DST.
  for (int i = 0; i < 100 && t.server->ListenerCount(2) > 2; ++i) Sleep(20);
  EXPECT_EQ(t.server->ListenerCount(2), 2u);
  EXPECT_GE(t.server->NoDestinationCount(), 1u);
}

TEST(LocalSwitch, ClientIdsWrapAndNeverMeetAnIdInUse) {
  TestSwitch t;
  t.sw->SetLastClientIdForTest(0xFFEE);
  auto last = t.NewClient();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->ClientId(), 0xFFEF);
  auto first = t.NewClient();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ClientId(), 1);
  // The counter comes round again while 1 is still connected.
  t.sw->SetLastClientIdForTest(0xFFEF);
  auto next = t.NewClient();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->ClientId(), 2);
  uint8_t block[256];
  EXPECT_TRUE(first->ReadBlock(kLocal, 1, 3, block));
  EXPECT_TRUE(next->ReadBlock(kLocal, 1, 4, block));
  EXPECT_TRUE(Pattern(block, 4));
}

TEST(LocalSwitch, TheClientAfterTheLastPlaceIsRefused) {
  TestSwitch t;
  std::vector<std::unique_ptr<CPipeTestClient>> clients;
  for (size_t i = 0; i < kMaxClients; ++i) {
    clients.push_back(t.NewClient());
    ASSERT_TRUE(clients.back()) << i;
  }
  CPipeTestClient extra;
  EXPECT_FALSE(extra.Connect(t.pipe));
  EXPECT_EQ(extra.LastAnswer().accepted, 0u);
  clients.back()->Drop();
  clients.pop_back();
  for (int i = 0; i < 100 && t.sw->ClientCount() >= kMaxClients; ++i) Sleep(20);
  EXPECT_TRUE(t.NewClient());
}

// One packet written to the well-known pipe, as a one-shot client does.
void WriteWellKnown(const std::wstring& pipe, const void* bytes, DWORD count) {
  HANDLE wk = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 100 && wk == INVALID_HANDLE_VALUE; ++i) {
    wk = CreateFileW(pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (wk == INVALID_HANDLE_VALUE) WaitNamedPipeW(pipe.c_str(), 100);  // busy right after a client
  }
  ASSERT_NE(wk, INVALID_HANDLE_VALUE);
  DWORD done;
  ASSERT_TRUE(WriteFile(wk, bytes, count, &done, nullptr));
  CloseHandle(wk);
}

TEST(LocalSwitch, EndOfThreadOnTheWellKnownPipeStopsNothing) {
  TestSwitch t;
  PACKET_HEADER h{};
  h.id = PACKET_ID_ENDTHREAD;
  h.Seal();
  WriteWellKnown(t.pipe, &h, sizeof(h));
  auto c = t.NewClient();  // new clients still get in
  ASSERT_TRUE(c);
  uint8_t block[256];
  EXPECT_TRUE(c->ReadBlock(kLocal, 1, 1, block));
}

TEST(LocalSwitch, WellKnownPipeRelaysCloseClientsToEveryClient) {
  TestSwitch t;
  auto a = t.NewClient();
  auto b = t.NewClient();
  ASSERT_TRUE(a && b);
  HANDLE wk = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 100 && wk == INVALID_HANDLE_VALUE; ++i) {
    wk = CreateFileW(t.pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (wk == INVALID_HANDLE_VALUE) WaitNamedPipeW(t.pipe.c_str(), 100);  // busy right after a client
  }
  ASSERT_NE(wk, INVALID_HANDLE_VALUE);
  PACKET_HEADER h{};
  h.id = PACKET_ID_CLOSECLIENTS;
  h.Seal();
  // A stray byte before it: the switch falls back into step.
  uint8_t bytes[1 + sizeof(h)] = {0x77};
  std::memcpy(bytes + 1, &h, sizeof(h));
  DWORD done;
  ASSERT_TRUE(WriteFile(wk, bytes, sizeof(bytes), &done, nullptr));
  CloseHandle(wk);
  EXPECT_TRUE(a->NextUnsolicited(PACKET_ID_CLOSECLIENTS, nullptr, 3000));
  EXPECT_TRUE(b->NextUnsolicited(PACKET_ID_CLOSECLIENTS, nullptr, 3000));
}

namespace {
std::wstring g_undelivered;
// Answered once the switch reads the client's link, which is then among
// its clients.
bool Served(CPipeTestClient& c) {
  SERVER_INFO info{};
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.dst = CPipeTestClient::LocalServer();
  h.length = sizeof(info);
  Z4Packet a;
  return c.Request(h, &info, &a);
}
void KeepUndelivered(LPCWSTR caption, LPCWSTR text) {
  g_undelivered += std::wstring(caption) + L"|" + text + L";";
}
}  // namespace

TEST(LocalSwitch, TrayMessageWithoutClientsWaitsForTheNextOne) {
  TestSwitch t;
  g_undelivered.clear();
  CNetSwitch::SetUndeliveredTraySink(KeepUndelivered);
  EXPECT_FALSE(t.sw->SendTrayMessage(L"Caption", L"Text"));
  EXPECT_EQ(g_undelivered, L"Caption|Text;");  // told where the program keeps it
  auto c = t.NewClient(true);
  ASSERT_TRUE(c);
  Z4Packet p;
  ASSERT_TRUE(c->NextUnsolicited(PACKET_ID_TRAYMESSAGE, &p, 3000));
  const wchar_t expected[] = L"Caption\0Text";
  ASSERT_EQ(p.body.size(), sizeof(expected));
  EXPECT_EQ(0, std::memcmp(p.body.data(), expected, sizeof(expected)));
  // Delivered once: a later tray does not see it again.
  auto later = t.NewClient(true);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->NextUnsolicited(PACKET_ID_TRAYMESSAGE, nullptr, 300));
  EXPECT_TRUE(t.sw->SendTrayMessage(L"A", nullptr));
  EXPECT_TRUE(later->NextUnsolicited(PACKET_ID_TRAYMESSAGE, nullptr, 3000));
  EXPECT_EQ(g_undelivered, L"Caption|Text;");  // a delivered one is not
  CNetSwitch::SetUndeliveredTraySink(nullptr);
}

// Every local client gets the notices, but only a tray shows them: with
// none linked, the notice goes to the event log and waits for the first
// tray, not for the next client of any kind.
TEST(LocalSwitch, TrayMessageCountsAsTakenOnlyByATray) {
  TestSwitch t;
  g_undelivered.clear();
  CNetSwitch::SetUndeliveredTraySink(KeepUndelivered);
  auto plain = t.NewClient();
  ASSERT_TRUE(plain);
  ASSERT_TRUE(Served(*plain));
  EXPECT_FALSE(t.sw->SendTrayMessage(L"Caption", L"Text"));
  EXPECT_TRUE(plain->NextUnsolicited(PACKET_ID_TRAYMESSAGE, nullptr, 3000));
  EXPECT_EQ(g_undelivered, L"Caption|Text;");
  auto second = t.NewClient();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->NextUnsolicited(PACKET_ID_TRAYMESSAGE, nullptr, 300));
  auto tray = t.NewClient(true);
  ASSERT_TRUE(tray);
  Z4Packet p;
  ASSERT_TRUE(tray->NextUnsolicited(PACKET_ID_TRAYMESSAGE, &p, 3000));
  const wchar_t expected[] = L"Caption\0Text";
  ASSERT_EQ(p.body.size(), sizeof(expected));
  EXPECT_EQ(0, std::memcmp(p.body.data(), expected, sizeof(expected)));
  // With a tray linked the next notice is taken, and every client has it.
  ASSERT_TRUE(Served(*tray));
  EXPECT_TRUE(t.sw->SendTrayMessage(L"B", L"Second"));
  EXPECT_TRUE(tray->NextUnsolicited(PACKET_ID_TRAYMESSAGE, nullptr, 3000));
  EXPECT_TRUE(plain->NextUnsolicited(PACKET_ID_TRAYMESSAGE, nullptr, 3000));
  EXPECT_EQ(g_undelivered, L"Caption|Text;");
  CNetSwitch::SetUndeliveredTraySink(nullptr);
}

TEST(LocalSwitch, GetInfoForThisComputerIsAnsweredByTheSwitch) {
  TestSwitch t(true);
  auto c = t.NewClient();
  ASSERT_TRUE(c);
  for (const char* name : {"localhost", "127.0.0.1", ""}) {
    SERVER_INFO info{};
    std::strcpy(info.computerName, name);
    PACKET_HEADER h{};
    h.id = PACKET_ID_GETINFO;
    h.dst = kLocal;
    h.length = sizeof(info);
    Z4Packet a;
    ASSERT_TRUE(c->Request(h, &info, &a)) << name;
    ASSERT_EQ(a.body.size(), sizeof(SERVER_INFO)) << name;
    std::memcpy(&info, a.body.data(), sizeof(info));
    char computer[64] = {};
    DWORD size = sizeof(computer);
    GetComputerNameA(computer, &size);
    EXPECT_STREQ(info.computerName, computer) << name;
    EXPECT_EQ(+info.port, t.port) << name;
    EXPECT_EQ(+info.ipv4, *name ? htonl(INADDR_LOOPBACK) : 0u) << name;
  }
  // A short body is not a request.
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.dst = kLocal;
  h.length = 10;
  uint8_t small[10] = {};
  EXPECT_FALSE(c->Request(h, small, nullptr, 300));
}

TEST(LocalSwitch, ManyClientsReadAtOnceWithoutLosingOrMixingAnswers) {
  TestSwitch t;
  const int kClients = 24;
  const int kReads = 40;
  std::vector<std::unique_ptr<CPipeTestClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(t.NewClient());
    ASSERT_TRUE(clients.back());
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kReads; ++r) {
        uint8_t block = static_cast<uint8_t>(i * 7 + r);
        uint8_t out[256];
        if (!clients[i]->ReadBlock(kLocal, static_cast<uint16_t>(1 + i % 4), block, out, nullptr, 10000) ||
            !Pattern(out, block))
          ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(LocalSwitch, AClientThatTakesNothingStallsNobody) {
  TestSwitch t;
  auto stuck = t.NewClient();
  auto busy = t.NewClient();
  ASSERT_TRUE(stuck && busy);
  ASSERT_TRUE(stuck->AddLogListener(kLocal, 1));
  ASSERT_TRUE(busy->AddLogListener(kLocal, 1));
  stuck->StopReading();
  // A flood of log messages that only one listener takes, and block reads
  // of the other client meanwhile.
  std::vector<uint8_t> part(267, 0);
  part[0] = 't';
  for (int i = 0; i < 2000; ++i) t.server->EmitLog(1, part);
  uint8_t out[256];
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(busy->ReadBlock(kLocal, 2, static_cast<uint8_t>(i), out)) << i;
  int got = 0;
  while (busy->NextUnsolicited(0x4001, nullptr, 2000) && got < 2000) ++got;
  EXPECT_EQ(got, 2000);
}

std::wstring NumberedPipe(const std::wstring& base, uint32_t n) {
  return GetClientPipeName(n, base);
}

TEST(LocalSwitch, AClientThatNeverOpensItsPipeHoldsUpNoLinkedClient) {
  TestSwitch t;
  auto linked = t.NewClient();
  ASSERT_TRUE(linked);
  // Half a rendezvous: the request and the answer, then the client never
  // opens the pipe the switch made for it.
  uint32_t n = 0x7EEE0000u | (GetCurrentProcessId() & 0xFFFF);
  HANDLE reply = CreateNamedPipeW(NumberedPipe(t.pipe, n).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE, 1, 65536, 65536, 0, nullptr);
  ASSERT_NE(reply, INVALID_HANDLE_VALUE);
  auto listen = std::make_unique<CPipeListen>(reply);
  HANDLE wk = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 100 && wk == INVALID_HANDLE_VALUE; ++i) {
    wk = CreateFileW(t.pipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (wk == INVALID_HANDLE_VALUE) WaitNamedPipeW(t.pipe.c_str(), 200);
  }
  ASSERT_NE(wk, INVALID_HANDLE_VALUE);
  PACKET_HEADER h{};
  h.id = PACKET_ID_CONNECTPIPE;
  h.dst.id = kEndpointLocalServer;
  h.length = sizeof(CONNECTPIPE_BODY);
  CONNECTPIPE_BODY b{n, 0, 0};
  ASSERT_TRUE(WritePacket(wk, h, &b));
  ASSERT_TRUE(listen->Wait(20000, nullptr));
  listen.reset();
  CPacketReader reader(MaxBodyLength);
  Z4Packet answer;
  ASSERT_TRUE(
      ReadPacket([&](uint8_t* buffer,
                     DWORD count) { return OverlappedTransfer(reply, false, buffer, count, nullptr, 20000); },
                 reader, answer));
  CloseHandle(wk);
  ASSERT_EQ(answer.body.size(), sizeof(CONNECTPIPE_BODY));
  CONNECTPIPE_BODY accepted;
  std::memcpy(&accepted, answer.body.data(), sizeof(accepted));
  ASSERT_EQ(+accepted.accepted, 1u);

  // The linked client is served meanwhile ...
  uint8_t out[256];
  ASSERT_TRUE(linked->ReadBlock(kLocal, 1, 5, out, nullptr, 20000));
  EXPECT_TRUE(Pattern(out, 5));
  // ... while the switch still waits for the half client: its pipe is there
  // to be opened (waiting with the client table held would have served the
  // read only after the wait had given up).
  HANDLE late = CreateFileW(NumberedPipe(t.pipe, accepted.a).c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(late, INVALID_HANDLE_VALUE) << GetLastError();
  if (late != INVALID_HANDLE_VALUE) CloseHandle(late);
  CloseHandle(reply);
  // And the next client links as ever.
  auto next = t.NewClient();
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->ReadBlock(kLocal, 1, 6, out, nullptr, 20000));
}

// What the switch asks of the system when it opens a pipe that a client
// named: Wine does not give a pipe's server the opener's token, so the
// open's flags are read off the call itself.
namespace opens {
std::mutex lock;
std::vector<std::pair<std::wstring, DWORD>> seen;  // name, flags and attributes
DWORD testThread = 0;
std::atomic<void*> original{nullptr};

HANDLE WINAPI Recording(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                        DWORD flags, HANDLE model) {
  if (name && GetCurrentThreadId() != testThread) {
    std::lock_guard<std::mutex> hold(lock);
    seen.emplace_back(name, flags);
  }
  return reinterpret_cast<decltype(&CreateFileW)>(original.load())(name, access, share, sa, disposition,
                                                                   flags, model);
}
}  // namespace opens

TEST(LocalSwitch, TheSwitchOpensAClientsPipeForIdentificationOnly) {
  TestSwitch t;
  opens::testThread = GetCurrentThreadId();
  std::unique_ptr<CPipeTestClient> client;
  {
    CImportHook hook("kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&opens::Recording));
    ASSERT_TRUE(hook.Installed()) << "CreateFileW is not imported from kernel32.dll";
    opens::original = hook.Original();
    client = t.NewClient();
  }
  ASSERT_TRUE(client);
  std::lock_guard<std::mutex> hold(opens::lock);
  int clientPipes = 0;
  for (const auto& [name, flags] : opens::seen) {
    if (name.size() != t.pipe.size() + 8 || name.compare(0, t.pipe.size(), t.pipe) != 0) continue;
    ++clientPipes;
    EXPECT_TRUE(flags & SECURITY_SQOS_PRESENT) << std::hex << flags;
    EXPECT_EQ(flags & 0x30000, DWORD(SECURITY_IDENTIFICATION)) << std::hex << flags;
    EXPECT_FALSE(flags & SECURITY_CONTEXT_TRACKING) << std::hex << flags;
  }
  EXPECT_EQ(clientPipes, 1);
  opens::seen.clear();
}

TEST(LocalSwitch, SecurityUpdateMakesEveryClientReload) {
  EXPECT_FALSE(CNetSwitch::BroadcastSecurityUpdate());  // no switch, nobody to tell
  TestSwitch t;
  ASSERT_EQ(CNetSwitch::Instance(), t.sw);
  EXPECT_FALSE(CNetSwitch::BroadcastSecurityUpdate());  // no client yet
  auto a = t.NewClient();
  auto b = t.NewClient();
  ASSERT_TRUE(a && b);
  // A client's rendezvous ends on its side a moment before the switch has
  // entered its link; what is sent to all before that misses it.
  for (int i = 0; i < 500 && t.sw->ClientCount() < 2; ++i) Sleep(10);
  ASSERT_EQ(t.sw->ClientCount(), 2u);
  // A client that changed the rights tells its server; every client, the
  // sender too, hears of it.
  PACKET_HEADER h{};
  h.id = PACKET_ID_SECURITY_UPD;
  h.dst = kLocal;
  ASSERT_TRUE(a->Post(h, nullptr));
  for (CPipeTestClient* c : {a.get(), b.get()}) {
    Z4Packet p;
    ASSERT_TRUE(c->NextUnsolicited(PACKET_ID_SECURITY_UPD, &p, 10000));
    EXPECT_TRUE(p.body.empty());
  }
  // The server process's own call after it saved the rights.
  EXPECT_TRUE(CNetSwitch::BroadcastSecurityUpdate());
  for (CPipeTestClient* c : {a.get(), b.get()})
    EXPECT_TRUE(c->NextUnsolicited(PACKET_ID_SECURITY_UPD, nullptr, 10000));
}

// The ids of this process's threads.
std::set<DWORD> ProcessThreads() {
  std::set<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 e{};
  e.dwSize = sizeof(e);
  for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
    if (e.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(e.th32ThreadID);
  CloseHandle(snap);
  return ids;
}

std::vector<DWORD> ThreadsLeft(const std::set<DWORD>& before) {
  std::vector<DWORD> left;
  for (DWORD id : ProcessThreads())
    if (!before.count(id)) left.push_back(id);
  return left;
}

TEST(LocalSwitch, ShutDownWithManyClientsEndsEveryLink) {
  {
    // Once before counting: the system's own helper threads (timer, pipe
    // and socket services) start with the first switch and stay.
    TestSwitch warm;
    auto c = warm.NewClient();
    ASSERT_TRUE(c);
  }
  const std::set<DWORD> before = ProcessThreads();
  auto t = std::make_unique<TestSwitch>();
  std::vector<std::unique_ptr<CPipeTestClient>> clients;
  for (int i = 0; i < 60; ++i) {
    clients.push_back(t->NewClient());
    ASSERT_TRUE(clients.back());
  }
  clients[3]->StopReading();
  DWORD start = GetTickCount();
  t->Stop();
  // Not a speed check: a stop that hangs on a client would take minutes.
  EXPECT_LT(GetTickCount() - start, 30000u);
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETSTATE;
  h.dst = kLocal;
  h.length = 5;
  const uint8_t state[5] = {};
  for (size_t i = 0; i < clients.size(); ++i) {
    CPipeTestClient* c = clients[i].get();
    if (i != 3) {
      for (int n = 0; n < 100 && !c->PipeBroken(); ++n) Sleep(20);
      EXPECT_TRUE(c->PipeBroken()) << "client " << i << " never saw its link end";
    }
    // The switch's end of every client's inbound pipe is closed as well.
    EXPECT_FALSE(c->Post(h, state)) << "client " << i << " can still write to the switch";
  }
  clients.clear();
  // Every thread of the switch, its links and its server object has ended.
  std::vector<DWORD> left = ThreadsLeft(before);
  for (int n = 0; n < 250 && !left.empty(); ++n) {
    Sleep(20);
    left = ThreadsLeft(before);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " threads left after the shut-down";
}

TEST(LocalSwitch, LinksEndingWhileTheSwitchStopsAreClosedOnce) {
  // The readers of the leaving clients and of the TCP peers end their links
  // at the same moments as the switch closes its tables: each link is closed
  // and deleted by one of the two, after its reader is done with it.
  {
    TestSwitch warm(true);
    auto c = warm.NewClient();
    ASSERT_TRUE(c);
  }
  const std::set<DWORD> before = ProcessThreads();
  for (int round = 0; round < 8; ++round) {
    auto t = std::make_unique<TestSwitch>(true);
    std::vector<std::unique_ptr<CPipeTestClient>> clients;
    std::vector<SOCKET> peers;
    for (int i = 0; i < 16; ++i) {
      clients.push_back(t->NewClient());
      ASSERT_TRUE(clients.back());
      peers.push_back(ConnectLoopback(t->port));
      ASSERT_NE(peers.back(), INVALID_SOCKET);
    }
    std::atomic<bool> go{false};
    std::thread leaving([&] {
      while (!go.load()) Sleep(0);
      for (size_t i = 0; i < clients.size(); ++i) {
        clients[i]->Drop();
        closesocket(peers[i]);
        if (i % 4 == 3) Sleep(round);
      }
    });
    go = true;
    t->Stop();
    leaving.join();
    clients.clear();
  }
  std::vector<DWORD> left = ThreadsLeft(before);
  for (int n = 0; n < 250 && !left.empty(); ++n) {
    Sleep(20);
    left = ThreadsLeft(before);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " threads left after the shut-downs";
}

}  // namespace
