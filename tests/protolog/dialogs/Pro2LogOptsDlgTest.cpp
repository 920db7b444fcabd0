// The log options and the job options dialogs shown for real against a
// server in this process: the tree of jobs made through the configuration
// requests, the selected job's settings, switching, renaming, adding,
// editing and removing, the job dialog's preview and COM ports, and the
// command's thread that opens the dialog and gives the configuration back.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/ui/Geometry.h"
#include "protolog/dialogs/LogOptions.h"
#include "protolog/dialogs/Pro2LogOptsDlg.h"
#include "protolog/dialogs/Pro2LogTreeCtrl.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/connect.h"
#include "resources/ids/logoptions.h"
#include "tests/protolog/dialogs/DialogTestServer.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

using namespace dlgtest;

namespace {

constexpr uint32_t kSilentServer = 0x0200007F;  // 127.0.0.2, network order: nothing listens on port 1

HWND Tree(HWND dlg) {
  return GetDlgItem(dlg, IDC_LOGOPT_TREE);
}

// An item's text without what a ping added (a server's computer name, a
// port's answer time).
std::wstring Base(const std::wstring& text) {
  // With npos the whole text is kept, as for "Cell 4" or "Workplace (this PC)". "COM7 [Answer:
  // ..." is cut to "COM7", and "localhost:0 NAME" to "localhost:0". For servers the blank is
  // looked for only after the colon.
  size_t cut = std::wstring::npos;
  if (text.rfind(L"COM", 0) == 0)
    cut = text.find(L' ');
  else if (text.find(L':') != std::wstring::npos)
    cut = text.find(L' ', text.find(L':'));
  return text.substr(0, cut);
}

std::vector<std::wstring> Texts(HWND dlg) {
  std::vector<std::wstring> texts;
  for (HTREEITEM h : TreeItems(Tree(dlg))) texts.push_back(Base(TreeText(Tree(dlg), h)));
  return texts;
}

// Returns the first match in tree order, so a port listed under two servers is found under the
// first. A missing item is recorded as a failure, but the step goes on with a null handle.
HTREEITEM Find(HWND dlg, const std::wstring& text) {
  for (HTREEITEM h : TreeItems(Tree(dlg)))
    if (Base(TreeText(Tree(dlg), h)) == text) return h;
  ADD_FAILURE() << "no item " << std::string(text.begin(), text.end());
  return nullptr;
}

void Select(HWND dlg, const std::wstring& text) {
  TreeView_SelectItem(Tree(dlg), Find(dlg, text));
}

// The messages are sent, not posted, so the tree has handled the key when this returns and the
// result can be checked on the next line.
void Key(HWND dlg, WORD key) {
  SetFocus(Tree(dlg));
  SendMessageW(Tree(dlg), WM_KEYDOWN, key, 0);
  SendMessageW(Tree(dlg), WM_KEYUP, key, 0);
}

class OptionsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    m_cfg = std::make_unique<CPro2LogCfgClient>();
    // The requests that change jobs need the configuration's owner; the assertion stops the test
    // here if another client still holds it.
    ASSERT_TRUE(m_cfg->IsOwner());
  }
  void TearDown() override {
    // The client gives the configuration up while the server is still running, so it must go
    // before the base class stops the switch.
    m_cfg.reset();
    ServerTest::TearDown();
  }
  // Two jobs: "Cell 4" logging COM 3 and 7 of the own server, and an
  // excluded "Cell 5" with a server that never answers and no ports.
  void MakeJobs() {
    auto first = m_cfg->AddJob();
    ASSERT_TRUE(first);
    first->SetName(L"Cell 4");
    first->SetPathSpec(L"C:\\Z4Logs", L"%Z4\\%COM.LOG");
    // Server 0 with port 0 stands for the own server, which the tree shows as "localhost:0".
    ASSERT_EQ(first->AddHost(0, 0), 1);
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, 3, true);
    jobtext::SetCom(logged, 7, true);
    ASSERT_EQ(first->SetComLogged(0, &logged), 1);
    first->SaveCfg();
    auto second = m_cfg->AddJob();
    ASSERT_TRUE(second);
    second->SetName(L"Cell 5");
    ASSERT_EQ(second->AddHost(kSilentServer, 1), 1);
    second->SetIncluded(false);
    second->SaveCfg();
  }
  void Run(std::vector<Driver::Step> steps) {
    // Marker 0 takes whichever dialog is enabled, so one list of steps can go from the options
    // into the job dialog and back. Each step after a change of dialog must therefore first check
    // for a control that only its dialog has.
    Driver driver(0, std::move(steps));
    Geometry::CGeometryWnd<CPro2LogOptsDlg> dialog(nullptr, m_cfg.get());
    // Blocks until a step closes the dialog, so every list of steps has to end with one that does.
    dialog.DoModal();
    EXPECT_TRUE(driver.Done());
  }
  std::unique_ptr<CPro2LogCfgClient> m_cfg;
};

