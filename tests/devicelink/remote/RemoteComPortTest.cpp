// The remote COM port through a pipe client, a stand-in switch and the real
// server object to the simulated machine: block transfers, the group
// selection, the holder rule between two clients and the machine unlock.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/remote/RemoteComPort.h"
#include "tests/devicelink/remote/Bridge.h"
#include "tests/devicelink/serial/SimControl.h"

namespace {

// Gives two lowercase digits per byte, so a block of 256 bytes becomes 512 characters; b holds the
// two digits and the closing zero.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof(b), "%02x", p[i]);
    s += b;
  }
  return s;
}

// Writes straight into group 0 of the simulator, past the port under test. data must point to 256
// bytes.
void PutBlock(int block, const uint8_t* data) {
  z4sim::Ask("{\"cmd\": \"put\", \"group\": 0, \"block\": " + std::to_string(block) +
             ", \"data\": \"" + Hex(data, 256) + "\"}");
}

std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Scripted answers of the unlock dialogs.
struct Script {
  std::vector<std::wstring> entries;  // "" = Cancel
  int yesNo = IDNO;
  std::vector<std::wstring> prompts, told, asked;
};
// The dialog callbacks are plain functions without a context argument, so they reach the running
// test's script through this pointer. SetUp sets it and TearDown clears it.
Script* g_script = nullptr;

INT_PTR AskPassword(const wchar_t* prompt, wchar_t* entry, int size) {
  g_script->prompts.push_back(prompt);
  if (g_script->entries.empty()) return IDCANCEL;
  std::wstring e = g_script->entries.front();
  g_script->entries.erase(g_script->entries.begin());
  if (e.empty()) return IDCANCEL;
  wcsncpy(entry, e.c_str(), size - 1);
  return IDOK;
}
int AskYesNo(const wchar_t* text) {
  g_script->asked.push_back(text);
  return g_script->yesNo;
}
void Tell(const wchar_t* text) { g_script->told.push_back(text); }

class RemotePort : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    bridge = std::make_unique<Bridge>();
    SetServerPipeName(bridge->PipeName().c_str());
    new CZ4ToolClient;
    MachineUnlockUi ui = {AskPassword, AskYesNo, Tell};
    SetMachineUnlockUi(&ui);
    g_script = &script;
    identBefore = SimBlock(0, 24);
    cfgBefore = SimBlock(0, 1);
  }
  void TearDown() override {
    // com is 0 when SetUp skipped the test; nothing was made then, and the saved blocks are empty,
    // so writing them back would read past their end.
    if (!com) return;
    port.reset();
    CZ4ToolClient::DestroyGlobal();
    bridge.reset();
    SetServerPipeName(nullptr);
    SetMachineUnlockUi(nullptr);
    g_script = nullptr;
    PutBlock(24, identBefore.data());
    PutBlock(1, cfgBefore.data());
  }
  void Open() {
    port = std::make_unique<CRemoteComPort>(0, 0, com);
    ASSERT_EQ(port->InitCom(7), 7u) << port->LastError();
    ASSERT_TRUE(port->IsRegistered());
  }
  // Prepares the lock behind the port's back, so the tests call InitCom again afterwards. The
  // password may have at most 64 bytes; its field, bytes 150 to 213, is zeroed first so that
  // nothing of a longer old password remains.
  void Lock(uint8_t lockByte, const char* password) {
    std::vector<uint8_t> ident = SimBlock(0, 24);
    ident[150] |= 0x04;
    PutBlock(24, ident.data());
    std::vector<uint8_t> cfg = SimBlock(0, 1);
    cfg[252] = lockByte;
    std::memset(&cfg[150], 0, 64);
    std::memcpy(&cfg[150], password, std::strlen(password));
    uint32_t id = 4711;
    // Copied in the byte order of the PC: 4711 is 0x1267, on a little-endian one 67 12 00 00.
    std::memcpy(&cfg[244], &id, 4);
    PutBlock(1, cfg.data());
  }
  unsigned com = 0;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<CRemoteComPort> port;
  Script script;
  std::vector<uint8_t> identBefore, cfgBefore;
};

