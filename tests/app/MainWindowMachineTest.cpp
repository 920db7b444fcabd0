// The program as a user starts it, with the simulated machine on the one COM
// port of its computer: the main window comes up, the GUI starts the
// server, the machine is received into the workspace tree, and the window is
// kept as a picture (test-results/main-window-<Windows>.png) for the
// README's screenshots. Run once on a computer whose Wine reports its own
// Windows version and once on one that reports Windows XP.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/RoleRunner.h"
#include "tests/app/frame/TreeReader.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

using namespace roles;

namespace {

// The children of the port item "COM<n>" anywhere in the tree.
std::vector<std::wstring> PortChildren(HANDLE process, HWND tree, unsigned com) {
  const std::wstring port = L"COM" + std::to_wstring(com);
  std::vector<HTREEITEM> open{Next(tree, nullptr, TVGN_ROOT)};
  while (!open.empty()) {
    HTREEITEM item = open.back();
    open.pop_back();
    if (!item) continue;
    if (ItemText(process, tree, item) == port) return ChildTexts(process, tree, item);
    for (HTREEITEM c = Next(tree, item, TVGN_CHILD); c; c = Next(tree, c, TVGN_NEXT)) open.push_back(c);
  }
  return {};
}

std::string WindowsName() {
  const char* v = std::getenv("Z4_TEST_WINDOWS");
  return v && *v ? v : "default";
}

}  // namespace

TEST(MainWindowWithMachine, ShowsTheReceivedMachineAndIsPictured) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
  StartClean();
  // The machine's port is shown, every other port known and closed.
  for (unsigned n = 1; n < 100; ++n)
    WritePrivateProfileStringW(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? L"41" : L"40",
                               ProfilePath().c_str());
  HANDLE process = StartZ4Tool(L"");
  ASSERT_NE(process, nullptr);
  HWND window = WaitForMainWindow(process, 90000);
  ASSERT_NE(window, nullptr) << Messages();
  HWND tree = WorkspaceTree(window);
  ASSERT_NE(tree, nullptr);
  std::vector<std::wstring> machine;
  for (int i = 0; i < 360 && machine.empty(); ++i) {
    Sleep(500);
    machine = PortChildren(process, tree, com);
  }
  EXPECT_FALSE(machine.empty()) << "no machine below COM" << com;
  EXPECT_EQ(ServiceState(), "RUNNING") << "the GUI starts the server";
  // The tree as a user finds it: the machine's port chosen and open.
  SetForegroundWindow(window);
  wintest::Pump(1500);
  wintest::SavePng(wintest::CaptureWindow(window),
                   z4test::BinaryPath("test-results/main-window-" + WindowsName() + ".png"));
  EXPECT_EQ(CloseGui(process, window), 0u);
  CloseHandle(process);
  EXPECT_EQ(Messages(), "");
  RemoveService();
}
