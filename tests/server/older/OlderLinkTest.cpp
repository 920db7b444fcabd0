// A switch of this program reaching a server that speaks only the older
// peer protocol (a Python peer on the loopback, port in Z4OLD_PORT): TCP to
// it is refused, so the older link carries the client's reads, writes and
// server information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/Pro2Messages.h"
#include "foundation/profile/DataPaths.h"
#include "server/older/PeerChannel.h"
#include "tests/server/SwitchFixture.h"

namespace {

uint16_t OlderPort() {
  const char* p = std::getenv("Z4OLD_PORT");
  return p ? static_cast<uint16_t>(std::atoi(p)) : 0;
}

// The olderServer server's memory: block b of COM c read without an address byte.
bool FarPattern(const uint8_t* data, unsigned com, unsigned block) {
  const unsigned seed = (com * 31 + 0xFF * 5 + block) & 0xFF;
  for (unsigned i = 0; i < 256; ++i)
    if (data[i] != static_cast<uint8_t>(seed + i)) return false;
  return true;
}

TEST(OlderLink, ClientReadsWritesAndAsksThroughAnOlderOnlyServer) {
  const uint16_t port = OlderPort();
  ASSERT_NE(port, 0) << "Z4OLD_PORT names the older server's port";
  TestSwitch here(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  const SW_ADDR olderServer = CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(olderServer, 2, 40, block, nullptr, 15000));
  EXPECT_TRUE(FarPattern(block, 2, 40));
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i * 5 + 1);
  ASSERT_TRUE(c->WriteBlock(olderServer, 3, 9, data));
  ASSERT_TRUE(c->ReadBlock(olderServer, 3, 9, block, nullptr, 5000));
  EXPECT_EQ(0, std::memcmp(block, data, 256));
  EXPECT_EQ(here.sw->OutgoingLinkCount(), 1u);

