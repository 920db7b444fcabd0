// The serial-port object against the machine simulator on a pty-backed COM
// port: line settings, block reads and writes, faults and detection. Each
// suite runs with the simulated device its name says (see CMakeLists.txt).
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "devicelink/serial/CachePassword.h"
#include "devicelink/serial/ComPortProbe.h"
#include "devicelink/serial/Z4Com.h"
#include "tests/devicelink/serial/SimControl.h"

namespace {

std::string Bytes(const uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p), 256);
}

class SimPort : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    port = std::make_unique<Z4_COM>(com);
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
  }
  void Fault(const char* kind, int value = -1) {
    char q[128];
    if (value >= 0)
      snprintf(q, sizeof(q), "{\"cmd\": \"fault\", \"kind\": \"%s\", \"value\": %d}", kind, value);
    else
      snprintf(q, sizeof(q), "{\"cmd\": \"fault\", \"kind\": \"%s\"}", kind);
    z4sim::Ask(q);
  }
  unsigned com = 0;
  std::unique_ptr<Z4_COM> port;
};

// The time-outs a port of the type gets when it opens: the table's read
// interval and constants, and (baud + 9999) / baud ms per byte both ways.
struct TimeoutsExpected {
  DWORD interval, readConstant, writeConstant, multiplier;
};
void ExpectOpenTimeouts(Z4_COM& port, const TimeoutsExpected& e) {
  COMMTIMEOUTS to = {};
  ASSERT_TRUE(port.GetTimeouts(to));
  EXPECT_EQ(to.ReadIntervalTimeout, e.interval);
  EXPECT_EQ(to.ReadTotalTimeoutMultiplier, e.multiplier);
  EXPECT_EQ(to.ReadTotalTimeoutConstant, e.readConstant);
  EXPECT_EQ(to.WriteTotalTimeoutMultiplier, e.multiplier);
  EXPECT_EQ(to.WriteTotalTimeoutConstant, e.writeConstant);
}
// After single-byte reads: no read interval or read multiplier, the write
// side as the line has it, so that a whole frame can still be written.
void ExpectByteReadTimeouts(Z4_COM& port, const TimeoutsExpected& e, DWORD longestWrite, DWORD baud) {
  COMMTIMEOUTS to = {};
  ASSERT_TRUE(port.GetTimeouts(to));
  EXPECT_EQ(to.ReadIntervalTimeout, 0u);
  EXPECT_EQ(to.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(to.WriteTotalTimeoutMultiplier, e.multiplier);
  EXPECT_EQ(to.WriteTotalTimeoutConstant, e.writeConstant);
  const DWORD wire = longestWrite * 11 * 1000 / baud;  // 8 data bits, 2 stop bits, start bit
  EXPECT_GT(to.WriteTotalTimeoutMultiplier * longestWrite + to.WriteTotalTimeoutConstant, wire);
}

using UsbPort = SimPort;

TEST_F(UsbPort, LineSettingsBlocksAndFaults) {
  port->SetPortType(Z4_PORT_USB);
  ASSERT_TRUE(port->Open());
  z4sim::LineSeen line = z4sim::LastLineSettings();
  EXPECT_EQ(line.baud, 38400);
  EXPECT_EQ(line.dataBits, 8);
  EXPECT_EQ(line.stopBits, 2);
  EXPECT_EQ(line.parity, "none");
  EXPECT_TRUE(line.rtscts);

  uint8_t block[256];
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 2000), block, FALSE))
      << int(port->GetError());
  EXPECT_EQ(port->GetDeviceKind(), uint32_t('B'));
  EXPECT_EQ(block[183], 150);

  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 0, 0x23, 2000), block, FALSE));
  EXPECT_EQ(Bytes(block), z4sim::GetBlock(0, 0x23));
  EXPECT_EQ(std::memcmp(port->Image().Bytes() + CDeviceImage::PartOffset(0, 3), block, 256), 0);

  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = uint8_t(i ^ 0x5A);
  ASSERT_TRUE(port->WriteBlock(MakeDevAddr(0, 0, 0, 0, 0x24, 2000), data, FALSE));
  EXPECT_EQ(z4sim::GetBlock(0, 0x24), Bytes(data));

  struct Case {
    const char* fault;
    int value;
    uint8_t error;
  } cases[] = {
      {"nak", 0x15, Z4_ERR_INVALID_RETURN},  // no acknowledge of the command
      {"badsum", -1, Z4_ERR_CHECKSUM},
      {"lose", -1, Z4_ERR_TIMEOUT},
  };
  for (const Case& c : cases) {
    Fault(c.fault, c.value);
    EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 2000), block, FALSE)) << c.fault;
    EXPECT_EQ(port->GetError(), c.error) << c.fault;
    Sleep(100);
  }
  // And the line works again afterwards.
  EXPECT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 2000), block, FALSE));
}

