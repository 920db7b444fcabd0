// The byte-handshake framings (front port, single device, device network)
// against the simulator, with the modem lines carried over a second port
// (DTR wake-up, CTS per byte). Each suite runs with the device its name
// says (see CMakeLists.txt).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "devicelink/serial/Z4Com.h"
#include "tests/devicelink/serial/SimControl.h"

namespace {

std::string Bytes(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 256); }

std::string Hex(const std::string& b) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

class HandshakePort : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    const char* lines = getenv("Z4SIM_LINES_COM");
    if (!com || !lines) GTEST_SKIP() << "not run with the simulator";
    linesCom = unsigned(atoi(lines));
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    port = NewPort();
  }
  std::unique_ptr<Z4_COM> NewPort() {
    auto p = std::make_unique<Z4_COM>(com);
    p->SetLineSidePort(linesCom);
    return p;
  }
  void Fault(const char* kind, int value = -1, int count = 1) {
    char q[160];
    snprintf(q, sizeof(q), "{\"cmd\": \"fault\", \"kind\": \"%s\", \"value\": %d, \"count\": %d}", kind,
             value < 0 ? 0x15 : value, count);
    z4sim::Ask(q);
  }
  int Naks() {
    return atoi(z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "naks").c_str());
  }
  void OpenAs(uint32_t type) {
    port->SetPortType(type);
    ASSERT_TRUE(port->Open());
    z4sim::LineSeen line = z4sim::LastLineSettings();
    EXPECT_EQ(line.baud, 38400);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_EQ(line.parity, "none");
    EXPECT_FALSE(line.rtscts);
  }
  // Reads and writes a part and block 24; `net` addresses a bus node.
  void BlocksRoundTrip(uint8_t network, uint8_t node, uint8_t channel) {
    uint8_t block[256];
    ASSERT_TRUE(port->ReadBlock(MakeDevAddr(network, node, channel, kGroupKeep, 24, 5000), block, FALSE))
        << int(port->GetError());
    EXPECT_EQ(Bytes(block), z4sim::GetBlock(0, 24));
    ASSERT_TRUE(port->ReadBlock(MakeDevAddr(network, node, channel, 0, 0x23, 5000), block, FALSE))
        << int(port->GetError());
    EXPECT_EQ(Bytes(block), z4sim::GetBlock(0, 0x23));
    uint8_t data[256];
    for (int i = 0; i < 256; ++i) data[i] = uint8_t(i * 13 + 1);
    ASSERT_TRUE(port->WriteBlock(MakeDevAddr(network, node, channel, 0, 0x24, 8000), data, FALSE))
        << int(port->GetError());
    EXPECT_EQ(z4sim::GetBlock(0, 0x24), Bytes(data));
  }
  // Each answer code of the machine gives its error after its retries.
  void AnswerCodes(uint8_t network, uint8_t wrongDevice) {
    struct Case {
      const char* fault;
      int value, count;
      bool ok;
      uint8_t error;
      int naks;  // commands the machine refused
    } cases[] = {
        {"nak", 0x19, 3, true, 0, 3},            // busy three times, then done
        {"nak", 0x1E, 6, false, Z4_ERR_CHECKSUM, 6},  // six attempts in all
        {"nak", 0x15, 6, false, Z4_ERR_NOT_SUPPORTED, 6},
        {"nak", 0x17, 1, false, wrongDevice, 1},  // at once
        {"nak", 0x18, 1, false, Z4_ERR_NOT_POWERED, 1},
        {"nak", 0x20, 1, false, Z4_ERR_LOGGING, 1},
        {"battery", 0, 1, false, Z4_ERR_BATTERY_LOW, 0},
        {"badsum", 0, 1, false, Z4_ERR_CHECKSUM, 0},
        {"nowake", 0, 1, false, wrongDevice, 0},
    };
    for (const Case& c : cases) {
      const int before = Naks();
      Fault(c.fault, c.value, c.count);
      uint8_t block[256];
      const BOOL ok = port->ReadBlock(MakeDevAddr(network, 0, 0, kGroupKeep, 24, 8000), block, FALSE);
      EXPECT_EQ(ok, c.ok ? TRUE : FALSE) << c.fault << " " << c.value;
      if (!c.ok) {
        EXPECT_EQ(port->GetError(), c.error) << c.fault << " " << c.value;
      }
      EXPECT_EQ(Naks() - before, c.naks) << c.fault << " " << c.value;
      z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    }
    uint8_t block[256];
    EXPECT_TRUE(port->ReadBlock(MakeDevAddr(network, 0, 0, kGroupKeep, 24, 8000), block, FALSE));
  }
  unsigned com = 0, linesCom = 0;
  std::unique_ptr<Z4_COM> port;
};