TEST_F(OptionsTest, TreeShowsTheJobsServersAndPortsAndTheSelectedJob) {
  MakeJobs();
  Run({
      [](HWND dlg) { return TreeItems(Tree(dlg)).size() >= 6; },  // filled after its start timer
      [](HWND dlg) {
        EXPECT_EQ(Texts(dlg), (std::vector<std::wstring>{L"Workplace (this PC)", L"Cell 4", L"localhost:0",
                                                         L"COM3", L"COM7", L"Cell 5", L"127.0.0.2:1"}));
        HWND tree = Tree(dlg);
        EXPECT_EQ(TreeOverlay(Find(dlg, L"Workplace (this PC)"), tree),
                  logtree::kOverlayOff);  // logging is off
        EXPECT_EQ(TreeOverlay(Find(dlg, L"Cell 4"), tree), 0u);
        EXPECT_EQ(TreeOverlay(Find(dlg, L"Cell 5"), tree), logtree::kOverlayOff);  // excluded
        EXPECT_EQ(TreeImage(tree, Find(dlg, L"Workplace (this PC)")), logtree::kImageRoot);
        EXPECT_EQ(TreeImage(tree, Find(dlg, L"Cell 4")), logtree::kImageJob);
        EXPECT_EQ(TreeImage(tree, Find(dlg, L"localhost:0")), logtree::kImageServer);
        EXPECT_EQ(TreeImage(tree, Find(dlg, L"COM3")), logtree::kImageComLogged);
        // Nothing below the root is selected yet, and without a job there is nothing to edit.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_EDIT)));
        Select(dlg, L"COM7");  // an item below a job selects the job
        EXPECT_EQ(ItemText(dlg, IDC_LOGOPT_FOLDER), L"C:\\Z4Logs");
        EXPECT_EQ(ItemText(dlg, IDC_LOGOPT_SPEC), L"%Z4\\%COM.LOG");
        EXPECT_EQ(ItemText(dlg, IDC_SPS_FETCH_AREA), L"Datenbaustein");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_EDIT)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_REMOVE)));
        wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath("test-results/log-options.png"));
        // The root belongs to no job: the settings shown for "Cell 4" must be cleared again and
        // the buttons disabled.
        Select(dlg, L"Workplace (this PC)");
        EXPECT_EQ(ItemText(dlg, IDC_LOGOPT_FOLDER), L"");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_REMOVE)));
        Click(dlg, IDCANCEL);
        return true;
      },
  });
}