  // Server information of the olderServer server, through the link.
  PACKET_HEADER h{};
  h.id = PACKET_ID_GETINFO;
  h.dst = olderServer;
  h.length = kServerInfoDatagramBody;
  uint8_t ask[kServerInfoDatagramBody] = {};
  Z4Packet a;
  ASSERT_TRUE(c->Request(h, ask, &a, 5000));
  ASSERT_EQ(a.body.size(), sizeof(SERVER_INFO));
  SERVER_INFO info;
  std::memcpy(&info, a.body.data(), sizeof(info));
  EXPECT_STREQ(info.computerName, "OLDBOX");
  EXPECT_STREQ(info.holderName, "OLDER LINE");
  EXPECT_STREQ(info.version, "3.2.1.5");
  EXPECT_EQ(+info.ipv4, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(+info.port, port);

  // Many reads in a row: the sequence numbers wrap, every answer is right.
  for (unsigned i = 0; i < 100; ++i) {
    ASSERT_TRUE(c->ReadBlock(olderServer, 1 + i % 16, i % 64, block, nullptr, 5000)) << i;
    EXPECT_TRUE(FarPattern(block, 1 + i % 16, i % 64)) << i;
  }
}

// Event frames the older server sends when a line is added to its script.
void SendEvents(const std::string& json) {
  const char* dir = std::getenv("Z4OLD_DIR");
  ASSERT_TRUE(dir);
  std::ofstream(std::string(dir) + "/events", std::ios::app) << json << "\n";
}

// Whether the older server's frame log has a line with that text, once it
// comes (within 10 s).
bool ServerLogHas(const std::string& text) {
  const char* dir = std::getenv("Z4OLD_DIR");
  if (!dir) return false;
  for (int i = 0; i < 500; ++i) {
    std::ifstream log(std::string(dir) + "/frames.log");
    for (std::string line; std::getline(log, line);)
      if (line.find(text) != std::string::npos) return true;
    Sleep(20);
  }
  return false;
}

// An idle older server speaks when the link's keep-alive asks it, every
// 4.9 s: one that answers a second late keeps its link. (The link once
// ended after 5 s of silence, so that a keep-alive sent or answered a little
// late on a busy computer ended a healthy link and what was waiting on it.)
TEST(OlderLink, AnIdleLinkOutlivesKeepAlivesAnsweredLate) {
  const uint16_t port = OlderPort();
  ASSERT_NE(port, 0);
  SendEvents(R"({"keepalive_delay": 1.0})");
  ASSERT_TRUE(ServerLogHas(R"("keepalive_delay": 1.0)"));
  TestSwitch here(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  const SW_ADDR olderServer = CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port);
  uint8_t block[256];
  ASSERT_TRUE(c->ReadBlock(olderServer, 4, 7, block, nullptr, 15000));
  // Two keep-alives, each answered a second late.
  Sleep(11000);
  EXPECT_EQ(here.sw->OutgoingLinkCount(), 1u);
  SendEvents(R"({"keepalive_delay": 0})");
  ASSERT_TRUE(c->ReadBlock(olderServer, 4, 8, block, nullptr, 5000));
  EXPECT_TRUE(FarPattern(block, 4, 8));
}

// The log messages that reach a listener within the wait, as kind letters
// (status messages with their code, e.g. "c13").
std::vector<std::string> Messages(CPipeTestClient& c, uint16_t com, size_t count, DWORD waitMs = 10000,
                                  const std::string& until = std::string()) {
  std::vector<std::string> out;
  Z4Packet p;
  while (out.size() < count && c.NextUnsolicited(static_cast<uint16_t>(0x4000 + com), &p, waitMs)) {
    std::string m(1, static_cast<char>(p.body.at(0)));
    if (p.body[0] == 'c' && p.body.size() == 17) m += std::to_string(p.body[1]);
    out.push_back(m);
    if (m == until) break;
  }
  return out;
}

std::vector<std::string> Without(const std::vector<std::string>& all, const std::string& kind) {
  std::vector<std::string> out;
  for (const auto& m : all)
    if (m != kind) out.push_back(m);
  return out;
}

TEST(OlderLink, EventsReachEveryListenerOfThePort) {
  const uint16_t port = OlderPort();
  ASSERT_NE(port, 0);
  TestSwitch here(true);
  auto one = here.NewClient();
  auto two = here.NewClient();
  ASSERT_TRUE(one && two);
  const SW_ADDR olderServer = CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port);
  ASSERT_TRUE(one->AddLogListener(olderServer, 1));
  EXPECT_EQ(Messages(*one, 1, 1), std::vector<std::string>{"n"});
  ASSERT_TRUE(two->AddLogListener(olderServer, 1));  // a second log-on: listener and name
  EXPECT_EQ(Messages(*two, 1, 1), std::vector<std::string>{"n"});

