// Machines read whole from the simulator by the port task (0x8000), through
// a pipe client and the real server object, become machine items on a COM
// port and come back as images: 1 and 16 banks, firmware bytes 0, 129, 130
// and 255, models 55, 57 and 121 with their network identity. Every used
// part record and directory entry comes back byte for byte and the settings
// block field by field; each difference is a rule, named where it is checked.
// The simulator serves the machines on a Protocol 2 port.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicelink/protocol/PortTask.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/TaskCollector.h"
#include "tests/devicelink/tasks/TaskSession.h"
#include "tests/workspace/model/ImageRoundTrip.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace itemflags;
using namespace machineimage;
using namespace imagetest;

namespace {


const uint8_t kSingle[3] = {0, 0, 0};

struct SimCase {
  const char* name;
  unsigned banks, firmware;
  int model;  // -1: the simulator's own byte 128
  unsigned stamp;
  uint16_t version;
  uint32_t expectModel;
};

// The simulator's memory replaced by a whole machine of that shape.
bool LoadMachine(const SimCase& c, unsigned seed) {
  std::string req = "{\"cmd\": \"machine\", \"banks\": " + std::to_string(c.banks) +
                    ", \"firmware\": " + std::to_string(c.firmware) + ", \"seed\": " + std::to_string(seed) +
                    ", \"stamp\": " + std::to_string(c.stamp);
  if (c.model >= 0) req += ", \"model\": " + std::to_string(c.model);
  return z4sim::Field(z4sim::Ask(req + "}"), "size") == std::to_string(kSize);
}

// The whole machine as task 0x8000 reads it; empty on failure.
std::vector<uint8_t> ReceiveImage() {
  tasktest::Collector collector;
  tasktest::TaskSession session;
  if (!session.Open(collector, z4sim::ComNumber(), 5)) {
    ADD_FAILURE() << "the port did not open\n" << z4sim::Ask("{\"cmd\": \"log\"}").substr(0, 3000);
    return {};
  }
  const std::vector<uint8_t>* r =
      collector.Finished(session.thread->PostReceiveDevice(kSingle, collector.Hwnd(), 1), 300000);
  if (!r) {
    ADD_FAILURE() << "no result";
    return {};
  }
  const auto* task = reinterpret_cast<const Z4_COM_TASK*>(r->data());
  if (task->success != 1) {
    ADD_FAILURE() << "receive failed: error " << int(task->error) << "\n"
                  << z4sim::Ask("{\"cmd\": \"log\"}").substr(0, 3000);
    return {};
  }
  return std::vector<uint8_t>(r->begin() + porttask::kHeaderSize, r->end());
}

bool Used(const std::vector<uint8_t>& image, unsigned b, unsigned g, unsigned i) {
  return image[GroupOffset(b, g) + kEntries + i] & 0x80;
}

TEST(MachineImageSim, ImagesReadByThePortTaskThroughMachineItems) {
  if (!z4sim::ComNumber()) GTEST_SKIP() << "not run with the simulator";
  const SimCase cases[] = {
      {"1 bank, firmware 0", 1, 0, -1, 2042, 0, 53},
      {"1 bank, firmware 129", 1, 129, 57, 2042, 629, 54},
      {"1 bank, firmware 130, model 55", 1, 130, 55, 2042, 630, 55},
      {"1 bank, firmware 130, model 57", 1, 130, 57, 2042, 630, 57},
      {"1 bank, firmware 130, model 121", 1, 130, 121, 2042, 630, 121},
      {"1 bank, firmware 255", 1, 255, 57, 2042, 999, 65},
      {"1 bank, firmware 100, older stamp", 1, 100, -1, 2023, 600, 54},
      {"16 banks, firmware 0", 16, 0, -1, 2042, 0, 53},
      {"16 banks, firmware 130, model 121", 16, 130, 121, 2042, 630, 121},
      {"16 banks, firmware 255", 16, 255, 55, 2042, 999, 65},
  };
  unsigned seed = 11;
  for (const SimCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadMachine(c, ++seed));
    std::vector<uint8_t> read = ReceiveImage();
    if (read.size() != kSize) continue;
    EXPECT_EQ(read[kIdent + kIdentFirmware], c.firmware);

    // The parts are the simulator's, in every bank it has (the task keeps
    // the record kind in step with the record, as it does for any read).
    for (unsigned b = 0; b < c.banks; ++b) {
      unsigned g = b % 4, i = 0;
      std::vector<uint8_t> sim;
      for (; i < 31; ++i) {
        if (!Used(read, b, g, i)) continue;
        sim = tasktest::SimBlock(c.banks == 16 ? 64 + 4 * b + g : g, int(0x21 + i));
        if (sim.size() == 256) break;
      }
      ASSERT_LT(i, 31u) << b;
      SyncRecordType(sim.data());
      EXPECT_EQ(std::memcmp(sim.data(), &read[PartOffset(b, g, i)], 256), 0) << b << "/" << g << "/" << i;
    }

    // A received machine on its COM port, as the workspace builds it.
    CWorkspaceModel m;
    m.BuildFixedShape();
    uint32_t port = m.Insert(kComputers | kComPort, nullptr, 0, m.Workplace(), kTreeInsertFirst, L"COM27", 2);
    uint32_t machine =
        UpdateDeviceFromImage(m, read.data(), port, kComputers, kMayCopy, kMayCopy, kMayCopy, kMayCopy, kTreeInsertLast);
    ASSERT_NE(machine, kTreeItemNone);
    DeviceRecord first;
    ASSERT_TRUE(m.GetDeviceRecord(machine, first));
    EXPECT_EQ(V(first.settings.dataVersion), c.version);
    EXPECT_EQ(V(first.settings.model), c.expectModel);
    const bool identity = c.expectModel == 55 || c.expectModel == 57 || c.expectModel == 121;
    EXPECT_EQ(V(first.settings.udpPort), identity ? 5551 : 0);
    EXPECT_EQ(std::memcmp(first.settings.mac, identity ? "\x00\x11\x22\x33\x44\x55" : "\0\0\0\0\0\0", 6), 0);
    EXPECT_EQ(std::memcmp(first.settings.ipv4, identity ? "\x0a\x00\x00\x07" : "\0\0\0\0", 4), 0);
    EXPECT_EQ(std::memcmp(first.settings.factory, "Factory Sim 123456Hall 7      ", 30), 0);
    EXPECT_EQ(V(first.settings.accessedVersion), c.stamp);
    ASSERT_EQ(m.Children(machine).size(), c.banks * 4 + 2);

    std::vector<uint8_t> back(kSize, 0xEE);
    ASSERT_TRUE(BuildDeviceImage(m, machine, back.data()));
    const bool adapted = c.stamp < 2042;
    size_t used = 0;
    for (unsigned b = 0; b < kBanks; ++b)
      for (unsigned g = 0; g < 4; ++g)
        for (unsigned i = 0; i < 31; ++i) {
          const size_t at = PartOffset(b, g, i);
          const uint8_t entry = b < c.banks ? read[GroupOffset(b, g) + kEntries + i] : 0;
          ASSERT_EQ(back[GroupOffset(b, g) + kEntries + i], entry) << b << "/" << g << "/" << i;
          // Rule: a free slot, which the task fills with 0xFF, is built as zeros.
          if (!(entry & 0x80)) {
            ASSERT_EQ(back[at], 0);
            continue;
          }
          ++used;
          if (!adapted || IsTigProcess(read[at + 14])) {
            ASSERT_EQ(std::memcmp(&back[at], &read[at], 256), 0) << b << "/" << g << "/" << i;
            continue;
          }
          // Rule: parts of a machine last stamped below 2042 are adapted when
          // received: byte 64 cleared, bytes 65-70 set to 5; nothing else.
          EXPECT_EQ(std::memcmp(&back[at], &read[at], 64), 0);
          EXPECT_EQ(back[at + 64], 0);
          for (int k = 65; k <= 70; ++k) EXPECT_EQ(back[at + k], 5);
          EXPECT_EQ(std::memcmp(&back[at + 71], &read[at + 71], 256 - 71), 0);
        }
    EXPECT_GE(used, c.banks);  // old firmware's groups end at their first empty record
    // The built image keeps the identification, extension flag and block the
    // machine was read with.
    EXPECT_EQ(std::memcmp(&back[kIdent], &read[kIdent], kSize - kIdent), 0);

    DeviceRecord second;
    ImageToRecord(second, back.data(), CurrentGasBlock());
    EXPECT_EQ(read[kExtensionFlag], 1);  // this port reads the extension block
    ExpectSettingsBackFromBuiltImage(first, second);
    if (adapted) {
      EXPECT_NE(first.marks[0] | first.marks[1] | first.marks[2] | first.marks[3], 0u);
    }
  }
}

}  // namespace