TEST_F(RemotePort, ReadsAndWritesBlocksThroughTheServer) {
  Open();
  EXPECT_TRUE(port->SecondForms());
  uint8_t block[256];
  ASSERT_TRUE(port->ReadBlock(MakeDevAddr(0, 0, 0, 1, 0x25, 2000), block)) << port->LastError();
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(1, 0x25));
  // Each byte gets its own value, 255 down to 0, so shifted or swapped bytes show up in the
  // comparison.
  for (int i = 0; i < 256; ++i) block[i] = uint8_t(255 - i);
  // Bit 0x80 of the block number marks a write: 0x25 is sent as 0xA5, yet the simulator is asked
  // for block 0x25.
  ASSERT_TRUE(port->WriteBlock(MakeDevAddr(0, 0, 0, 1, 0x80 | 0x25, 2000), block));
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(1, 0x25));

  // A time limit of 0 fails at once and sends nothing.
  int before = bridge->PortCommands();
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 0, 0, 1, 0x25, 0), block));
  EXPECT_EQ(port->LastError(), uint32_t(Z4_ERR_NOT_INITIALIZED));
  EXPECT_EQ(bridge->PortCommands(), before);

  // The identification block is cached for 5 s.
  ASSERT_TRUE(port->GetDeviceState(0, 0, block));
  before = bridge->PortCommands();
  ASSERT_TRUE(port->GetDeviceState(0, 0, block));
  EXPECT_EQ(bridge->PortCommands(), before);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(0, 24));

  port->CloseCom();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(port->ReadBlock(MakeDevAddr(0, 0, 0, 1, 0x25, 2000), block));
}

TEST_F(RemotePort, SecondClientReadsButCannotHoldOrWrite) {
  Open();
  CZ4ToolClient other;  // another client of the same server
  uint16_t p = 0;
  char holder[128] = {};
  // The port from Open holds the machine, so this fails and names the holder.
  EXPECT_FALSE(other.ConnectClient(0, &p, holder));
  EXPECT_NE(std::strchr(holder, '\\'), nullptr) << holder;  // computer\user of the holder

  RMTE_Z4BLOCK read = {};
  read.code = RMTE_CMD_READZ4BLOCK1;
  read.handle = com;
  read.addr = MakeDevAddr(0, 0, 0, 2, 0x22, 2000);
  // A pointer only says that an answer came; whether the machine command worked stands in result,
  // as the refused write below shows.
  ASSERT_NE(other.RequestPort(0, 0, &read, sizeof(read), sizeof(read), 5000), nullptr);
  EXPECT_EQ(read.result, 1);
  EXPECT_EQ(std::vector<uint8_t>(read.block, read.block + 256), SimBlock(2, 0x22));

  // Starts from the answered read, so handle and address carry over; block 0x22 becomes 0xA2 for
  // the write.
  RMTE_Z4BLOCK write = read;
  write.code = RMTE_CMD_WRITEZ4BLOCK1;
  write.addr.block |= 0x80;
  std::memset(write.block, 0xAB, 256);
  ASSERT_NE(other.RequestPort(0, 0, &write, sizeof(write), sizeof(write), 5000), nullptr);
  EXPECT_EQ(write.result, 0);
  EXPECT_EQ(write.error, uint32_t(Z4_ERR_DISCONNECTED));
  EXPECT_NE(SimBlock(2, 0x22)[0], 0xAB);

  // When the holder lets go, the other client may hold.
  port->CloseCom();
  Sleep(300);
  EXPECT_TRUE(other.ConnectClient(0, &p, holder));
  other.DisconnectClient(0, 0);
}