  // An alarm, an event and a measurement; the measurement needs the image
  // of the port's devices, which is filled first.
  SendEvents(
      R"({"com": 1, "records": [[6, 70, 1, 0, 0, 0], [6, 76, 0, 0, 4, 0], [10, 77, 1, 0, 0, 0, 2, 0, 0, 0]]})");
  for (CPipeTestClient* c : {one.get(), two.get()}) {
    auto got = Messages(*c, 1, 500, 10000, "m");
    auto kinds = Without(got, "c11");
    if (c == one.get() && !kinds.empty() && kinds[0] == "n")
      kinds.erase(kinds.begin());  // the second log-on's
    ASSERT_GE(kinds.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 3),
              (std::vector<std::string>{"a", "l", "c10"}));
    EXPECT_EQ(std::vector<std::string>(kinds.end() - 4, kinds.end()),
              (std::vector<std::string>{"c12", "n", "c5", "m"}));
  }
  // A repetition and a frame out of order are acknowledged and dropped; the
  // devices' change report drops the image and reaches both as code 13.
  SendEvents(R"({"com": 1, "records": [[6, 70, 2, 0, 0, 0]], "repeat": 3})");
  SendEvents(R"({"com": 1, "seq": 9, "records": [[6, 70, 3, 0, 0, 0]]})");
  SendEvents(R"({"com": 1, "seq": 2, "records": [[6, 76, 0, 0, 7, 1]]})");
  for (CPipeTestClient* c : {one.get(), two.get()})
    EXPECT_EQ(Messages(*c, 1, 3, 3000, "c13"), (std::vector<std::string>{"a", "c13"}));

  // Leaving the log: the first is answered by the switch, the last sends
  // the log-off to the older server.
  RMTE_PRO2LOG off{RMTE_CMD_REMOVEPRO2LOG, 1, 0, 0};
  PACKET_HEADER h{};
  h.id = 0x0201;
  h.dst = olderServer;
  h.length = sizeof(off);
  Z4Packet a;
  ASSERT_TRUE(one->Request(h, &off, &a, 5000));
  ASSERT_EQ(a.body.size(), sizeof(off));
  EXPECT_EQ(GetU32(&a.body[8]), 1u);
  EXPECT_EQ(+a.header.src.id, kEndpointRemoteServer);
  ASSERT_TRUE(two->Request(h, &off, &a, 5000));
  EXPECT_EQ(GetU32(&a.body[8]), 1u);  // the older server's answer
  std::ifstream log(std::string(std::getenv("Z4OLD_DIR")) + "/frames.log");
  std::string line, logOffs;
  while (std::getline(log, line))
    if (line.find("\"in\"") != std::string::npos && line.find("\"frame\": \"") != std::string::npos) {
      const size_t at = line.find("\"frame\": \"") + 10;
      if (line.substr(at + 6, 2) == "60") logOffs += "x";
    }
  EXPECT_EQ(logOffs, "x");
}

// Block reads the older server got since the frame log's line `from`.
size_t ReadsInLog(size_t from, size_t* lines) {
  std::ifstream log(std::string(std::getenv("Z4OLD_DIR")) + "/frames.log");
  std::string line;
  size_t n = 0, reads = 0;
  while (std::getline(log, line)) {
    if (n++ < from || line.find("\"dir\": \"in\"") == std::string::npos) continue;
    const size_t at = line.find("\"frame\": \"");
    if (at == std::string::npos) continue;
    const std::string frame = line.substr(at + 10);
    if (frame.size() > 8 && frame[6] == '3' && frame.substr(4, 1) >= "8")
      ++reads;  // 0x3n with the request bit
  }
  if (lines) *lines = n;
  return reads;
}

TEST(OlderLink, ImageFillIsCachedAndTheNextFillStopsEarly) {
  const uint16_t port = OlderPort();
  ASSERT_NE(port, 0);
  const SW_ADDR olderServer = CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port);
  // The server's address in the name is as the system writes it (a name
  // for the loopback): found by the port.
  wchar_t pattern[64];
  swprintf(pattern, 64, L"Z4@*_%05u_COM001.dat", unsigned(port));
  const std::wstring folder = z4::ProgramFolder() + L"\\Cache\\";
  auto cacheFile = [&]() {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return std::wstring();
    FindClose(h);
    return folder + found.cFileName;
  };
  for (std::wstring old = cacheFile(); !old.empty(); old = cacheFile()) ASSERT_TRUE(DeleteFileW(old.c_str()));
  size_t mark = 0;
  for (int fill = 0; fill < 2; ++fill) {
    ReadsInLog(0, &mark);
    TestSwitch here(true);
    auto c = here.NewClient();
    ASSERT_TRUE(c);
    // Each pass's log-on crosses a new older link, whose connect and resends
    // a loaded machine stretches past the usual wait.
    ASSERT_TRUE(c->AddLogListener(olderServer, 1, 30000)) << c->LastOutcome();
    SendEvents(R"({"com": 1, "seq": 0, "records": [[10, 77, 1, 0, 0, 0, 2, 0, 0, 0]]})");
    auto got = Messages(*c, 1, 500, 10000, "m");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "m");
    EXPECT_FALSE(cacheFile().empty());
    const size_t reads = ReadsInLog(mark, nullptr);
    if (fill == 0) {
      EXPECT_GT(reads, 6u);  // every node, the used blocks, address 8, identification
    } else {
      EXPECT_EQ(reads, 2u);  // block 0 of nodes 0 and 1: the file still matches
      EXPECT_EQ(Without(got, "n"), (std::vector<std::string>{"c10", "c11", "c12", "c5", "m"}));
    }
  }
  // The file stays for the check with Info-ZIP (older_link_cache_unzip).
}