// The simulator's port is registered with Wine, so the system lists it, and
// the probe finds an RS-232 port even though Wine refuses the query on a
// handle without access rights.
TEST_F(UsbPort, TimeoutsFollowTheLine) {
  port->SetPortType(Z4_PORT_USB);
  ASSERT_TRUE(port->Open());
  const TimeoutsExpected usb = {31, 31, 61, 1};
  ExpectOpenTimeouts(*port, usb);
  uint8_t block[256];
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 2000), block, FALSE));
  ExpectByteReadTimeouts(*port, usb, 257, 38400);
  // A block write after the byte reads gets its 257 bytes out.
  ASSERT_TRUE(port->WriteBlock(MakeDevAddr(0, 0, 0, 0, 0x24, 2000), block, FALSE));
  port->Close(FALSE, TRUE);
  port->SetPortType(Z4_PORT_USB);
  ASSERT_TRUE(port->Open());
  ExpectOpenTimeouts(*port, usb);
}

// COM99 is never registered (cmake/Z4.cmake refuses it to the suites), so
// it stays absent while other suites' simulators run.
TEST_F(UsbPort, PortIsListedAndUsable) {
  EXPECT_EQ(ProbeComPort(com), 3);
  EXPECT_EQ(ProbeComPort(99), 0);
  uint8_t flags[100];
  ListComPorts(flags);
  EXPECT_EQ(flags[0], 3);
  EXPECT_EQ(flags[com] & 3, 3) << int(flags[com]);
  EXPECT_EQ(flags[99], 0);
}

TEST_F(UsbPort, DetectionFindsTheUsbDevice) {
  EXPECT_EQ(port->DetectPortType(Z4_PORT_USB), uint32_t(Z4_PORT_USB));
  EXPECT_EQ(port->GetError(), 0);
  EXPECT_TRUE(port->IsOpen());
}

using OrbitPort = SimPort;

// Each command exchange sets the line's time-outs again.
TEST_F(OrbitPort, TimeoutsFollowTheLine) {
  EXPECT_EQ(port->DetectPortType(Z4_PORT_ORBIT), uint32_t(Z4_PORT_ORBIT));
  uint8_t block[256] = {};
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(2, 0x10, 0, kGroupKeep, 0, 2000), block, FALSE))
      << int(port->GetError());
  ExpectOpenTimeouts(*port, {31, 310, 61, 1});
}