TEST_F(RemotePort, UnlockOfAMachineWithoutLockOrWithoutPassword) {
  Open();
  EXPECT_TRUE(port->UnlockMachine());  // not locked
  EXPECT_TRUE(script.prompts.empty());

  Lock(0x10, "");  // locked, but no password needed
  port->InitCom(7);
  EXPECT_TRUE(port->UnlockMachine());
  EXPECT_TRUE(script.prompts.empty());
  std::vector<uint8_t> cfg = SimBlock(0, 1);
  // Of the two bits in mask 0x30, unlocking clears 0x10 and sets 0x20.
  EXPECT_EQ(cfg[252] & 0x30, 0x20);
}

TEST_F(RemotePort, UnlockComparesThePasswordIgnoringCase) {
  // Bit 0x04 goes with a password prompt, 0x01 adds the ID and 0x02 the machine's name, so 0x07
  // shows both.
  struct Case {
    uint8_t lock;
    const wchar_t* prompt;
  } cases[] = {
      {0x04, L"Enter your password to unlock this machine."},
      {0x05, L"ID 4711, enter your password to unlock this machine."},
      {0x06, L"SIMULATED, enter your password to unlock this machine."},
      {0x07, L"SIMULATED (ID 4711), enter your password to unlock this machine."},
  };
  Open();
  for (const Case& c : cases) {
    Lock(c.lock | 0x10, "Secret7");
    // Clears the prompts of the round before, so the count of 1 below is for this round. g_script
    // still points to the same object.
    script = Script();
    script.entries = {L"sECRET7"};
    port->InitCom(7);
    EXPECT_TRUE(port->UnlockMachine()) << int(c.lock);
    ASSERT_EQ(script.prompts.size(), 1u);
    EXPECT_EQ(script.prompts[0], c.prompt);
    std::vector<uint8_t> cfg = SimBlock(0, 1);
    EXPECT_EQ(cfg[252] & 0x30, 0x20) << int(c.lock);
    EXPECT_EQ(std::vector<uint8_t>(cfg.begin() + 150, cfg.begin() + 214), std::vector<uint8_t>(64, 0));
  }
}

TEST_F(RemotePort, ThreeWrongPasswordsLeaveTheMachineLocked) {
  Open();
  Lock(0x04, "Secret7");
  port->InitCom(7);
  // "Secret" lacks the final 7 and would pass a comparison that stops at the end of the entry. The
  // correct fourth entry must not be reached, since the third failure ends the attempt.
  script.entries = {L"one", L"two", L"Secret", L"Secret7"};
  EXPECT_FALSE(port->UnlockMachine());
  EXPECT_EQ(script.prompts.size(), 3u);
  ASSERT_EQ(script.told.size(), 3u);
  EXPECT_EQ(script.told[0], L"The password is not correct.");
  std::vector<uint8_t> cfg = SimBlock(0, 1);
  // Lock wrote 0x04, where these two bits are 0, so 0x10 was set after that.
  EXPECT_EQ(cfg[252] & 0x30, 0x10);
}

TEST_F(RemotePort, DeclinedPromptsStayDeclinedUntilTheNextInit) {
  Open();
  Lock(0x04, "Secret7");
  port->InitCom(7);
  script.entries = {L""};
  script.yesNo = IDYES;
  EXPECT_FALSE(port->UnlockMachine());
  ASSERT_EQ(script.asked.size(), 1u);
  EXPECT_EQ(script.asked[0], L"Don't ask me again?");
  EXPECT_TRUE(port->NoPrompt());
  EXPECT_FALSE(port->UnlockMachine());
  EXPECT_EQ(script.prompts.size(), 1u);  // not asked again
  // The refused unlock wrote the block back without its password bytes, as
  // every unlock does; the machine keeps or drops it as it does. Lock anew.
  Lock(0x04, "Secret7");
  port->InitCom(7);
  script.entries = {L"secret7"};
  EXPECT_TRUE(port->UnlockMachine());
  // The script was not reset: one prompt is from the cancelled dialog and one came after InitCom
  // lifted the refusal.
  EXPECT_EQ(script.prompts.size(), 2u);
}

}  // namespace