TEST_F(OptionsTest, PingsNameTheServersAndMarkTheSilentOne) {
  MakeJobs();
  DWORD start = 0;
  Run({
      [&](HWND dlg) {
        // Set anew each time the step is tried, so the time limit below counts from the last try,
        // when the tree was filled.
        start = GetTickCount();
        return TreeItems(Tree(dlg)).size() >= 6;
      },
      [&](HWND dlg) {
        HWND tree = Tree(dlg);
        HTREEITEM own = Find(dlg, L"localhost:0"), silent = Find(dlg, L"127.0.0.2:1");
        const std::wstring ownText = TreeText(tree, own);
        // "localhost:0" has 11 characters and the blank after it makes 12, so a longer text means
        // that a computer name was added.
        const bool named = ownText.size() > 12 && TreeOverlay(own, tree) == 0;
        const bool marked = TreeOverlay(silent, tree) == logtree::kOverlayNoAnswer;
        // Returning false lets the dialog's loop run on and the pings proceed. After 30 seconds
        // the step goes on regardless, so that the checks below report what is missing instead of
        // the dialog staying open for good. The unsigned difference stays right when the tick
        // count wraps.
        if (!(named && marked) && GetTickCount() - start < 30000) return false;
        EXPECT_TRUE(named) << std::string(ownText.begin(), ownText.end()) << " overlay "
                           << TreeOverlay(own, tree);
        EXPECT_TRUE(marked);
        // The ports of the own server were asked too and the cycle went on.
        const std::wstring com = TreeText(tree, Find(dlg, L"COM7"));
        // The answer time may or may not have arrived by now; both forms are accepted.
        EXPECT_TRUE(com == L"COM7" || com.rfind(L"COM7 [Answer: ", 0) == 0)
            << std::string(com.begin(), com.end());
        Click(dlg, IDCANCEL);
        return true;
      },
  });
}

TEST_F(OptionsTest, SwitchesRenamesAndRemovesThroughTheServer) {
  MakeJobs();
  CPro2LogCfgClient* cfg = m_cfg.get();
  Run({
      [](HWND dlg) { return TreeItems(Tree(dlg)).size() >= 6; },
      [cfg](HWND dlg) {
        // Space on a job includes or excludes it.
        Select(dlg, L"Cell 5");
        Key(dlg, VK_SPACE);
        EXPECT_EQ(TreeOverlay(Find(dlg, L"Cell 5"), Tree(dlg)), 0u);
        // Read back through the client, to show that the key changed the job on the server and not
        // just the overlay in the tree.
        EXPECT_EQ(cfg->GetJob(1)->IsIncluded(), 1);
        Key(dlg, VK_SPACE);
        EXPECT_EQ(cfg->GetJob(1)->IsIncluded(), 0);
        // Both jobs excluded, so switching logging on starts nothing.
        Select(dlg, L"Cell 4");
        Key(dlg, VK_SPACE);
        EXPECT_EQ(cfg->GetJob(0)->IsIncluded(), 0);
        Select(dlg, L"Workplace (this PC)");
        Key(dlg, VK_SPACE);
        EXPECT_EQ(cfg->IsLogging(), 1);
        EXPECT_EQ(TreeOverlay(Find(dlg, L"Workplace (this PC)"), Tree(dlg)), 0u);
        Key(dlg, VK_SPACE);
        EXPECT_EQ(cfg->IsLogging(), 0);
        EXPECT_EQ(TreeOverlay(Find(dlg, L"Workplace (this PC)"), Tree(dlg)), logtree::kOverlayOff);
        return true;
      },
      [cfg](HWND dlg) {
        // F2 on a server refuses; on a job it edits the name.
        Select(dlg, L"127.0.0.2:1");
        Key(dlg, VK_F2);
        // No edit control means that the tree turned the label edit down.
        EXPECT_FALSE(TreeView_GetEditControl(Tree(dlg)));
        Select(dlg, L"Cell 5");
        Key(dlg, VK_F2);
        HWND edit = TreeView_GetEditControl(Tree(dlg));
        EXPECT_TRUE(edit);
        // True and not false: the failure is already recorded, and trying again would not bring
        // the steps to the one that closes the dialog.
        if (!edit) return true;
        SetWindowTextW(edit, L"Cell 5 welding robot");
        // FALSE keeps the typed text; TRUE would cancel the edit.
        TreeView_EndEditLabelNow(Tree(dlg), FALSE);
        EXPECT_EQ(cfg->GetJob(1)->GetName(), L"Cell 5 welding robot");
        EXPECT_TRUE(Find(dlg, L"Cell 5 welding robot"));
        return true;
      },
      [cfg](HWND dlg) {
        Select(dlg, L"localhost:0");
        // A server is selected, but the whole job it belongs to is removed: "Cell 4" goes with its
        // ports, and the other job moves up to index 0.
        Click(dlg, IDC_LOGOPT_REMOVE);
        EXPECT_EQ(cfg->GetJobCount(), 1u);
        EXPECT_EQ(Texts(dlg), (std::vector<std::wstring>{L"Workplace (this PC)", L"Cell 5 welding robot",
                                                         L"127.0.0.2:1"}));
        Click(dlg, IDCANCEL);  // closing saves the configuration
        return true;
      },
  });
  // For the profile reader (check_logoptions_profile.py).
}