using FrontPort = HandshakePort;
using SinglePort = HandshakePort;
using NetworkPort = HandshakePort;

TEST_F(FrontPort, BlocksAndAnswerCodes) {
  OpenAs(Z4_PORT_FRONT);
  BlocksRoundTrip(0, 0, 0);
  AnswerCodes(0, Z4_ERR_NO_Z4_AMP);
}

TEST_F(FrontPort, DetectionFindsTheFrontPort) {
  EXPECT_EQ(port->DetectPortType(Z4_PORT_FRONT), uint32_t(Z4_PORT_FRONT));
  EXPECT_EQ(port->GetError(), 0);
}

// Handshake transfers raise the process to the real-time class; transfers
// on two ports that overlap crosswise leave it as it was.
TEST_F(FrontPort, OverlappingTransfersRestoreThePriority) {
  const DWORD before = GetPriorityClass(GetCurrentProcess());
  ASSERT_NE(before, DWORD(REALTIME_PRIORITY_CLASS));
  OpenAs(Z4_PORT_FRONT);
  auto other = NewPort();  // a second port object (Wine opens a port twice)
  other->SetPortType(Z4_PORT_FRONT);
  ASSERT_TRUE(other->Open());
  struct Step {
    Z4_COM* port;
    bool begin;
  };
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr), done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The other port's transfer runs on a thread of its own, as a port
  // worker would.
  struct Worker {
    Z4_COM* port;
    HANDLE go, done;
    static DWORD WINAPI Run(LPVOID p) {
      Worker* w = static_cast<Worker*>(p);
      WaitForSingleObject(w->go, INFINITE);
      w->port->BeginTransfer(1000);
      SetEvent(w->done);
      WaitForSingleObject(w->go, INFINITE);
      w->port->EndTransfer(TRUE);
      SetEvent(w->done);
      return 0;
    }
  } worker{other.get(), go, done};
  HANDLE thread = CreateThread(nullptr, 0, &Worker::Run, &worker, 0, nullptr);
  ASSERT_TRUE(port->BeginTransfer(1000));              // A begins
  SetEvent(go);
  WaitForSingleObject(done, 5000);                     // B begins
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(REALTIME_PRIORITY_CLASS));
  port->EndTransfer(TRUE);                             // A ends first
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(REALTIME_PRIORITY_CLASS));
  SetEvent(go);
  WaitForSingleObject(done, 5000);                     // B ends last
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(go);
  CloseHandle(done);
}

TEST_F(SinglePort, BlocksAndAnswerCodes) {
  OpenAs(Z4_PORT_SINGLE);
  BlocksRoundTrip(0, 0, 0);
  EXPECT_EQ(port->GetPortType(), uint32_t(Z4_PORT_SINGLE));  // a slow device stays type 2
  AnswerCodes(0, Z4_ERR_NO_Z4_AMP);
}

// The readiness the machine showed for a byte of a command given up (a
// CTS pulse nobody took) is no machine that is ready for the next command:
// the next command still wakes it up.
TEST_F(SinglePort, AnOldCtsPulseIsNoWakeUp) {
  OpenAs(Z4_PORT_SINGLE);
  ASSERT_EQ(z4sim::Field(z4sim::Ask("{\"cmd\": \"pulse\"}"), "ok"), "true");
  uint8_t block[256];
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 5000), block, FALSE))
      << int(port->GetError());
  EXPECT_EQ(Bytes(block), z4sim::GetBlock(0, 24));
}

