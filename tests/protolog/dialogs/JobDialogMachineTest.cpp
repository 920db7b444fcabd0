// The job dialog against the real server object on the simulated logging
// machine's port: while the job runs, unchecking the machine's COM port and
// pressing OK stops the machine's logging at once.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "protolog/dialogs/Pro2LogJobOptsDlg.h"
#include "protolog/dialogs/Pro2LogTreeCtrl.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/logoptions.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/protolog/jobs/LoggingServer.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/TreeReading.h"

namespace {

bool MachineLogs() {
  return z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging") == "true";
}

// Tests the condition before looking at the time, so it is tried at least once, and once more
// after the last sleep. Only the sleeps are counted: the time the condition itself takes comes on
// top of ms.
bool WaitFor(const std::function<bool()>& condition, DWORD ms) {
  for (DWORD waited = 0;; waited += 50) {
    if (condition()) return true;
    if (waited >= ms) return false;
    Sleep(50);
  }
}

int ItemImage(HWND tree, HTREEITEM item) {
  TVITEMW it{};
  it.mask = TVIF_IMAGE;
  it.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&it);
  return it.iImage;
}

// The COM item of the machine below the job's only server.
HTREEITEM MachineItem(HWND tree, unsigned com) {
  HTREEITEM root = TreeView_GetRoot(tree);
  HTREEITEM server = root ? TreeView_GetChild(tree, root) : nullptr;
  const std::wstring name = L"COM" + std::to_wstring(com);
  for (HTREEITEM h = server ? TreeView_GetChild(tree, server) : nullptr; h;
       h = TreeView_GetNextSibling(tree, h)) {
    const std::wstring text = treetest::Text(tree, h);
    // The name must be the whole text or be followed by a space, as when an answer time is
    // appended; a plain prefix test would take COM12 for COM1.
    if (text == name || text.rfind(name + L" ", 0) == 0) return h;
  }
  return nullptr;
}

TEST(JobDialogOnMachine, UncheckingThePortAndOkStopsTheMachinesLoggingAtOnce) {
  const unsigned com = z4sim::ComNumber();
  // Without a simulator there is no port number, and the test is skipped before any server is
  // started.
  if (!com) GTEST_SKIP() << "not run with the simulator";
  InitCommonControls();
  const std::filesystem::path here = std::filesystem::current_path();
  jobtest::CLoggingServer server(here / "jobdialog_machine.ini");
  ASSERT_TRUE(server.Started());
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    job->SetPathSpec((here / "jobdialoglogs").wstring(), L"%COM\\%Z4.LOG");
    ASSERT_EQ(job->AddHost(0, 0), 1);
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, int(com), true);
    ASSERT_EQ(job->SetComLogged(0, &logged), 1);
    ASSERT_EQ(cfg.LogOn(), 1);
    // LogOn can return while the switching is still going on, so this polls for up to about 5
    // seconds.
    for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
    ASSERT_TRUE(jobtest::WaitForSimLogging(15000)) << "the machine never logged";

    bool stillLogging = false, stopped = false;
    {
      // The driver has to exist before DoModal, which does not return until a step closes the
      // dialog.
      wintest::DialogDriver driver(IDC_LOGOPT_PREVIEW, {[&](HWND dlg) {
                                     HWND tree = GetDlgItem(dlg, IDC_LOGOPT_TREE);
                                     HTREEITEM item = MachineItem(tree, com);
                                     if (!item) return false;  // the tree is filled after the start timer
                                     EXPECT_EQ(ItemImage(tree, item), logtree::kImageComLogged);
                                     TreeView_SelectItem(tree, item);
                                     SetFocus(tree);
                                     SendMessageW(tree, WM_KEYDOWN, VK_SPACE, 0);
                                     SendMessageW(tree, WM_KEYUP, VK_SPACE, 0);
                                     EXPECT_EQ(ItemImage(tree, item), logtree::kImageComNotLogged);
                                     // Asked after the port is unchecked but before OK, to show
                                     // that the change in the tree alone does not reach the
                                     // machine.
                                     stillLogging = MachineLogs();
                                     SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                  (LPARAM)GetDlgItem(dlg, IDOK));
                                     return true;
                                   }});
      CPro2LogJobOptsDlg dialog(nullptr, job.get());
      // IDOK shows that the step's click ended the dialog, and Done that the step got that far
      // instead of being tried again.
      EXPECT_EQ(dialog.DoModal(), IDOK);
      EXPECT_TRUE(driver.Done());
    }
    // Not when logging is switched off, but as soon as the job lets go of
    // the port: no LogOff comes before it. The limit is generous, for a
    // loaded computer.
    stopped = WaitFor([] { return !MachineLogs(); }, 60000);
    EXPECT_TRUE(stillLogging) << "the port was let go before OK";
    EXPECT_TRUE(stopped) << "the machine still logs";
    // Logging as a whole must still be on here; otherwise the machine could have stopped because
    // of a general switch-off and not because its port left the job.
    EXPECT_EQ(cfg.IsLogging(), 1);
    jobtext::ComSet none{}, now{};
    EXPECT_EQ(job->GetComLogged(0, &now), 1);
    EXPECT_EQ(now, none);
    EXPECT_EQ(cfg.LogOff(), 1);
    // Switching off also takes time. Both the logging state and the busy state must clear before
    // the configuration is saved and the client goes away.
    for (int i = 0; i < 500 && (cfg.IsLogging() || cfg.IsLogSwitchBusy()); ++i) Sleep(10);
    cfg.Save();
  }
}

}  // namespace