TEST_F(OptionsTest, AddShowsTheJobDialogWithItsPreviewAndOkApplies) {
  CPro2LogCfgClient* cfg = m_cfg.get();
  std::wstring folder;
  Run({
      [](HWND dlg) { return TreeItems(Tree(dlg)).size() >= 1; },
      [](HWND dlg) {
        // Posted: the job dialog it runs is driven by the next steps.
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_ADD, BN_CLICKED), 0);
        return true;
      },
      [&](HWND dlg) {
        // The job dialog, its tree filled after its start timer.
        if (!GetDlgItem(dlg, IDC_LOGOPT_PREVIEW) || !TreeView_GetRoot(Tree(dlg))) return false;
        folder = ItemText(dlg, IDC_LOGOPT_FOLDER);  // the program's folder
        // A root folder such as "C:\" ends in a backslash; without this the expected path would
        // have two of them.
        if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        const std::wstring preview = ItemText(dlg, IDC_LOGOPT_PREVIEW);
        const std::wstring start = folder + L"\\192.168.0.1\\Z4[COM01] - ";
        EXPECT_EQ(preview.substr(0, start.size()), start) << std::string(preview.begin(), preview.end());
        EXPECT_EQ(preview.substr(preview.size() - 4), L".LOG");
        EXPECT_EQ(preview.size(), start.size() + 19 + 4);  // "YYYY-MM-DD HH.MM.SS"
        // The example P/N "Part 1234567890": its first four bytes as a number.
        SetDlgItemTextW(dlg, IDC_LOGOPT_SPEC, L"%PND-%PNS.LOG");
        // "Part" is 0x50 0x61 0x72 0x74; read with the first byte highest, 0x50617274 is
        // 1348563572.
        EXPECT_EQ(ItemText(dlg, IDC_LOGOPT_PREVIEW), folder + L"\\1348563572-Part 1234567890.LOG");
        // The port is set before the specification, and the preview is read once both have
        // changed. This specification writes the port as "COM12".
        SetDlgItemTextW(dlg, IDC_LOGOPT_COM, L"12");
        SetDlgItemTextW(dlg, IDC_LOGOPT_SPEC, L"%COM on %SVR.LOG");
        EXPECT_EQ(ItemText(dlg, IDC_LOGOPT_PREVIEW), folder + L"\\COM12 on Z4-Server.LOG");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_PLC_OPTIONS)));
        Click(dlg, IDC_LOGOPT_SEPARATE);
        // Click does not check the box and BM_SETCHECK sends no notification, so both are needed.
        // The state set here is what the server must report as 1 after OK.
        SendDlgItemMessageW(dlg, IDC_LOGOPT_SEPARATE, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_EQ(TreeText(Tree(dlg), TreeView_GetRoot(Tree(dlg))), L"P2L00");
        wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath("test-results/log-job-options.png"));
        Click(dlg, IDOK);
        return true;
      },
      [cfg](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_ADD)) return false;  // back in the options
        EXPECT_EQ(Texts(dlg), (std::vector<std::wstring>{L"Workplace (this PC)", L"P2L00"}));
        auto job = cfg->GetJob(0);
        EXPECT_TRUE(job);
        // Goes on to the next step without using the null job; the missing job has already been
        // recorded as a failure.
        if (!job) return true;
        EXPECT_EQ(job->GetPathSpec(), L"%COM on %SVR.LOG");
        EXPECT_EQ(job->GetSeparateSeams(), 1);
        EXPECT_EQ(job->GetHostCount(), 0u);
        Click(dlg, IDCANCEL);
        return true;
      },
  });
}