TEST_F(SinglePort, DetectionAndGroupSelection) {
  // The single device refuses block 24 with group 8 (a wrong acknowledge).
  EXPECT_EQ(port->DetectPortType(Z4_PORT_FRONT), uint32_t(Z4_PORT_SINGLE));
  EXPECT_EQ(z4sim::GetBlock(0, 24)[192], 0);
  // Selecting group 2 writes block 24 back with only byte 192 changed.
  const std::string ident = z4sim::GetBlock(0, 24);
  ASSERT_TRUE(port->SelectGroup(MakeDevAddr(0, 0, 0, 2, 0x21, 8000))) << int(port->GetError());
  std::string want = ident;
  want[192] = 2;
  EXPECT_EQ(Hex(z4sim::GetBlock(0, 24)), Hex(want));
  uint8_t block[256];
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x21, 5000), block, FALSE));
  EXPECT_EQ(Bytes(block), z4sim::GetBlock(2, 0x21));
}

TEST_F(NetworkPort, BlocksAnswerCodesAndDetection) {
  EXPECT_EQ(port->DetectPortType(Z4_PORT_NETWORK), uint32_t(Z4_PORT_NETWORK));
  z4sim::LineSeen line = z4sim::LastLineSettings();
  EXPECT_EQ(line.baud, 38400);
  EXPECT_EQ(line.stopBits, 2);
  BlocksRoundTrip(1, 3, 0x80);
  AnswerCodes(1, Z4_ERR_NO_BOOSTER);
}

// The state query of a node: the node's two state bytes and the time; only
// on a network with a number.
TEST_F(NetworkPort, StateQuery) {
  OpenAs(Z4_PORT_NETWORK);
  uint8_t state[14];
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  ASSERT_TRUE(port->GetState(MakeDevAddr(1, 4, 0x80, kGroupKeep, 0, 3000), state)) << int(port->GetError());
  EXPECT_EQ(state[0], 12);  // idle
  EXPECT_EQ(state[1], 0);
  EXPECT_EQ(GetU32(state + 2), 0u);
  ULARGE_INTEGER t, b;
  std::memcpy(&t, state + 6, 8);
  b.LowPart = before.dwLowDateTime;
  b.HighPart = before.dwHighDateTime;
  EXPECT_GE(t.QuadPart, b.QuadPart);
  const std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  EXPECT_NE(log.find("\"what\": \"state\""), std::string::npos);
  // A block transfer after the query still works.
  uint8_t block[256];
  EXPECT_TRUE(port->ReadBlock(MakeDevAddr(1, 4, 0x80, kGroupKeep, 24, 5000), block, FALSE))
      << int(port->GetError());
  EXPECT_FALSE(port->GetState(MakeDevAddr(0, 4, 0x80, kGroupKeep, 0, 3000), state));
  EXPECT_EQ(port->GetError(), Z4_ERR_NOT_SUPPORTED);
}

// A network port keeps no block 24 in its image: the group selection
// changes the block it has just read from the node, not an empty copy.
TEST_F(NetworkPort, GroupSelectionKeepsTheNodesIdentBlock) {
  OpenAs(Z4_PORT_NETWORK);
  const std::string ident = z4sim::GetBlock(0, 24);
  ASSERT_NE(Hex(ident), std::string(512, '0'));
  ASSERT_TRUE(port->SelectGroup(MakeDevAddr(1, 2, 0x80, 3, 0x22, 8000))) << int(port->GetError());
  std::string want = ident;
  want[192] = 3;
  EXPECT_EQ(Hex(z4sim::GetBlock(0, 24)), Hex(want));
  EXPECT_EQ(port->Image().Ident()[183], 0);  // still nothing stored for the node
}

}  // namespace
