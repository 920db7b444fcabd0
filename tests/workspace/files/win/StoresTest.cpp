// The stores on disk in a program folder of their own: loaded at start,
// saved at exit through ".tmp" and ".bak", on a table of failures. After
// each case the store's last good content is under its name or its ".bak",
// and the next start reads it.
#include <cstring>
#include <thread>

#include "tests/workspace/files/win/StoresFixture.h"

using namespace itemflags;
using namespace storestest;

namespace {

TEST_F(Stores, SavedAndReadAgain) {
  Put(m_paths.devicePool, Fixture("nested.bin"));
  Put(m_paths.partPool, Fixture("parts_nested.bin"));
  Put(m_paths.gasTable, Fixture("gastab.bin"));
  size_t devices, parts, gases;
  {
    Run first;
    devices = first.Count(kDevicePool);
    parts = first.Count(kPartPool);
    gases = first.Count(kGasList);
    EXPECT_EQ(gases, 11u);
    Exit(first);
  }
  // The old files went to ".bak"; the new ones read back the same.
  EXPECT_EQ(Bytes(m_folder + L"Z4Pool.bak"), Fixture("nested.bin"));
  std::vector<uint8_t> saved = Bytes(m_paths.devicePool);
  EXPECT_FALSE(Exists(m_paths.devicePool + L".tmp"));
  Run second;
  EXPECT_EQ(second.Count(kDevicePool), devices);
  EXPECT_EQ(second.Count(kPartPool), parts);
  EXPECT_EQ(second.Count(kGasList), gases);
  EXPECT_EQ(second.prompt.loads, 2);  // the missing presets ask, and the real dialog stays silent there
  // Presets are never written; a second exit writes the same bytes.
  Exit(second);
  EXPECT_EQ(StoreFileSize(m_paths.devicePreset), 0u);
  EXPECT_EQ(Bytes(m_paths.devicePool), saved);
  EXPECT_EQ(Bytes(m_folder + L"Z4Pool.bak"), saved);
}

TEST_F(Stores, AStoreThatDidNotLoadIsNotSavedOver) {
  std::vector<uint8_t> damaged = Fixture("flipped.bin"), good = Fixture("nested.bin");
  Put(m_paths.devicePool, damaged);
  Put(m_folder + L"Z4Pool.bak", good);
  Put(m_paths.gasTable, std::vector<uint8_t>(10, 'x'));
  for (int exit = 0; exit < 2; ++exit) {
    Run run;  // the user closes the dialog
    EXPECT_EQ(run.Count(kDevicePool), 0u);
    EXPECT_TRUE(run.stores.Kept(Store::kDevicePool));
    EXPECT_TRUE(run.stores.Kept(Store::kGasTable));
    EXPECT_FALSE(run.stores.Kept(Store::kPartPool));  // missing without backup: nothing to lose
    Exit(run);
    EXPECT_EQ(Bytes(m_paths.devicePool), damaged);
    EXPECT_EQ(Bytes(m_folder + L"Z4Pool.bak"), good);
    EXPECT_EQ(Bytes(m_paths.gasTable).size(), 10u);
  }
  // Asked again, the user takes the backup; its content is saved under the name.
  size_t items;
  {
    Run fromBackup(kFileErrorBackup);
    items = fromBackup.Count(kDevicePool);
    EXPECT_GT(items, 0u);
    Exit(fromBackup);
  }
  Run next;
  EXPECT_EQ(next.Count(kDevicePool), items);
}

// A first start, with no store ever saved, logs no load error; a pool file
// that does not read does.
TEST_F(Stores, AStoreNeverSavedStartsWithoutALoadError) {
  const std::wstring logPath = m_folder + L"activity.log";
  auto logText = [&] {
    std::string narrow;
    for (uint8_t ch : Bytes(logPath))
      if (ch) narrow += char(ch);
    return narrow;
  };
  {
    CLogFile log;
    ASSERT_TRUE(log.Open(logPath.c_str()));
    Run first(kFileErrorIgnore, &log);
    EXPECT_EQ(first.Count(kDevicePool), 0u);
    EXPECT_FALSE(first.stores.Kept(Store::kDevicePool));
  }
  std::string text = logText();
  for (const char* error : {"0008", "0014", "0018", "Error loading"})
    EXPECT_EQ(text.find(error), std::string::npos) << error << "\n" << text;

  Put(m_paths.devicePool, std::vector<uint8_t>(10, 'x'));
  {
    CLogFile log;
    ASSERT_TRUE(log.Open(logPath.c_str()));
    Run damaged(kFileErrorIgnore, &log);
  }
  text = logText();
  EXPECT_NE(text.find("0008 - Error loading Z4 pool data"), std::string::npos) << text;
  EXPECT_EQ(text.find("0014"), std::string::npos) << text;
}

TEST_F(Stores, FailuresOnTheWayKeepTheLastGoodContent) {
  std::vector<uint8_t> good = Fixture("parts_nested.bin");
  struct Case {
    const char* what;
    std::function<void(const std::wstring&)> arrange;
  } cases[] = {
      {"read-only pool file", [](const std::wstring& p) { SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY); }},
      {"read-only backup", [](const std::wstring& p) {
         FileErrorInfo e;
         WriteStoreFile(BackupNameOf(p), {1, 2, 3}, false, e);
         SetFileAttributesW(BackupNameOf(p).c_str(), FILE_ATTRIBUTE_READONLY);
       }},
      {"stale read-only .tmp", [](const std::wstring& p) {
         FileErrorInfo e;
         WriteStoreFile(p + L".tmp", {9, 9}, false, e);
         SetFileAttributesW((p + L".tmp").c_str(), FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const wchar_t* leftover : {L"PartPool.bak", L"PartPool.Bin.tmp", L"PartPool.Bin"}) {
      SetFileAttributesW((m_folder + leftover).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((m_folder + leftover).c_str());
    }
    Put(m_paths.partPool, good);
    c.arrange(m_paths.partPool);
    {
      Run run;
      EXPECT_EQ(run.Count(kPartPool), 5u);
      Exit(run);
      EXPECT_EQ(run.prompt.saves, 0);
    }
    EXPECT_EQ(Bytes(m_paths.partPool), good);
    EXPECT_EQ(Bytes(m_folder + L"PartPool.bak"), good);
    EXPECT_FALSE(Exists(m_paths.partPool + L".tmp"));
    Run next;
    EXPECT_EQ(next.Count(kPartPool), 5u);
  }
}

TEST_F(Stores, ExportsLeaveTheirFolderAlone) {
  Put(m_paths.partPool, Fixture("parts_nested.bin"));
  Run run;
  std::wstring target = m_folder + L"Export.z4b";
  Put(target, {1, 2, 3});
  Put(m_folder + L"Export.bak", {4, 5, 6});
  ASSERT_TRUE(run.stores.WritePool(PoolKind::kParts, target));
  EXPECT_EQ(Bytes(m_folder + L"Export.bak"), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(Bytes(target), Fixture("parts_nested.bin"));
}

TEST_F(Stores, OlderFilesLeaveOnlyWhatThePoolTook) {
  std::vector<uint8_t> pool = Fixture("nested.bin"), errors = Fixture("errors.bin");
  Put(m_paths.devicePool, pool);
  Put(m_paths.legacyAlarms, errors);
  Put(m_paths.legacyMeasures, Fixture("messwert.bin"));
  {
    Run run;
    Exit(run);
  }
  // The "Nowhere" blocks stay; the rest lives on in the pool file.
  EXPECT_EQ(Bytes(m_paths.legacyAlarms), std::vector<uint8_t>(errors.begin() + 58, errors.begin() + 104));
  EXPECT_EQ(Bytes(m_paths.legacyMeasures).size(), 34u + 278);
  Run next;
  uint32_t cell = kTreeItemNone;
  for (uint32_t c : next.model.Children(next.model.FindRoot(kDevicePool)))
    if (next.model.Label(c) == L"Cell 1") cell = c;
  uint32_t size;
  const uint8_t* alarms = next.model.Store().Payload(next.model.FindAlarmList(cell), &size);
  ASSERT_NE(alarms, nullptr);
  EXPECT_EQ(size, 34u + 12 * 5);  // 2 from the pool, 3 from the older file

  // A torn older file stays whole.
  Put(m_paths.legacyAlarms, Fixture("errors_torn.bin"));
  {
    Run torn;
    Exit(torn);
  }
  EXPECT_EQ(Bytes(m_paths.legacyAlarms), Fixture("errors_torn.bin"));
}

TEST_F(Stores, DefaultGasesSurveillanceAndPorts) {
  // No default gas file: the built-in gases, no question, no file made.
  {
    Run run;
    // The missing presets and pools only (the real dialog asks nothing there,
    // as no backup exists).
    EXPECT_EQ(run.prompt.loads, 4);
    EXPECT_FALSE(Exists(m_paths.defaultGases));
  }
  Put(m_paths.defaultGases, Fixture("defgas_no9ar.bin"));
  {
    Run run;
    const DefaultGasBlock current = CurrentGasBlock();
    EXPECT_EQ(std::memcmp(&current, &BuiltinGasBlock(), 80), 0);
  }
  // An empty surveillance file does not replace its backup; a full one does.
  Put(m_paths.watch, {});
  Put(m_folder + L"Z4Watch.bak", {7, 7, 7});
  Put(m_paths.watchExtension, {1, 2});
  {
    Run run;
    ComputerRecord me{};
    me.ipv4 = 0xFFFFFFFF;
    ComputerRecord a{}, b{};
    a.ipv4 = 0x0100000A;  // 10.0.0.1
    a.tcpPort = 5551;
    b.ipv4 = 0x0201A8C0;  // 192.168.1.2
    b.tcpPort = 6000;
    for (ComputerRecord* r : {&b, &a, &me})
      run.model.Insert(kComputerItem, r, sizeof(*r), run.model.Workplace(), kTreeInsertFirst, L"", 2);
    m_profile.WriteString(L"Ports", L"HOST7", L"old:1");
    SaveOptions o;
    o.hasSelection = true;
    o.selection = L"\"Z4 pool\\Cell 1\"";
    o.splitter = 240;
    o.deleteAlarms = true;
    run.stores.SaveAll(m_profile, o);
  }
  EXPECT_EQ(Bytes(m_folder + L"Z4Watch.bak"), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(Bytes(m_folder + L"Z4WatchExt.bak"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"local", -1), 1);
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST0", L""), L"10.0.0.1:5551");
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST1", L""), L"192.168.1.2:6000");
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST2", L""), L"");
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST7", L""), L"");
  EXPECT_EQ(m_profile.GetString(L"Setup", L"LastSelectedItemName", L""), L"\"Z4 pool\\Cell 1\"");
  EXPECT_EQ(m_profile.GetInt(L"MAIN_WINDOW", L"SPLITTER", 0), 240);
  EXPECT_EQ(m_profile.GetInt(L"Setup", L"Z4ErrorAutoDelete", 0), 1);
}

TEST_F(Stores, PortsWithoutThisComputerAndNothingSelected) {
  m_profile.WriteString(L"Setup", L"LastSelectedItemName", L"Z4 pool");
  m_profile.WriteInt(L"Ports", L"local", 1);
  for (const wchar_t* key : {L"HOST0", L"HOST1", L"HOST199"}) m_profile.WriteString(L"Ports", key, L"old:1");
  {
    Run run;
    ComputerRecord remote{};
    remote.ipv4 = 0x0100000A;  // 10.0.0.1
    remote.tcpPort = 7000;
    run.model.Insert(kComputerItem, &remote, sizeof(remote), run.model.Workplace(), kTreeInsertFirst, L"", 24);
    Exit(run);
  }
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"local", -1), 0);
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST0", L""), L"10.0.0.1:7000");
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST1", L""), L"");
  EXPECT_EQ(m_profile.GetString(L"Ports", L"HOST199", L""), L"");
  EXPECT_EQ(m_profile.GetString(L"Setup", L"LastSelectedItemName", L""), L"Z4 pool");
}

// The surveillance files are copied under the surveillance log's own lock:
// a writer that holds it finishes its record before the copy is taken; a
// lock not obtained in time leaves the backups as they were.
TEST_F(Stores, SurveillanceFilesAreCopiedUnderTheirLock) {
  Put(m_paths.watch, std::vector<uint8_t>(48, 1));
  Put(m_paths.watchExtension, {1, 2});
  CExecutionLock lock;
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    Run run;
    std::thread writer([&] {
      CLockedCode guard(&lock, CExecutionLock::kForever);
      SetEvent(held);
      Sleep(500);
      Put(m_paths.watch, std::vector<uint8_t>(96, 2));  // the record being written
    });
    WaitForSingleObject(held, INFINITE);
    SaveOptions o;
    o.watchFileLock = &lock;
    run.stores.SaveAll(m_profile, o);
    writer.join();
  }
  CloseHandle(held);
  EXPECT_EQ(Bytes(m_folder + L"Z4Watch.bak"), std::vector<uint8_t>(96, 2));
  EXPECT_EQ(Bytes(m_folder + L"Z4WatchExt.bak"), (std::vector<uint8_t>{1, 2}));

  // Held for longer than the save waits: the backups stay.
  Put(m_paths.watch, std::vector<uint8_t>(48, 3));
  CLockedCode mine(&lock, CExecutionLock::kForever);
  std::thread saver([&] {
    Run run;
    SaveOptions o;
    o.watchFileLock = &lock;
    o.watchLockMs = 200;
    run.stores.SaveAll(m_profile, o);
  });
  saver.join();
  EXPECT_EQ(Bytes(m_folder + L"Z4Watch.bak"), std::vector<uint8_t>(96, 2));
}

}  // namespace