TEST_F(OrbitPort, ProbePagesAndIdent) {
  EXPECT_EQ(port->DetectPortType(Z4_PORT_ORBIT), uint32_t(Z4_PORT_ORBIT));
  EXPECT_EQ(port->GetDeviceKind(), uint32_t('A'));
  z4sim::LineSeen line = z4sim::LastLineSettings();
  EXPECT_EQ(line.baud, 115200);
  EXPECT_EQ(line.stopBits, 2);
  EXPECT_FALSE(line.rtscts);

  uint8_t data[256], block[256];
  for (int i = 0; i < 256; ++i) data[i] = uint8_t(3 * i);
  ASSERT_TRUE(port->WriteBlock(MakeDevAddr(2, 0x10, 0, kGroupKeep, 0, 2000), data, FALSE))
      << int(port->GetError());
  EXPECT_EQ(z4sim::GetPage(0x10), Bytes(data));
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(2, 0x10, 0, kGroupKeep, 0, 2000), block, FALSE));
  EXPECT_EQ(Bytes(block), Bytes(data));

  // Block 24 of node 0 comes completed, and a write of it goes nowhere.
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0x80, 0, 24, 2000), block, FALSE));
  EXPECT_EQ(block[183], 0xFF);
  EXPECT_EQ(block[128], 'A');
  // Blocks 0 and 1 are zero without a transfer; a bad address fails at once.
  std::memset(block, 0xCC, 256);
  EXPECT_TRUE(port->ReadBlock(MakeDevAddr(0, 1, 0x80, 0, 1, 2000), block, FALSE));
  EXPECT_EQ(block[7], 0);
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 0, 0x80, 0, 16, 2000), block, FALSE));
  EXPECT_EQ(port->GetError(), 9);
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 9, 0x80, 0, 24, 2000), block, FALSE));
  EXPECT_EQ(port->GetError(), 16);
  Fault("badsum");
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(2, 0x10, 0, kGroupKeep, 0, 2000), block, FALSE));
  EXPECT_EQ(port->GetError(), Z4_ERR_CHECKSUM);
}

using Pro2Port = SimPort;

TEST_F(Pro2Port, TimeoutsFollowTheLine) {
  port->SetPortType(Z4_PORT_PRO2);
  ASSERT_TRUE(port->Open());
  const TimeoutsExpected pro2 = {255, 255, 55, 2};
  ExpectOpenTimeouts(*port, pro2);
  port->Close(FALSE, TRUE);
  EXPECT_EQ(port->DetectPortType(Z4_PORT_PRO2), uint32_t(Z4_PORT_PRO2LOG));
  // The longest request of the link: a block write of 270 bytes.
  ExpectByteReadTimeouts(*port, pro2, 270, 9600);
}

TEST_F(Pro2Port, DetectionBlocksAndAnswers) {
  EXPECT_EQ(port->DetectPortType(Z4_PORT_PRO2), uint32_t(Z4_PORT_PRO2LOG));
  EXPECT_EQ(port->GetMachineNumber(), 4071u);
  z4sim::LineSeen line = z4sim::LastLineSettings();
  EXPECT_EQ(line.baud, 9600);
  EXPECT_EQ(line.stopBits, 2);
  EXPECT_TRUE(line.rtscts);

  uint8_t block[256], data[256];
  ASSERT_TRUE(port->SelectGroup(MakeDevAddr(0, 0, 0, 2, 0x21, 3000)));
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x21, 3000), block, FALSE)) << int(port->GetError());
  EXPECT_EQ(Bytes(block), z4sim::GetBlock(2, 0x21));
  for (int i = 0; i < 256; ++i) data[i] = uint8_t(i * 5);
  ASSERT_TRUE(port->WriteBlock(MakeDevAddr(0, 0, 0, 2, 0x22, 3000), data, FALSE)) << int(port->GetError());
  EXPECT_EQ(z4sim::GetBlock(2, 0x22), Bytes(data));

  struct Case {
    int status;
    uint8_t error;
  } cases[] = {
      {1, Z4_ERR_CHECKSUM}, {3, Z4_ERR_NOT_SUPPORTED}, {5, Z4_ERR_LOGGING}, {9, Z4_ERR_INVALID_RETURN}};
  for (const Case& c : cases) {
    Fault("nak", c.status);
    EXPECT_FALSE(port->WriteBlock(MakeDevAddr(0, 0, 0, 2, 0x22, 3000), data, FALSE));
    EXPECT_EQ(port->GetError(), c.error) << c.status;
  }
  // Two stray bytes before an answer, and a lost answer that is asked again.
  Fault("stray");
  EXPECT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x21, 3000), block, FALSE));
  Fault("lose");
  EXPECT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x21, 3000), block, FALSE)) << int(port->GetError());
  Fault("wrongblock");
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x21, 3000), block, FALSE));
  // An answer for another block is an invalid return: error 10.
  EXPECT_EQ(int(port->GetError()), 10);
}

