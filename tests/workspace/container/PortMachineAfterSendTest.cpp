// A machine of the simulated machine's port after an edit went to it, a
// part's and the machine's settings: once the send is done, the machine may
// be sent, copied and dragged as before, and a drag into the Z4 pool copies it.
#include "resources/ids/treemenus.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

class PortMachineAfterSend : public ServerPorts {
 protected:
  // The machine as a user finds it: Send and Copy offered, copyable.
  void ExpectMachineAtRest(uint32_t machine, const char* after) {
    EXPECT_TRUE(container->Model().Flags(machine) & itemflags::kMayCopy) << after;
    ASSERT_TRUE(container->SelectItem(machine));
    EXPECT_TRUE(Enabled(ID_SEND)) << after;
    EXPECT_TRUE(Enabled(ID_EDIT_COPY)) << after;
    // (Leaving the machine's sheet unchanged stores nothing.)
    ASSERT_TRUE(container->SelectItem(container->Model().FindAlarmList(machine)));
  }
};

TEST_F(PortMachineAfterSend, AMachineIsCopiedAndDraggedAfterAnEditWasSentToIt) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  ExpectMachineAtRest(machine, "received");
  unsigned key = 0;
  const uint32_t part = FirstPart(m, machine, &key);
  ASSERT_NE(part, kTreeItemNone);
  const std::wstring directory = L"0048 - Transmitted directory to Z4 <";

  struct Edit {
    const char* what;
    std::function<void()> make;  // edits the shown sheet
    uint32_t shown;
  };
  const Edit edits[] = {
      {"a part",
       [&] {
         PartRecord record{};
         ASSERT_TRUE(m.GetPartRecord(part, record, nullptr, nullptr, true));
         Rename(record, "SENT PART");
         container->RecordView()->SetData(record.record.bytes);
       },
       part},
      {"the settings",
       [&] {
         DeviceRecord record{};
         ASSERT_TRUE(m.GetDeviceRecord(machine, record, nullptr, nullptr, true));
         std::memset(record.settings.department, ' ', sizeof record.settings.department);
         std::memcpy(record.settings.department, "WELDING SHOP 2", 14);
         container->RecordView()->SetDeviceData(reinterpret_cast<const uint8_t*>(&record.settings));
       },
       machine},
  };
  for (const Edit& e : edits) {
    const size_t sent = LogLines(directory).size();
    ASSERT_TRUE(container->SelectItem(e.shown)) << e.what;
    ASSERT_NE(container->RecordView(), nullptr) << e.what;
    e.make();
    if (HasFatalFailure()) return;
    // Leaving the sheet stores the edit, and storing sends it.
    ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
    EXPECT_FALSE(Idle(machine)) << e.what << ": the machine is busy while its directory goes";
    ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000)) << e.what;
    EXPECT_EQ(LogLines(directory).size(), sent + 1) << e.what;
    ExpectMachineAtRest(machine, e.what);
  }
  DeviceRecord onPort{};
  ASSERT_TRUE(m.GetDeviceRecord(machine, onPort, nullptr, nullptr, true));

  // Dragged into the Z4 pool: a copy of the machine as it is now, and no
  // refusal in the status bar.
  HWND status = MakeStatusTarget();
  const uint32_t pool = m.FindRoot(itemflags::kDevicePool);
  ASSERT_NE(pool, kTreeItemNone);
  const size_t before = m.Children(pool).size();
  Drag(machine, pool);
  PumpUntil([] { return false; }, 300);
  const std::vector<uint32_t> children = m.Children(pool);
  ASSERT_EQ(children.size(), before + 1) << "the copy in the Z4 pool";
  for (const std::wstring& text : g_statusTexts)
    EXPECT_EQ(text.find(L"completely loaded"), std::wstring::npos) << std::string(text.begin(), text.end());
  bool found = false;
  for (uint32_t c : children) {
    DeviceRecord r{};
    if (m.GetDeviceRecord(c, r, nullptr, nullptr, true) &&
        !std::memcmp(r.settings.department, onPort.settings.department, sizeof r.settings.department) &&
        !std::memcmp(r.settings.name, onPort.settings.name, sizeof r.settings.name))
      found = true;
  }
  EXPECT_TRUE(found) << "the pool's copy holds the settings sent";
  DestroyWindow(status);
}

}  // namespace
