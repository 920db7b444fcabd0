// Pool files: fixtures from an independent writer give the expected tree;
// damaged files fail without leaving half a read behind; what the writer
// makes is read back by the same independent peer (see pool_peer.py).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/TestPaths.h"
#include "tests/workspace/files/Fixtures.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace itemflags;

namespace {

// EXPECT_EQ takes its arguments by reference, and a reference to a packed field may be refused by
// the compiler or point to a misaligned value. Passing by value gives the check an aligned
// temporary instead.
template <class T>
T V(T x) {  // a copy of a packed field
  return x;
}

// Leaves a pair of files for the peer: the bytes as the writer made them, and the content expected
// in them as JSON.
void Save(const std::string& name, const std::vector<uint8_t>& bytes, const std::string& json) {
  std::string base = z4test::BinaryPath("tests/workspace/files/out/" + name);
  std::ofstream(base + ".bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::ofstream(base + ".json") << json;
}

// A model with its fixed items and the handles of its two pools. Reads add to what is there, so a
// test that needs an empty pool makes another Pools.
struct Pools {
  CWorkspaceModel model;
  uint32_t devices, parts;
  Pools() {
    model.BuildFixedShape();
    devices = model.FindRoot(kDevicePool);
    parts = model.FindRoot(kPartPool);
  }
  FileResult Read(const std::vector<uint8_t>& bytes, PoolKind kind, bool report = true, bool preset = false) {
    PoolReadOptions o{kind, report, preset};
    return ReadPool(model, 0, bytes.data(), bytes.size(), o);
  }
  // Looks at direct children and gives the first with that label, so deeper items are reached by
  // nested calls, as from "Hall 7" to "Line B".
  uint32_t Child(uint32_t parent, const std::wstring& label) {
    for (uint32_t c : model.Children(parent))
      if (model.Label(c) == label) return c;
    return kTreeItemNone;
  }
  // Walks the whole subtree, since parts sit under the machine's groups and not directly under it.
  // kTreeItemNone starts the walk, and the machine as second argument keeps it from running on
  // into the next machine.
  size_t Parts(uint32_t machine) {
    size_t n = 0;
    for (uint32_t h = model.Store().Tree().GetNextItem(kTreeItemNone, machine); h != kTreeItemNone;
         h = model.Store().Tree().GetNextItem(h, machine))
      n += (model.Flags(h) & kPart) != 0;
    return n;
  }
};

TEST(PoolFile, NestedFixturesGiveTheirTree) {
  Pools p;
  FileResult r = p.Read(Fixture("nested.bin"), PoolKind::kDevices);
  ASSERT_TRUE(r.ok);
  uint32_t cell1 = p.Child(p.devices, L"Cell 1");
  ASSERT_NE(cell1, kTreeItemNone);
  EXPECT_EQ(p.model.Flags(cell1), 0x3800400Bu);
  EXPECT_EQ(p.Parts(cell1), 3u);
  uint32_t size;
  const uint8_t* alarms = p.model.Store().Payload(p.model.FindAlarmList(cell1), &size);
  ASSERT_NE(alarms, nullptr);
  // 34 bytes of list head and two entries of 12 bytes, the same two alarms that the JSON of the
  // written file names for this machine.
  EXPECT_EQ(size, 34u + 24);
  uint32_t hall = p.Child(p.devices, L"Hall 7");
  uint32_t line = p.Child(hall, L"Line B");
  EXPECT_EQ(p.model.Flags(hall), 0x3800800Bu);
  EXPECT_EQ(p.Parts(p.Child(line, L"Cell 2")), 1u);
  EXPECT_NE(p.Child(p.devices, L"Empty"), kTreeItemNone);
  // Group 2's part 31 sits in block 31 of its group.
  uint32_t group2 = p.model.Children(cell1)[2];
  uint32_t last = p.model.Children(group2)[0];
  // The number in the label runs on through the groups at 31 parts each: the two groups before it
  // give 62, and part 31 makes 93.
  EXPECT_EQ(p.model.Label(last), L"0093: Cell 1 G2P31");

  ASSERT_TRUE(p.Read(Fixture("parts_nested.bin"), PoolKind::kParts).ok);
  uint32_t root = p.Child(p.parts, L"Root pass");
  EXPECT_EQ(p.model.Flags(root), 0x3800100Au);
  uint32_t steel = p.Child(p.parts, L"Steel");
  EXPECT_NE(p.Child(steel, L"Fill"), kTreeItemNone);
  EXPECT_NE(p.Child(p.Child(steel, L"Thin"), L"Cap"), kTreeItemNone);

  // Presets are read-only items; their folders lose cut and rename.
  Pools q;
  ASSERT_TRUE(q.Read(Fixture("parts_nested.bin"), PoolKind::kParts, false, true).ok);
  EXPECT_EQ(q.model.Flags(q.Child(q.parts, L"Root pass")), 0x1080100Au);
  EXPECT_EQ(q.model.Flags(q.Child(q.parts, L"Steel")), 0x1080020Au);
}

TEST(PoolFile, OlderFormatAndSizes) {
  Pools p;
  FileResult r = p.Read(Fixture("old_parts_1024.bin"), PoolKind::kParts, false);
  EXPECT_FALSE(r.ok);  // only read when the user is told about errors
  EXPECT_EQ(p.model.Children(p.parts).size(), 0u);
  ASSERT_TRUE(p.Read(Fixture("old_parts_1024.bin"), PoolKind::kParts).ok);
  EXPECT_EQ(p.model.Children(p.parts).size(), 4u);
  r = p.Read(Fixture("old_parts_1000.bin"), PoolKind::kParts);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.textId, kTextInvalidFileSize);
  EXPECT_EQ(p.model.Children(p.parts).size(), 4u);
  ASSERT_TRUE(p.Read(Fixture("old_devices.bin"), PoolKind::kDevices).ok);
  EXPECT_EQ(p.model.Children(p.devices).size(), 2u);

  Pools e;
  std::vector<uint8_t> none;
  // An empty buffer is a success when errors are not reported, and a file not found when they are.
  // Three bytes pass even with reporting on.
  EXPECT_TRUE(e.Read(none, PoolKind::kDevices, false).ok);
  r = e.Read(none, PoolKind::kDevices, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.cause, FileCause::kNotFound);
  EXPECT_TRUE(e.Read({1, 2, 3}, PoolKind::kDevices).ok);
}

TEST(PoolFile, DamagedFilesFailAndTakeBackWhatTheyAdded) {
  struct Case {
    const char* file;
    PoolKind kind;
    FileCause cause;
    unsigned text;
  } cases[] = {
      {"flipped.bin", PoolKind::kDevices, FileCause::kGeneric, kTextInvalidFile},
      {"stray_end.bin", PoolKind::kParts, FileCause::kGeneric, kTextInvalidFile},
      {"unknown_tag.bin", PoolKind::kParts, FileCause::kGeneric, kTextInvalidFile},
      {"huge_name.bin", PoolKind::kDevices, FileCause::kEndOfFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Pools p;
    uint32_t top = c.kind == PoolKind::kDevices ? p.devices : p.parts;
    // An item from before the read. The check below compares the whole list of children, so it
    // catches both a leftover of the failed read and a rollback that takes too much.
    uint32_t kept = p.model.NewFolder(top, L"Kept");
    FileResult r = p.Read(Fixture(c.file), c.kind);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, c.cause);
    EXPECT_EQ(r.textId, c.text);
    EXPECT_EQ(p.model.Children(top), std::vector<uint32_t>{kept});
    // Nothing climbed out of the pool.
    EXPECT_EQ(p.model.Children(p.model.Workplace()).size(), 7u);
  }

  // A bad alarm block costs only itself.
  Pools p;
  FileResult r = p.Read(Fixture("bad_alarms.bin"), PoolKind::kDevices);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.warnings, std::vector<unsigned>{kTextInvalidAlarms});
  uint32_t cell1 = p.Child(p.devices, L"Cell 1");
  EXPECT_EQ(p.Parts(cell1), 3u);
  EXPECT_EQ(p.model.Store().Payload(p.model.FindAlarmList(cell1)), nullptr);