TEST_F(OptionsTest, JobDialogUnchecksPortsDeletesServersAndOpensThePlcOptions) {
  MakeJobs();
  CPro2LogCfgClient* cfg = m_cfg.get();
  Run({
      [](HWND dlg) { return TreeItems(Tree(dlg)).size() >= 6; },
      [](HWND dlg) {
        Select(dlg, L"Cell 4");
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_EDIT, BN_CLICKED), 0);
        return true;
      },
      [](HWND dlg) {
        // Waits for the job, its server and both ports; the preview field tells the job dialog
        // from the options dialog, whose tree has the same control number.
        if (!GetDlgItem(dlg, IDC_LOGOPT_PREVIEW) || TreeItems(Tree(dlg)).size() < 4) return false;
        EXPECT_EQ(Texts(dlg), (std::vector<std::wstring>{L"Cell 4", L"localhost:0", L"COM3", L"COM7"}));
        // The delete button is for servers: it stays disabled until one is selected, as the step
        // for "Cell 5" shows.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_DELETE)));
        // Space on each COM port: not logged any more.
        for (const wchar_t* com : {L"COM3", L"COM7"}) {
          Select(dlg, com);
          Key(dlg, VK_SPACE);
          EXPECT_EQ(TreeImage(Tree(dlg), Find(dlg, com)), logtree::kImageComNotLogged);
        }
        SendDlgItemMessageW(dlg, IDC_LOGOPT_PLC, BM_SETCHECK, BST_CHECKED, 0);
        // The box is checked first because Click only sends the notification; the dialog then
        // finds it checked and enables the PLC options.
        Click(dlg, IDC_LOGOPT_PLC);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_PLC_OPTIONS)));
        // Posted, because sending would not return until the PLC options were closed, and the step
        // that closes them can only run after this one has returned.
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_PLC_OPTIONS, BN_CLICKED), 0);
        return true;
      },
      [](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_SPS_TEST)) return false;  // the PLC options of the job
        Click(dlg, IDCANCEL);
        return true;
      },
      [cfg](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_PREVIEW)) return false;
        Click(dlg, IDOK);
        // Read in the same step as the OK click: the ports must have reached the server by the
        // time the sent click returns.
        jobtext::ComSet logged{};
        jobtext::ComSet none{};
        EXPECT_EQ(cfg->GetJob(0)->GetComLogged(0, &logged), 1);
        EXPECT_EQ(logged, none);
        PRO2SPSSETTINGS s{};
        EXPECT_TRUE(cfg->GetJob(0)->GetSpsSettings(&s));
        // The PLC options were left with Cancel, yet the part number is to be fetched.
        EXPECT_EQ(s.fetchPartNumber, 1);
        return true;
      },
      [](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_ADD)) return false;
        Select(dlg, L"Cell 5");
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_EDIT, BN_CLICKED), 0);
        return true;
      },
      [cfg](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_PREVIEW) || TreeItems(Tree(dlg)).size() < 2) return false;
        Select(dlg, L"127.0.0.2:1");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_DELETE)));
        Click(dlg, IDC_LOGOPT_DELETE);
        EXPECT_EQ(Texts(dlg), std::vector<std::wstring>{L"Cell 5"});
        // The server is already gone from the job while the dialog is still open, so deleting does
        // not wait for OK.
        EXPECT_EQ(cfg->GetJob(1)->GetHostCount(), 0u);
        Click(dlg, IDCANCEL);
        return true;
      },
      [](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_ADD)) return false;
        Click(dlg, IDCANCEL);
        return true;
      },
  });
}

