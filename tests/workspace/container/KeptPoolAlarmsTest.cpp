// Alarms read from a port's machine whose copy lies in a Z4 pool that could
// not be read at start (kept as it is, not saved): before the machine is
// told to delete them the user is asked, since the pool keeps them only
// until the program ends; No leaves them on the machine, and the copy they
// are appended to tells that the change is not saved, as every other edit
// of that pool does.
#include <fstream>

#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

class KeptPoolAlarms : public ServerPorts {
 protected:
  void SetUp() override {
    ServerPorts::SetUp();
    if (!com) return;
    for (const wchar_t* f : {L"Z4Pool.Bin", L"Z4Pool.bak"}) DeleteFileW((folder + f).c_str());
    // A pool file the program cannot read.
    std::ofstream((folder + L"Z4Pool.Bin").c_str(), std::ios::binary) << "no pool in here, but bytes to keep";
  }
  void TearDown() override {
    ServerPorts::TearDown();
    for (const wchar_t* f : {L"Z4Pool.Bin", L"Z4Pool.bak"}) DeleteFileW((folder + f).c_str());
  }
  size_t KeptNotes() const {
    const std::wstring kept =
        L"The file of this pool could not be read when Z4Tool started, so it is not written over: this "
        L"change is "
        L"not saved.";
    return size_t(std::count(g_statusTexts.begin(), g_statusTexts.end(), kept));
  }
  static size_t Alarms(CWorkspaceModel& m, uint32_t list) {
    uint32_t size = 0;
    const uint8_t* block = m.Store().Payload(list, &size);
    return block ? ListCount(block, size) : 0;
  }
};

TEST_F(KeptPoolAlarms, AlarmsDeletedOnTheMachineForAPoolThatIsNotSavedAreAskedForFirst) {
  PutSimAlarms(500000);
  HWND status = MakeStatusTarget();
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  // The machine dragged into the Z4 pool: a copy the pool keeps unsaved.
  const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
  const size_t before = m.Children(poolTop).size();
  Drag(machine, poolTop);
  PumpUntil([] { return false; }, 300);
  ASSERT_EQ(m.Children(poolTop).size(), before + 1);
  const uint32_t pool = m.FindCompanion(machine);
  ASSERT_NE(pool, kTreeItemNone);
  const uint32_t poolList = m.FindAlarmList(pool), list = m.FindAlarmList(machine);
  ASSERT_NE(poolList, kTreeItemNone);
  ASSERT_NE(list, kTreeItemNone);
  const size_t poolAlarms = Alarms(m, poolList);

  // "Delete alarms" on, the alarms read: the user is asked, and No leaves
  // them on the machine; the pool's copy gets them, and the note.
  Command(CWorkspaceContainer::kDeleteAlarmsCommand);
  ASSERT_TRUE(container->DeleteAlarmsOption());
  ASSERT_TRUE(container->SelectItem(list));
  const size_t asked = questions.seen.size(), notes = KeptNotes();
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
  ASSERT_EQ(questions.seen.size(), asked + 1);
  EXPECT_NE(
      questions.seen.back().find(L"The file of the Z4 Pool could not be read when Z4Tool started, so it is "
                                 L"not written over: the alarm messages this Z4 deletes are kept only until "
                                 L"Z4Tool ends.\nDo you really want to delete the alarm messages?"),
      std::wstring::npos)
      << std::string(questions.seen.back().begin(), questions.seen.back().end());
  EXPECT_EQ(SimBlock(0, 24)[193], 0) << "the machine keeps its alarms";
  EXPECT_EQ(Alarms(m, list), 3u);
  EXPECT_EQ(Alarms(m, poolList), poolAlarms + 3);
  PumpUntil([&] { return KeptNotes() > notes; }, 2000);
  EXPECT_EQ(KeptNotes(), notes + 1) << "the pool's copy tells that its alarms are not saved";
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

}  // namespace
