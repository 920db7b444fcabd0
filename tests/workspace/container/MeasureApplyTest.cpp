// Apply over the measurement window of the simulated machine's measure list,
// whose machine has its copy in the Z4 pool: the seam chosen in the window's
// record list moves to the pool machine's list, behind the seams it holds,
// and leaves the port's list; Apply is offered only for a port's list with
// a seam to move.
#include "resources/ids/frame.h"
#include "tests/workspace/container/ServerPortsFixture.h"
#include "tests/workspace/views/win/MeasureFixtures.h"

namespace {

class MeasureApply : public ServerPorts {
 protected:
  // The records of a stored measure list, walked by their sample counts.
  std::vector<std::vector<uint8_t>> Records(uint32_t list) {
    uint32_t size = 0;
    const uint8_t* p = container->Model().Store().Payload(list, &size);
    std::vector<std::vector<uint8_t>> out;
    if (!p || size < 34) return out;
    uint32_t count = 0;
    std::memcpy(&count, p + 30, 4);
    size_t at = 34;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t samples = 0;
      if (at + 270 > size) break;
      std::memcpy(&samples, p + at + 266, 4);
      const size_t length = 270 + 8 * size_t(samples ? samples : 1);
      if (at + length > size) break;
      out.emplace_back(p + at, p + at + length);
      at += length;
    }
    EXPECT_EQ(out.size(), count) << "every counted record is there";
    EXPECT_EQ(at, size) << "nothing behind the records";
    return out;
  }
  // The user chooses a seam in the window's record list.
  void Choose(int seam) {
    CMeasureWnd* window = container->MeasureWindow();
    ASSERT_NE(window, nullptr);
    CMyComboBox& records = window->RecordList();
    records.SetCurSel(seam);
    window->SendMessage(WM_COMMAND, MAKEWPARAM(CMeasureWnd::kRecordListId, CBN_SELCHANGE),
                        (LPARAM)records.m_hWnd);
  }
};

TEST_F(MeasureApply, TheChosenSeamMovesToThePoolMachinesList) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t pool = CopyIntoDevicePool(machine);
  ASSERT_NE(pool, kTreeItemNone);
  // (The comparison with the copy may send the machine its marks.)
  PumpUntil([] { return false; }, 300);
  ASSERT_TRUE(PumpUntil([&] { return Idle(machine); }, 60000));
  const uint32_t portList = m.FindMeasureList(machine), poolList = m.FindMeasureList(pool);
  ASSERT_NE(portList, kTreeItemNone);
  ASSERT_NE(poolList, kTreeItemNone);
  const std::vector<std::vector<uint8_t>> seams = {SeamRecord(3, 1, 40), SeamRecord(5, 2, 10),
                                                   SeamRecord(7, 0, 0)};
  const std::vector<uint8_t> earlier = SeamRecord(9, 1, 5);
  const std::vector<uint8_t> measured = MeasureListOf(seams), kept = MeasureListOf({earlier});
  ASSERT_TRUE(m.AppendMeasures(portList, measured.data(), measured.size()));
  ASSERT_TRUE(m.AppendMeasures(poolList, kept.data(), kept.size()));
  const uint32_t poolFlags = m.Flags(poolList), portFlags = m.Flags(portList);

  // Over the pool's own list there is nothing to apply.
  ASSERT_TRUE(container->SelectItem(poolList));
  PumpUntil([] { return false; }, 200);
  ASSERT_NE(container->MeasureWindow(), nullptr);
  EXPECT_FALSE(Enabled(ID_APPLY)) << "the pool's list";

  // The second seam of the port's list chosen and applied.
  ASSERT_TRUE(container->SelectItem(portList));
  PumpUntil([] { return false; }, 200);
  ASSERT_NE(container->MeasureWindow(), nullptr);
  ASSERT_EQ(container->MeasureWindow()->RecordList().GetCount(), 3);
  Choose(1);
  ASSERT_TRUE(Enabled(ID_APPLY));
  Command(ID_APPLY);
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(Records(portList), (std::vector<std::vector<uint8_t>>{seams[0], seams[2]}));
  EXPECT_EQ(Records(poolList), (std::vector<std::vector<uint8_t>>{earlier, seams[1]}));
  EXPECT_EQ(m.Flags(poolList), poolFlags);
  EXPECT_EQ(m.Flags(portList), portFlags);
  // The window shows the port's list as it is now.
  ASSERT_NE(container->MeasureWindow(), nullptr);
  EXPECT_EQ(container->MeasureWindow()->RecordList().GetCount(), 2);
  uint32_t size = 0;
  const uint8_t* stored = m.Store().Payload(portList, &size);
  EXPECT_EQ(container->MeasureWindow()->ListCopy(), std::vector<uint8_t>(stored, stored + size));

  // The other two, the last one first: the pool's list holds every seam in
  // the order they came, the port's none, and Apply has nothing to move.
  for (int seam : {1, 0}) {
    Choose(seam);
    ASSERT_TRUE(Enabled(ID_APPLY)) << seam;
    Command(ID_APPLY);
    PumpUntil([] { return false; }, 200);
  }
  EXPECT_TRUE(Records(portList).empty());
  EXPECT_EQ(Records(poolList), (std::vector<std::vector<uint8_t>>{earlier, seams[1], seams[2], seams[0]}));
  EXPECT_FALSE(Enabled(ID_APPLY)) << "an empty list";
}

}  // namespace