TEST_F(OptionsTest, JobDialogAddsAChosenServerAndPingsItsServers) {
  MakeJobs();
  CPro2LogCfgClient* cfg = m_cfg.get();
  DWORD start = 0;
  Run({
      [](HWND dlg) { return TreeItems(Tree(dlg)).size() >= 6; },
      [](HWND dlg) {
        Select(dlg, L"Cell 5");
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_EDIT, BN_CLICKED), 0);
        return true;
      },
      [](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_PREVIEW) || TreeItems(Tree(dlg)).size() < 2) return false;
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_LOGOPT_ADD_SERVER)));
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGOPT_ADD_SERVER, BN_CLICKED), 0);
        return true;
      },
      [](HWND dlg) {
        // The server choice lists the servers the local server knows: itself first.
        HWND list = GetDlgItem(dlg, IDC_CONNECT_LIST);
        // The list is filled some time after its window exists, so an empty one means trying
        // again.
        if (!list || ListView_GetItemCount(list) < 1) return false;
        wchar_t address[64] = {};
        // Columns count from 0, so 2 is the third column, which holds the address.
        ListView_GetItemText(list, 0, 2, address, 64);
        EXPECT_STREQ(address, L"localhost");
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        SetFocus(list);
        Click(dlg, IDOK);
        return true;
      },
      [&](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_PREVIEW)) return false;
        EXPECT_EQ(Texts(dlg), (std::vector<std::wstring>{L"Cell 5", L"127.0.0.2:1", L"localhost:0"}));
        // As with deleting, the added server is in the job before OK is pressed; it comes after
        // the existing one and so has index 1.
        EXPECT_EQ(cfg->GetJob(1)->GetHostCount(), 2u);
        // Taken in a step of its own, which succeeds at the first try with the dialog present, so
        // the tries of the next step do not move the start.
        start = GetTickCount();
        return true;
      },
      [&](HWND dlg) {
        // The job's own ping: the silent server marked, the own one named,
        // with the COM ports it has (none logged yet).
        HWND tree = Tree(dlg);
        HTREEITEM own = Find(dlg, L"localhost:0"), silent = Find(dlg, L"127.0.0.2:1");
        // Seven items are the job, its two servers and the four COM ports found on the own server.
        // All three conditions must hold together, since the answers come in at different times.
        const bool done = TreeOverlay(silent, tree) == logtree::kOverlayNoAnswer &&
                          TreeText(tree, own).size() > 12 && TreeItems(tree).size() >= 7;
        if (!done && GetTickCount() - start < 30000) return false;
        EXPECT_EQ(Texts(dlg), (std::vector<std::wstring>{L"Cell 5", L"127.0.0.2:1", L"localhost:0", L"COM1",
                                                         L"COM2", L"COM3", L"COM4"}));
        EXPECT_EQ(TreeOverlay(silent, tree), logtree::kOverlayNoAnswer);
        EXPECT_EQ(TreeOverlay(own, tree), 0u);
        EXPECT_GT(TreeText(tree, own).size(), 12u) << "no computer name";
        EXPECT_EQ(TreeImage(tree, Find(dlg, L"COM2")), logtree::kImageComNotLogged);
        // COM2 logged from now on: OK gives it to the server.
        Select(dlg, L"COM2");
        Key(dlg, VK_SPACE);
        Click(dlg, IDOK);
        jobtext::ComSet logged{}, two{};
        jobtext::SetCom(two, 2, true);
        // Index 1 is the added "localhost:0"; the silent server has index 0.
        EXPECT_EQ(cfg->GetJob(1)->GetComLogged(1, &logged), 1);
        EXPECT_EQ(logged, two);
        return true;
      },
      [](HWND dlg) {
        if (!GetDlgItem(dlg, IDC_LOGOPT_ADD)) return false;
        Click(dlg, IDCANCEL);
        return true;
      },
  });
}

// The command's road: a thread of its own that holds the configuration
// while the dialog is open and gives it back when it closes.
class CommandTest : public ServerTest {};

BOOL CALLBACK CollectStaticText(HWND h, LPARAM l) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  // Message boxes show their text in static controls. The comparison ignores case, and returning
  // TRUE keeps the enumeration going through all the children.
  if (!lstrcmpiW(cls, L"Static"))
    reinterpret_cast<std::vector<std::wstring>*>(l)->push_back(CWnd::WindowText(h));
  return TRUE;
}