// While every block read is lost on the way, a measurement waits for an
// image that does not come, and more alarms arrive than a port's queue
// holds: the fill is given up after its resent reads, the oldest messages
// make room (said first as "disturbed" with their count), and the rest
// flows. Once reads pass again, a measurement fills the image anew.
TEST(OlderLink, AFillWhoseReadsAreLostGivesWayAndTheQueueStaysBounded) {
  const uint16_t port = OlderPort();
  ASSERT_NE(port, 0);
  TestSwitch here(true);
  auto c = here.NewClient();
  ASSERT_TRUE(c);
  const SW_ADDR olderServer = CPipeTestClient::RemoteServer(htonl(INADDR_LOOPBACK), port);
  const uint16_t com = 2;  // a port no other case filled: no cached image
  ASSERT_TRUE(c->AddLogListener(olderServer, com, 30000)) << c->LastOutcome();
  EXPECT_EQ(Messages(*c, com, 1), std::vector<std::string>{"n"});

  SendEvents(R"({"drop_reads": true})");
  SendEvents(R"({"com": 2, "records": [[10, 77, 1, 0, 0, 0, 2, 0, 0, 0]]})");
  const size_t kFrames = 18, kPerFrame = 230;  // 4140 alarms, a full frame each
  std::string alarms;
  for (size_t i = 0; i < kPerFrame; ++i) alarms += std::string(i ? ", " : "") + "[6, 70, 1, 0, 0, 0]";
  for (size_t f = 0; f < kFrames; ++f) SendEvents(R"({"com": 2, "records": [)" + alarms + "]}");

  // The fill's reads wait 8 s each, twice resent: the flow starts within a
  // minute on a loaded computer.
  size_t received = 0, disturbed = 0, measurements = 0;
  Z4Packet p;
  DWORD wait = 90000;
  while (received + disturbed + measurements < 1 + kFrames * kPerFrame &&
         c->NextUnsolicited(static_cast<uint16_t>(0x4000 + com), &p, wait)) {
    wait = 15000;
    if (p.body.at(0) == 'a') ++received;
    if (p.body[0] == 'm') ++measurements;
    if (p.body[0] == 'c' && p.body.size() == 17 && p.body[1] == PRO2_STATUS_SILENT)
      disturbed += GetU32(&p.body[5]);
  }
  EXPECT_GT(disturbed, 0u);
  EXPECT_LE(received + measurements, older::kMaxChannelMessages);
  EXPECT_EQ(received + measurements + disturbed, 1 + kFrames * kPerFrame);
  size_t lost = 0;
  {
    std::ifstream log(std::string(std::getenv("Z4OLD_DIR")) + "/frames.log");
    for (std::string line; std::getline(log, line);) lost += line.find("\"lost-in\"") != std::string::npos;
  }
  EXPECT_GE(lost, 3u);  // the read and its two resends at least

  SendEvents(R"({"drop_reads": false})");
  SendEvents(R"({"com": 2, "records": [[10, 77, 1, 0, 0, 0, 2, 0, 0, 0]]})");
  // The link that lost its reads was connected anew; the image is read
  // whole, a progress status for each used block, before the measurement.
  const auto after = Messages(*c, com, 500, 60000, "m");
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "m");
  EXPECT_NE(std::find(after.begin(), after.end(), "c10"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "c12"), after.end());
}

