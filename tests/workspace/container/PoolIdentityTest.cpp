// A machine of model 55 with its network settings, copied from its port
// into the Z4 pool by Copy and Paste and by a drag, is the same machine
// there at once and after the window was closed (the pool saved) and opened
// again (the pool read): its settings sheet shows what the port's machine's
// sheet shows (type and version "Z4x 6.50", device texts, network settings,
// extended settings) and its record holds the same settings block.
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

class PoolIdentity : public ServerPorts {
 protected:
  void SetUp() override {
    ServerPorts::SetUp();
    if (!com) return;
    for (const wchar_t* f : {L"Z4Pool.Bin", L"Z4Pool.bak"}) DeleteFileW((folder + f).c_str());
    const std::string reply =
        z4sim::Ask("{\"cmd\": \"machine\", \"banks\": 1, \"firmware\": 150, \"model\": 55, \"seed\": 5}");
    ASSERT_NE(reply.find("true"), std::string::npos) << reply;
  }
  void TearDown() override {
    ServerPorts::TearDown();
    for (const wchar_t* f : {L"Z4Pool.Bin", L"Z4Pool.bak"}) DeleteFileW((folder + f).c_str());
  }
  // The texts of the shown settings sheet, cell by cell.
  std::vector<std::wstring> SheetTexts(uint32_t machine) {
    std::vector<std::wstring> texts;
    EXPECT_TRUE(container->SelectItem(machine));
    CSchweissView* view = container->RecordView();
    EXPECT_NE(view, nullptr);
    if (!view) return texts;
    for (size_t i = 0; i < view->Sheet().Cells().size(); ++i)
      texts.push_back(view->Sheet().GetCellText(int(i)));
    // Left without an edit: nothing is stored.
    EXPECT_TRUE(container->SelectItem(container->Model().FindAlarmList(machine)));
    return texts;
  }
  static bool Holds(const std::vector<std::wstring>& texts, const std::wstring& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The pool machine of that name.
  uint32_t PoolMachine(const std::wstring& name) {
    CWorkspaceModel& m = container->Model();
    for (uint32_t c : m.Children(m.FindRoot(itemflags::kDevicePool)))
      if ((m.Flags(c) & itemflags::kDevice) && m.Label(c) == name) return c;
    return kTreeItemNone;
  }
  // The copy made by how, checked at once and after the window was opened again.
  void ExpectTheSameMachine(const std::function<void(uint32_t machine, uint32_t poolTop)>& copy) {
    const uint32_t machine = OpenWithMachine();
    ASSERT_NE(machine, kTreeItemNone);
    CWorkspaceModel& m = container->Model();
    DeviceRecord onPort{};
    ASSERT_TRUE(m.GetDeviceRecord(machine, onPort, nullptr, nullptr, true));
    ASSERT_EQ(uint32_t(onPort.settings.model), 55u);
    ASSERT_EQ(int(onPort.settings.dataVersion), 650);
    ASSERT_NE(int(onPort.settings.udpPort), 0);
    const std::wstring name = m.Label(machine);
    const std::vector<std::wstring> shown = SheetTexts(machine);
    ASSERT_TRUE(Holds(shown, L"Z4x 6.50")) << "the port's machine's type and version: " << [&] {
      std::string all;
      for (const std::wstring& t : shown)
        if (!t.empty()) all += "[" + std::string(t.begin(), t.end()) + "]";
      return all;
    }();

    const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
    copy(machine, poolTop);
    if (HasFatalFailure()) return;
    struct When {
      const char* what;
      bool reopen;
    } const whens[] = {{"copied", false}, {"after the window was opened again", true}};
    for (const When& when : whens) {
      if (when.reopen) {
        container->DestroyWindow();  // the pool is saved
        container = nullptr;
        OpenContainer();
        ASSERT_NE(WaitForMachine(), kTreeItemNone) << when.what;
      }
      const uint32_t pool = PoolMachine(name);
      ASSERT_NE(pool, kTreeItemNone) << when.what;
      DeviceRecord inPool{};
      ASSERT_TRUE(container->Model().GetDeviceRecord(pool, inPool, nullptr, nullptr, true)) << when.what;
      EXPECT_EQ(uint32_t(inPool.settings.model), 55u) << when.what;
      EXPECT_EQ(int(inPool.settings.dataVersion), 650) << when.what;
      EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&inPool.settings), sizeof inPool.settings),
                Bytes(reinterpret_cast<const uint8_t*>(&onPort.settings), sizeof onPort.settings))
          << when.what << ": the settings block, network and extended settings too";
      EXPECT_EQ(SheetTexts(pool), shown) << when.what << ": the settings sheet";
    }
  }
};

TEST_F(PoolIdentity, AMachineCopiedAndPastedIntoThePoolStaysTheSameMachine) {
  ExpectTheSameMachine([&](uint32_t machine, uint32_t poolTop) {
    ASSERT_TRUE(container->SelectItem(machine));
    ASSERT_TRUE(Enabled(ID_EDIT_COPY));
    Command(ID_EDIT_COPY);
    ASSERT_TRUE(container->SelectItem(poolTop));
    ASSERT_TRUE(Enabled(ID_EDIT_PASTE));
    const size_t before = container->Model().Children(poolTop).size();
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(container->Model().Children(poolTop).size(), before + 1);
  });
}

TEST_F(PoolIdentity, AMachineDraggedIntoThePoolStaysTheSameMachine) {
  ExpectTheSameMachine([&](uint32_t machine, uint32_t poolTop) {
    const size_t before = container->Model().Children(poolTop).size();
    Drag(machine, poolTop);
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(container->Model().Children(poolTop).size(), before + 1);
  });
}

}  // namespace
