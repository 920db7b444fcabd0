// "Find all Z4" for real: the dialog reads through a remote COM port, the
// switch and the server object from a simulated device network with
// machines at three addresses; every other address stays silent.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/remote/RemoteComPort.h"
#include "devicelink/serial/Z4Com.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/netcfg.h"
#include "server/netcfg/NetCfgDlg.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/TreeReading.h"

namespace {

// The program's own probe, watched: which addresses were asked for which block.
class WatchedProbe : public INetProbe {
 public:
  explicit WatchedProbe(CRemoteComPort* port) : m_probe(MakeRemotePortProbe(port)) {}
  bool ReadBlock(int node, int channel, uint8_t block, uint8_t out[256]) override {
    const int index = node * 2 + channel;
    if (block == CZ4NetCfgDlg::kIdentBlock) lastProbed = index;
    const bool answered = m_probe->ReadBlock(node, channel, block, out);
    if (answered) {
      std::lock_guard<std::mutex> lock(m_lock);
      read[index].insert(block);
    }
    return answered;
  }
  std::atomic<int> lastProbed{0};
  std::map<int, std::set<int>> Read() {
    std::lock_guard<std::mutex> lock(m_lock);
    return read;
  }

 private:
  std::unique_ptr<INetProbe> m_probe;
  std::mutex m_lock;
  std::map<int, std::set<int>> read;
};

std::wstring MaskWith(std::initializer_list<int> indexes) {
  std::wstring mask(512, L'0');
  for (int i : indexes) mask[i] = L'1';
  return mask;
}

void Click(HWND dlg, int id) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

class NetCfgSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    const char* lines = getenv("Z4SIM_LINES_COM");
    if (!com || !lines) GTEST_SKIP() << "not run with a simulated device network";
    // A pty has no modem lines: the simulator keeps them on a second one.
    Z4_COM::SetLineSidePortFor(com, unsigned(atoi(lines)));
    InitCommonControls();
    server = std::make_unique<switchtest::CInProcessSwitch>(L"NETCFG");
    ASSERT_TRUE(server->Start(CSwitchServerObject::Make));
    ASSERT_TRUE(CZ4ToolClient::Global()->Connect());
    port = std::make_unique<CRemoteComPort>(0, 0, com);
    ASSERT_EQ(port->InitCom(3), 3u) << port->LastError();
    path = std::filesystem::path(z4test::ScratchDir()) / "netcfg-search.INI";
    std::filesystem::remove(path);
    profile.SetPath(path.wstring());
  }
  void TearDown() override {
    if (!com) return;
    port.reset();
    server.reset();
  }
  unsigned com = 0;
  std::unique_ptr<switchtest::CInProcessSwitch> server;
  std::unique_ptr<CRemoteComPort> port;
  std::filesystem::path path;
  z4::CProfile profile;
};

// An absent address costs the program's time per byte, not the probe's time
// limit; the search is stopped after 15.0 so that the test stays short.
TEST_F(NetCfgSearch, FindsExactlyTheMachinesOfTheNetworkNamed) {
  const int kStopAfter = 15 * 2;
  // The machines of the simulated network: 3.0, 9.1 and 12.0.
  const std::map<int, std::wstring> expected = {
      {3 * 2, L"003.0: Node 3.0"}, {9 * 2 + 1, L"009.1: Node 9.1"}, {12 * 2, L"012.0: Node 12.0"}};
  profile.WriteString(L"Z4Network", L"COM12ScanWhat", MaskWith({2, 100}).c_str());
  WatchedProbe probe(port.get());
  std::map<int, std::wstring> checked;
  std::wstring first;
  int probedAtStop = 0;
  const DWORD started = GetTickCount();
  wintest::DialogDriver driver(IDC_NETCFG_TREE,
                               {[&](HWND dlg) {
                                  Click(dlg, IDC_NETCFG_FIND);
                                  return true;
                                },
                                [&](HWND dlg) {
                                  if (probe.lastProbed < kStopAfter) return false;
                                  probedAtStop = probe.lastProbed;
                                  Click(dlg, IDC_NETCFG_FIND);  // "Cancel..." while searching
                                  return true;
                                },
                                [&](HWND dlg) {
                                  if (CWnd::WindowText(GetDlgItem(dlg, IDC_NETCFG_FIND)) != L"&Find all Z4")
                                    return false;
                                  HWND tree = GetDlgItem(dlg, IDC_NETCFG_TREE);
                                  int index = 2;
                                  for (auto h = TreeView_GetRoot(tree); h;
                                       h = TreeView_GetNextSibling(tree, h), ++index) {
                                    if (index == 2) first = treetest::Text(tree, h);
                                    if ((TreeView_GetItemState(tree, h, TVIS_STATEIMAGEMASK) >> 12) == 2)
                                      checked[index] = treetest::Text(tree, h);
                                  }
                                  Click(dlg, IDOK);
                                  return true;
                                }});
  CZ4NetCfgDlg dlg(nullptr, &probe, profile, L"COM12ScanWhat", L"Z4NetworkProfiles",
                   L"Z4 Network configuration");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(driver.Done());
  std::printf("%d addresses searched in %lu ms\n", probe.lastProbed.load() - 1, GetTickCount() - started);

  // The search stopped after the address it was at; what it did not reach
  // (050.0) keeps its mark, what it passed without an answer lost it.
  EXPECT_LE(probe.lastProbed, probedAtStop + 1);
  std::map<int, std::wstring> want = expected;
  want[100] = L"050.0";
  EXPECT_EQ(checked, want);
  EXPECT_EQ(first, L"001.0");
  // Only the machines answered, each for its identity and its name.
  std::map<int, std::set<int>> read = probe.Read();
  EXPECT_EQ(read.size(), 3u);
  for (const auto& [index, text] : expected)
    EXPECT_EQ(read[index], (std::set<int>{CZ4NetCfgDlg::kIdentBlock, CZ4NetCfgDlg::kNameBlock})) << index;
  EXPECT_EQ(profile.GetString(L"Z4Network", L"COM12ScanWhat", nullptr), MaskWith({6, 19, 24, 100}));
}

}  // namespace