// An older-protocol client made of a bare UDP socket on the loopback.
class CRawOlderClient {
 public:
  explicit CRawOlderClient(uint16_t serverPort) : m_serverPort(serverPort) {
    m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int len = sizeof(a);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~CRawOlderClient() { closesocket(m_socket); }
  uint16_t Port() const { return m_port; }
  void Send(std::vector<uint8_t> f) {
    unsigned sum = 3;
    for (size_t i = 0; i + 1 < f.size(); ++i) sum += f[i];
    f.back() = static_cast<uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(m_serverPort);
    sendto(m_socket, reinterpret_cast<const char*>(f.data()), static_cast<int>(f.size()), 0,
           reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  // The next datagram of the given type within the wait (others skipped).
  bool Receive(uint8_t type, std::vector<uint8_t>* out, DWORD waitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD spent = GetTickCount() - start;
      if (spent >= waitMs) return false;
      fd_set r;
      FD_ZERO(&r);
      FD_SET(m_socket, &r);
      timeval tv{0, static_cast<long>((waitMs - spent) * 1000)};
      if (select(0, &r, nullptr, nullptr, &tv) != 1) return false;
      std::vector<uint8_t> d(2048);
      int n = recv(m_socket, reinterpret_cast<char*>(d.data()), static_cast<int>(d.size()), 0);
      if (n < 5) continue;
      d.resize(static_cast<size_t>(n));
      if (d[3] == type) {
        *out = d;
        return true;
      }
    }
  }
  std::vector<uint8_t> Connect(uint8_t seq) {
    std::vector<uint8_t> f = {seq,
                              0x3F,
                              0x81,
                              0x01,
                              127,
                              0,
                              0,
                              1,
                              static_cast<uint8_t>(m_serverPort),
                              static_cast<uint8_t>(m_serverPort >> 8),
                              0};
    return f;
  }

 private:
  SOCKET m_socket;
  uint16_t m_port = 0;
  uint16_t m_serverPort;
};

TEST(OlderLink, ThisServerAnswersAnOlderClient) {
  TestSwitch here(true);
  CRawOlderClient client(here.port);
  std::vector<uint8_t> answer;
  // A stranger's info query is answered, to the asker (asked again while
  // the switch's UDP socket may still be opening).
  bool answered = false;
  for (int i = 0; i < 10 && !answered; ++i) {
    client.Send({0xFF, 0x11, 0x80, 0x04, 0});
    answered = client.Receive(0x04, &answer, 500);
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.size(), 103u);

  client.Send(client.Connect(0));
  ASSERT_TRUE(client.Receive(0x01, &answer, 3000));
  ASSERT_EQ(answer.size(), 11u);
  EXPECT_EQ(answer[2], 0);
  EXPECT_EQ(answer[4], 127);  // the client as the server saw it
  EXPECT_EQ(answer[8] | (answer[9] << 8), client.Port());
  // One link: the older client's (the fixture's probe of the TCP port ends
  // by itself within moments).
  for (int i = 0; i < 300 && here.sw->LinkCount() != 1; ++i) Sleep(10);
  EXPECT_EQ(here.sw->LinkCount(), 1u);

  // A block read of COM 2, answered from the server's machines.
  client.Send({1, answer[0], 0x82, 0x31, 0, 0, 0xFF, 40, 0});
  std::vector<uint8_t> read;
  ASSERT_TRUE(client.Receive(0x31, &read, 5000));
  ASSERT_EQ(read.size(), 267u);
  EXPECT_EQ(read[2], 2);  // the slot of the request
  EXPECT_EQ(read[7], 40);
  EXPECT_EQ(read[264], 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(read[8 + i], static_cast<uint8_t>(40 + i)) << i;

  // A connect from a linked client ends its link and makes none; the next
  // one (its resend) makes a new link.
  client.Send(client.Connect(0));
  EXPECT_FALSE(client.Receive(0x01, &answer, 700));
  client.Send(client.Connect(0));
  ASSERT_TRUE(client.Receive(0x01, &answer, 3000));
  // Its disconnect ends the link.
  client.Send({0, 0, 0x80, 0x02, 0});
  for (int i = 0; i < 100 && here.sw->LinkCount() != 0; ++i) Sleep(20);
  EXPECT_EQ(here.sw->LinkCount(), 0u);
}

}  // namespace
