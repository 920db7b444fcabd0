// A site's default gas table ("Z4DefGas.BIN" in the program folder), read
// when the window opens, is the table of the port's tasks too: a part of the
// simulator's realistic machine (firmware 150) whose gas has a code but no
// name gets the site's name for that code when the machine is sent (Ctrl+S
// on the machine), as the machine then holds it.
#include "tests/workspace/container/ServerPortsFixture.h"
#include "welddata/record/GasTable.h"

namespace {

class GasTable : public ServerPorts {
 protected:
  void SetUp() override {
    ServerPorts::SetUp();
    if (!com) return;
    DeleteFileW((folder + L"Z4DefGas.BIN").c_str());
  }
  void TearDown() override {
    ServerPorts::TearDown();
    DeleteFileW((folder + L"Z4DefGas.BIN").c_str());
    ResetCurrentGasBlock();
  }
  // The activity protocol and the status texts, for a failure's message.
  std::string Activity() {
    std::string all;
    for (const std::wstring& l : LogLines(L"")) all += std::string(l.begin(), l.end()) + "\n";
    for (const std::wstring& l : g_statusTexts) all += "status: " + std::string(l.begin(), l.end()) + "\n";
    return all;
  }
};

TEST_F(GasTable, ALoadedDefaultGasTableNamesTheGasOfAPartSentToTheMachine) {
  // The site's table names the gas of code 0x04 "SITE GAS".
  DefaultGasBlock site = BuiltinGasBlock();
  ASSERT_EQ(site.codes[1], 0x04);
  std::memcpy(site.names[1], "SITE GAS", 8);
  {
    HANDLE f =
        CreateFileW((folder + L"Z4DefGas.BIN").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, &site, sizeof site, &written, nullptr));
    CloseHandle(f);
  }
  // The machine's gas parts carry their material data (a part without it
  // is refused); the first one of the first group gets code 0x04 and no
  // gas name.
  int slot = 0;
  for (int g = 0; g < 4; ++g) {
    const std::vector<uint8_t> header = SimBlock(g, 0x20);
    for (int n = 1; n < 32; ++n) {
      if (!(header[96 + n] & 0x80)) continue;
      std::vector<uint8_t> part = SimBlock(g, 0x20 + n);
      const int process = part[14];
      if (process > 10 || IsTigProcess(process)) continue;
      part[175] |= 0x40;
      if (g == 0 && !slot) {
        slot = n;
        part[0] = 0x04;
        std::memset(part.data() + 128, ' ', 8);
      }
      PutSimBlock(g, 0x20 + n, part.data());
    }
  }
  ASSERT_NE(slot, 0) << "no gas part in the simulator's first group";

  MakeStatusTarget();
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone) << Activity();
  const DefaultGasBlock loaded = CurrentGasBlock();
  ASSERT_EQ(std::memcmp(&loaded, &site, sizeof site), 0) << "the window read the site's table";
  PartRecord onPort{};
  ASSERT_NE(container->Model().FindPart(machine, 0, 0, unsigned(slot), &onPort), kTreeItemNone);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(onPort.record.bytes + 128), 8), "        ");

  ASSERT_TRUE(container->SelectItem(machine));
  ASSERT_TRUE(Enabled(ID_SEND));
  const size_t sent = LogLines(L"0040 - Transmitted Z4 <").size();
  Command(ID_SEND);
  ASSERT_TRUE(PumpUntil([&] { return LogLines(L"0040 - Transmitted Z4 <").size() == sent + 1; }, 180000))
      << Activity();
  const std::vector<uint8_t> after = SimBlock(0, 0x20 + slot);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + 128), 8), "SITE GAS");
  EXPECT_EQ(after[0], 0x04);
}

}  // namespace