  // A file without the digest head is read as it is.
  ASSERT_TRUE(p.Read(Fixture("no_head.bin"), PoolKind::kParts).ok);
  EXPECT_NE(p.Child(p.parts, L"Headless"), kTreeItemNone);
}

TEST(PoolFile, WrittenFilesReadBackTheSame) {
  Pools p;
  ASSERT_TRUE(p.Read(Fixture("nested.bin"), PoolKind::kDevices).ok);
  ASSERT_TRUE(p.Read(Fixture("parts_nested.bin"), PoolKind::kParts).ok);
  // Items read from a preset are never written, wherever they were moved.
  Pools presets;
  ASSERT_TRUE(p.Read(Fixture("old_parts_1024.bin"), PoolKind::kParts, true, true).ok);
  uint32_t steel = p.Child(p.parts, L"Steel");
  for (uint32_t c : p.model.Children(p.parts))
    if (p.model.Flags(c) & kPreset) {
      PartRecord rec;
      p.model.GetPartRecord(c, rec);
      // The copy keeps the kPreset flag and goes below Steel, a folder that is written. If the
      // writer skipped presets only directly under the pool, "Moved preset" would turn up in the
      // file and the peer would find an item too many.
      p.model.Insert(p.model.Flags(c), &rec, sizeof(rec), steel, kTreeInsertLast, L"Moved preset", 11);
    }
  // A machine that is not current is written all the same.
  uint32_t cell2 = p.Child(p.Child(p.Child(p.devices, L"Hall 7"), L"Line B"), L"Cell 2");
  p.model.ChangeFlags(cell2, kNotCurrent, 0, true);

  std::vector<uint8_t> devices = WritePool(p.model, 0, PoolKind::kDevices);
  std::vector<uint8_t> parts = WritePool(p.model, 0, PoolKind::kParts);
  // The digest is 32 characters at bytes 22 to 53 and covers everything from byte 60 to the end.
  // It thus takes in the last 4 of the 64 head bytes but not itself.
  EXPECT_EQ(std::string(devices.begin() + 22, devices.begin() + 54),
            PoolDigest(devices.data() + 60, devices.size() - 60));
  // A part is listed as bank, group, number and name: [0, 2, 31, "Cell 1 G2P31"] is bank 0, group
  // 2, part 31. The empty folder has to be in the file too.
  Save("devices", devices,
       R"([{"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 5, "Cell 1 G0P5"],)"
       R"( [0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0},)"
       R"( {"folder": "Hall 7", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1,)"
       R"( "parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]},)"
       R"( {"folder": "Empty", "items": []}])");
  // Neither the presets at the top of the pool nor their copies under Steel appear here.
  Save("parts", parts,
       R"([{"part": "Root pass"}, {"folder": "Steel", "items": [{"part": "Fill"},)"
       R"( {"folder": "Thin", "items": [{"part": "Cap"}]}]}])");

  // Read and written again, the files are the same bytes.
  Pools again;
  ASSERT_TRUE(again.Read(devices, PoolKind::kDevices).ok);
  ASSERT_TRUE(again.Read(parts, PoolKind::kParts).ok);
  EXPECT_EQ(WritePool(again.model, 0, PoolKind::kDevices), devices);
  EXPECT_EQ(WritePool(again.model, 0, PoolKind::kParts), parts);

  // One machine of one bank without lists: head, its identification and bank 0.
  Pools one;
  std::vector<uint8_t> image(machineimage::kSize, 0);
  uint32_t m = UpdateDeviceFromImage(one.model, image.data(), one.devices, kDevicePool, 0x38000000, 0x38000000,
                                     0, 0, kTreeInsertLast);
  // The sum is 33360 bytes: 64 of head, 8 + 516 for the identification record and 4 + 32768 for
  // the bank. Written from the machine's own item instead of the whole pool, the file has the same
  // size.
  EXPECT_EQ(WritePool(one.model, 0, PoolKind::kDevices).size(), 64u + 8 + 516 + 4 + 32768);
  EXPECT_EQ(WritePool(one.model, m, PoolKind::kDevices).size(), 64u + 8 + 516 + 4 + 32768);
}