std::vector<std::wstring> StaticTexts(HWND wnd) {
  std::vector<std::wstring> texts;
  EnumChildWindows(wnd, CollectStaticText, (LPARAM)&texts);
  return texts;
}

// Gives up after 400 rounds of 25 ms, about 10 seconds. Messages are pumped between the tries
// instead of just sleeping, so this thread stays responsive while the other one opens its window.
HWND WaitForWindow(const std::function<HWND()>& find) {
  for (int i = 0; i < 400; ++i) {
    if (HWND h = find()) return h;
    wintest::Pump(25);
  }
  return nullptr;
}

HWND FindBox(const wchar_t* caption) {
  return wintest::FindOwnWindow(L"#32770", caption);
}

TEST_F(CommandTest, OpensOnItsThreadAndGivesTheConfigurationBackOnClose) {
  {
    // This client must be destroyed before the command runs: the configuration has one owner at a
    // time, and the dialog's thread could not get it otherwise.
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    auto job = cfg.AddJob();
    ASSERT_TRUE(job);
    job->SetName(L"Thread job");
    job->SaveCfg();
    cfg.Save();
  }
  ShowPro2LogOptions();
  HWND dlg = WaitForWindow([] { return Pro2LogOptionsWindow(); });
  ASSERT_TRUE(dlg);
  EXPECT_NE(GetWindowThreadProcessId(dlg, nullptr), GetCurrentThreadId());
  // The handle only serves as a "found" value here: it is returned once the root and the one job
  // are in the tree.
  ASSERT_TRUE(WaitForWindow([&] { return TreeItems(Tree(dlg)).size() >= 2 ? dlg : nullptr; }));
  EXPECT_EQ(TreeText(Tree(dlg), TreeItems(Tree(dlg))[1]), L"Thread job");
  ShowPro2LogOptions();  // a second command only brings it to the front
  EXPECT_EQ(Pro2LogOptionsWindow(), dlg);
  {
    CPro2LogCfgClient other;  // held by the dialog
    EXPECT_FALSE(other.IsOwner());
  }
  EXPECT_TRUE(ClosePro2LogOptions());
  // The window must be gone when ClosePro2LogOptions returns, so closing waits for the dialog's
  // thread and does not merely ask it to end.
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(Pro2LogOptionsWindow());
  // Given back: another client gets it (once the server has taken the
  // give-back from its queue).
  bool granted = false;
  // Each try makes a temporary client that is destroyed at once, so a refused one does not stand
  // in the way of the next. With 100 ms after each, the 20 tries last about 2 seconds.
  for (int i = 0; i < 20 && !granted; ++i, Sleep(100)) granted = CPro2LogCfgClient().IsOwner();
  EXPECT_TRUE(granted);
}

TEST_F(CommandTest, ARefusedOrSilentServerIsExplained) {
  CPro2LogCfgClient holder;  // another program changes the settings
  ASSERT_TRUE(holder.IsOwner());
  // With the configuration held by another client, the command shows a message box in place of the
  // dialog.
  ShowPro2LogOptions();
  HWND box = WaitForWindow([] { return FindBox(L"Z4Tool"); });
  ASSERT_TRUE(box);
  const std::vector<std::wstring> texts = StaticTexts(box);
  bool said = false;
  for (const std::wstring& t : texts) said = said || t.find(L"cannot be changed now") != std::wstring::npos;
  EXPECT_TRUE(said);
  // ClosePro2LogOptions has to work for the message box too, and no options window may be left
  // behind.
  EXPECT_TRUE(ClosePro2LogOptions());
  EXPECT_FALSE(Pro2LogOptionsWindow());

  // Given back first, so that in the second half the missing server is the only reason for the
  // refusal.
  holder.Done();
  StopServer();  // the server is gone: the same explanation
  ShowPro2LogOptions();
  box = WaitForWindow([] { return FindBox(L"Z4Tool"); });
  EXPECT_TRUE(box);
  EXPECT_TRUE(ClosePro2LogOptions());
}

}  // namespace