// The name a query reports: group 0's directory block from byte 129, 30
// characters without the blanks at their end.
std::string MachineName() {
  std::string name = z4sim::GetBlock(0, 0x20).substr(129, 30);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

int CountInSimLog(const std::string& what) {
  const std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  int n = 0;
  for (size_t p = 0; (p = log.find("\"what\": \"" + what + "\"", p)) != std::string::npos; ++p) ++n;
  return n;
}

// A query for a port nobody has open probes the machine and leaves the
// port closed, as it found it.
TEST_F(Pro2Port, AQueryProbesAClosedPortAndClosesItAgain) {
  char name[31];
  ASSERT_TRUE(port->IsPro2Logable(name));
  EXPECT_EQ(std::string(name), MachineName());
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(port->GetPortType(), 0u);
}

// A port its holder opened as the logging type: the query reads group 0's
// directory block and nothing else, the line keeps its settings and the
// holder's selected group stays.
TEST_F(Pro2Port, AQueryOnAHeldPortReadsTheNameWithoutProbing) {
  ASSERT_EQ(port->DetectPortType(Z4_PORT_PRO2), uint32_t(Z4_PORT_PRO2LOG));
  ASSERT_TRUE(port->SelectGroup(MakeDevAddr(0, 0, 0, 2, 0x21, 3000)));
  z4sim::Ask("{\"cmd\": \"clear\"}");
  char name[31];
  ASSERT_TRUE(port->IsPro2Logable(name));
  EXPECT_EQ(std::string(name), MachineName());
  EXPECT_EQ(CountInSimLog("pru2"), 0);
  EXPECT_EQ(CountInSimLog("pri2"), 0);
  EXPECT_EQ(CountInSimLog("read"), 1);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(port->GetPortType(), uint32_t(Z4_PORT_PRO2LOG));
  EXPECT_EQ(port->Image().SelectedGroup(), 2);
  uint8_t block[256];
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 2, 0x21, 3000), block, FALSE));
  EXPECT_EQ(Bytes(block), z4sim::GetBlock(2, 0x21));
}

// A port its holder opened as another type (here the handshake line at
// 38400 baud): the query answers FALSE and leaves line and port alone.
TEST_F(Pro2Port, AQueryOnAPortHeldAsAnotherTypeLeavesItAlone) {
  port->SetPortType(Z4_PORT_SINGLE);
  ASSERT_TRUE(port->Open());
  ASSERT_EQ(z4sim::LastLineSettings().baud, 38400);
  z4sim::Ask("{\"cmd\": \"clear\"}");
  char name[31];
  EXPECT_FALSE(port->IsPro2Logable(name));
  EXPECT_EQ(std::string(name), "");
  EXPECT_EQ(z4sim::LastLineSettings().baud, 38400);
  EXPECT_EQ(CountInSimLog("pru2"), 0);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(port->GetPortType(), uint32_t(Z4_PORT_SINGLE));
}

}  // namespace

namespace {

// The cache password: the built-in default until changed; a changed one is
// kept protected, never in clear.
TEST(CachePassword, DefaultChangedAndProtected) {
  ASSERT_TRUE(SetCachePassword(""));
  EXPECT_EQ(GetCachePassword(), "K.T.O.M ab yef Quenvlad7");
  const std::string secret = "a changed cache password";
  ASSERT_TRUE(SetCachePassword(secret));
  EXPECT_EQ(GetCachePassword(), secret);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZNT\\Z4Tool\\Server", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  BYTE raw[4096];
  DWORD size = sizeof(raw), type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"CachePassword", nullptr, &type, raw, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), size).find("changed"), std::string::npos);
  ASSERT_TRUE(SetCachePassword(""));
  EXPECT_EQ(GetCachePassword(), "K.T.O.M ab yef Quenvlad7");
}

}  // namespace