// A machine in a pool file comes back the same machine: its model, data
// version, network identity and extension settings; a file written before
// the identification was kept gives firmware byte 100 (version 600).
TEST(PoolFile, MachinesKeepTheirIdentification) {
  using namespace machineimage;
  std::vector<uint8_t> image(kSize, 0);
  // The data version checked below is this byte plus 500: 150 gives 650, and the 100 taken for
  // older files gives 600.
  image[kIdent + kIdentFirmware] = 150;
  image[kIdent + kIdentModel] = 55;
  image[kIdent + kIdentLastGroup] = 3;
  image[kIdent + 40] = 0x42;  // a byte no rule reads
  // Six bytes of MAC address, four of IPv4 address and two of UDP port with the high byte first,
  // so 0x15, 0xAF comes back as 0x15AF.
  const uint8_t identity[12] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 10, 0, 0, 7, 0x15, 0xAF};
  std::memcpy(&image[2 * kGroupSize + 3], identity, 12);
  std::memcpy(&image[129], "Cell 55", 7);
  const uint32_t one = 1;
  std::memcpy(&image[kExtensionFlag], &one, 4);
  // The extension bytes that the record keeps are not adjacent. Their value is 0xA0 plus the
  // offset, so one taken from the wrong place shows: offset 5 gives 0xA5, offset 10 gives 0xAA.
  for (size_t at : {0, 5, 6, 7, 8, 10}) image[kExtension + at] = uint8_t(0xA0 + at);
  Pools p;
  uint32_t m = UpdateDeviceFromImage(p.model, image.data(), p.devices, kDevicePool, 0x38000000, 0x38000000, 0,
                                     0, kTreeInsertLast);
  ASSERT_NE(m, kTreeItemNone);
  std::vector<uint8_t> file = WritePool(p.model, 0, PoolKind::kDevices);
  Save("identity", file,
       R"([{"machine": "Cell 55", "banks": 1, "parts": [], "alarms": 0, "measures": 0,)"
       R"( "identity": {"firmware": 150, "model": 55, "extension": 1}}])");

  Pools again;
  ASSERT_TRUE(again.Read(file, PoolKind::kDevices).ok);
  uint32_t back = again.Child(again.devices, L"Cell 55");
  ASSERT_NE(back, kTreeItemNone);
  DeviceRecord r{};
  ASSERT_TRUE(again.model.GetDeviceRecord(back, r));
  EXPECT_EQ(V(r.settings.dataVersion), 650);
  EXPECT_EQ(V(r.settings.model), 55u);
  EXPECT_EQ(std::memcmp(r.settings.mac, identity, 6), 0);
  EXPECT_EQ(std::memcmp(r.settings.ipv4, identity + 6, 4), 0);
  EXPECT_EQ(V(r.settings.udpPort), 0x15AF);
  const uint8_t extension[6] = {0xA0, 0xA5, 0xA6, 0xA7, 0xA8, 0xAA};
  EXPECT_EQ(std::memcmp(r.settings.extension, extension, 6), 0);
  std::vector<uint8_t> built(kSize, 0);
  ASSERT_TRUE(BuildDeviceImage(again.model, back, built.data()));
  // Compares everything from the identification to the end of the image, so the byte 0x42 that no
  // rule reads must have come through the file as well.
  EXPECT_EQ(std::memcmp(&built[kIdent], &image[kIdent], kSize - kIdent), 0);

  // The same file without its identification record reads as before.
  std::vector<uint8_t> older(file.begin(), file.begin() + 64);
  older.insert(older.end(), file.begin() + 64 + 8 + 516, file.end());
  // Cutting out the 524 bytes after the head changed what the digest covers, so it is worked out
  // anew and put back at byte 22.
  std::string digest = PoolDigest(older.data() + 60, older.size() - 60);
  std::memcpy(older.data() + 22, digest.data(), 32);
  Pools old;
  ASSERT_TRUE(old.Read(older, PoolKind::kDevices).ok);
  DeviceRecord o{};
  ASSERT_TRUE(old.model.GetDeviceRecord(old.Child(old.devices, L"Cell 55"), o));
  EXPECT_EQ(V(o.settings.dataVersion), 600);
  // The model 55 went with the record, so the reader falls back to 54.
  EXPECT_EQ(V(o.settings.model), 54u);
}

}  // namespace
