// Saving the stores when the disk fills up or the process dies on the way:
// the old or the new content of each store is whole under its name or its
// ".bak", never a cut file, and the next start reads it.
#include <cstdlib>

#include "tests/workspace/files/win/StoresFixture.h"
#include "workspace/model/MachineItems.h"
#include "workspace/model/MachineImage.h"

using namespace itemflags;
using namespace storestest;

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n && n < 1024 ? std::wstring(value) : std::wstring();
}

// The child of StoresSaveKilled: one start in the folder the parent names,
// a change to both pools, and an exit that the parent kills at a step.
TEST(StoresChild, ChangeAndExit) {
  std::wstring folder = Env(L"Z4_STORE_CHILD_FOLDER");
  if (folder.empty()) GTEST_SKIP() << "only run by StoresSaveKilled";
  z4::SetProgramFolderOverride(folder);
  z4::CProfile profile;
  profile.SetPath(folder + L"user.INI");
  CWorkspaceModel model;
  CScriptedPrompt prompt;
  CWorkspaceStores stores(model, prompt, nullptr);
  model.BuildFixedShape();
  stores.LoadAll();
  model.NewFolder(model.FindRoot(kPartPool), L"Added");
  model.NewFolder(model.FindRoot(kDevicePool), L"Added");
  stores.SaveAll(profile, SaveOptions{});
}

class StoresSaveKilled : public Stores {};

TEST_F(StoresSaveKilled, AtEachStepTheLastGoodContentIsRead) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The part pool is saved first: the kill lands while it is written; the
  // device pool is not reached.
  const struct {
    const wchar_t* step;
    bool fileThere;  // under its name when the process died
    bool newContent;
  } cases[] = {
      {L"tmp-half", true, false}, {L"tmp", true, false}, {L"bak", false, false}, {L"move", true, true}};
  size_t oldParts, devices;
  const std::wstring base = m_folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.step, c.step + wcslen(c.step)));
    std::wstring folder = base + c.step + L"\\";
    UseFolder(folder);
    Put(m_paths.partPool, Fixture("parts_nested.bin"));
    Put(m_paths.devicePool, Fixture("nested.bin"));
    {
      Run before;
      oldParts = before.Count(kPartPool);
      devices = before.Count(kDevicePool);
    }
    std::wstring eventName = std::wstring(L"Z4StorePause-") + c.step;
    HANDLE paused = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(paused, nullptr);
    SetEnvironmentVariableW(L"Z4_STORE_CHILD_FOLDER", folder.c_str());
    SetEnvironmentVariableW(L"Z4_TEST_STORE_PAUSE", c.step);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=StoresChild.ChangeAndExit";
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    BOOL started =
        CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"Z4_STORE_CHILD_FOLDER", nullptr);
    SetEnvironmentVariableW(L"Z4_TEST_STORE_PAUSE", nullptr);
    ASSERT_TRUE(started);
    HANDLE both[2] = {paused, pi.hProcess};
    DWORD woke = WaitForMultipleObjects(2, both, FALSE, 120000);
    EXPECT_EQ(woke, WAIT_OBJECT_0) << "the child did not reach the step";
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(paused);
    EXPECT_EQ(Exists(m_paths.partPool), c.fileThere);
    EXPECT_TRUE(Exists(m_paths.partPool + L".tmp") != c.newContent);

    // Two more starts and exits: the content read first survives both.
    for (int start = 0; start < 2; ++start) {
      Run next;
      EXPECT_EQ(next.Count(kPartPool), oldParts + (c.newContent ? 1 : 0)) << start;
      EXPECT_EQ(next.Count(kDevicePool), devices) << start;
      Exit(next);
    }
  }
}

// Z4_SMALL_DISK names a folder on a size-limited file system
// (with_small_disk.sh mounts one); without it the test is skipped.
TEST_F(Stores, DiskFullKeepsTheOldFileAndItsBackup) {
  std::wstring small = Env(L"Z4_SMALL_DISK");
  if (small.empty()) GTEST_SKIP() << "needs the size-limited folder of with_small_disk.sh";
  UseFolder(small + L"\\");
  std::vector<uint8_t> pool = Fixture("nested.bin"), backup = Fixture("flipped.bin");
  Put(m_paths.devicePool, pool);
  Put(m_folder + L"Z4Pool.bak", backup);
  Put(m_paths.partPool, Fixture("parts_nested.bin"));
  size_t devices;
  {
    Run run;
    devices = run.Count(kDevicePool);
    ASSERT_GT(devices, 0u);
    // Copies of the first machine make the pool larger than the space left.
    uint32_t top = run.model.FindRoot(kDevicePool), first = kTreeItemNone;
    for (uint32_t h = run.model.Store().Tree().GetNextItem(kTreeItemNone, top);
         h != kTreeItemNone && first == kTreeItemNone; h = run.model.Store().Tree().GetNextItem(h, top))
      if (run.model.Flags(h) & kDevice) first = h;
    ASSERT_NE(first, kTreeItemNone);
    std::vector<uint8_t> image(machineimage::kSize);
    ASSERT_TRUE(BuildDeviceImage(run.model, first, image.data(), 0, true));
    ULARGE_INTEGER freeBytes;
    ASSERT_TRUE(GetDiskFreeSpaceExW(m_folder.c_str(), &freeBytes, nullptr, nullptr));
    while (WritePool(run.model, 0, PoolKind::kDevices).size() < freeBytes.QuadPart + 4096)
      ASSERT_NE(UpdateDeviceFromImage(run.model, image.data(), top, kDevicePool, 0x38000000, 0x38000000, 0, 0,
                                      kTreeInsertLast),
                kTreeItemNone);
    run.model.NewFolder(run.model.FindRoot(kPartPool), L"Added");
    Exit(run);
    EXPECT_EQ(run.prompt.saves, 1);  // the device pool's write error is shown once
  }
  EXPECT_EQ(Bytes(m_paths.devicePool), pool);
  EXPECT_EQ(Bytes(m_folder + L"Z4Pool.bak"), backup);
  EXPECT_FALSE(Exists(m_paths.devicePool + L".tmp"));
  Run next;
  EXPECT_EQ(next.Count(kDevicePool), devices);
  EXPECT_EQ(next.Count(kPartPool), 6u);  // the part pool fitted and was saved
}

}  // namespace
