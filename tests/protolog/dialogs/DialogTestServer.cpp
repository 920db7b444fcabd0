/*
 * Starts a server inside the test process for each test and drives dialogs that block the test's
 * thread in a modal loop. SetUp installs the logging jobs before the switch starts, and TearDown
 * stops the server before the rest is taken apart. A Driver's timer reaches Tick through the modal
 * loop; Tick finds the dialog with FindDialog and runs the current step on it. The timer finds its
 * Driver through one static pointer, so only one Driver may live at a time.
 */
#include "tests/protolog/dialogs/DialogTestServer.h"

#include <cstdlib>

#include "classlib/window/WindowLib.h"
#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "protolog/jobs/LoggingJobs.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "server/standin/StandInServer.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/workspace/container/TreeReading.h"

namespace dlgtest {

void ServerTest::SetUp() {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  wchar_t full[MAX_PATH];
  GetFullPathNameW((L"logopts_" + std::wstring(test.begin(), test.end()) + L".ini").c_str(), MAX_PATH, full,
                   nullptr);
  m_profilePath = full;
  // The file is named after the test, so a rerun would find its own old jobs here; deleting it
  // starts each run with an empty profile.
  DeleteFileW(m_profilePath.c_str());
  m_profile.SetPath(m_profilePath);
  m_switch = std::make_unique<switchtest::CInProcessSwitch>(L"LOGOPTS");
  // The switch takes the logging jobs over when it starts.
  protolog::InstallLoggingJobs(&m_profile, nullptr);
  ASSERT_TRUE(m_switch->Start([] { return static_cast<ISwitchServerObject*>(new CStandInServer()); }));
  protolog::StartProtocolLogging();
}

void ServerTest::StopServer() {
  // Leaves m_switch set, so TearDown calls StopSwitch again after a test that stopped the server
  // itself.
  if (m_switch) m_switch->StopSwitch();
}

void ServerTest::TearDown() {
  StopServer();
  protolog::StopProtocolLogging();
  m_switch.reset();
  protolog::RemoveLoggingJobs();
}

namespace {
struct FindArgs {
  int marker;
  HWND found;
};
BOOL CALLBACK FindDialog(HWND h, LPARAM l) {
  auto* args = reinterpret_cast<FindArgs*>(l);
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  // "#32770" is the window class of Windows dialogs. Returning FALSE ends the enumeration at the
  // first match.
  if (!lstrcmpW(cls, L"#32770") && IsWindowVisible(h) && IsWindowEnabled(h) &&
      (!args->marker || GetDlgItem(h, args->marker))) {
    args->found = h;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

Driver::Driver(int marker, std::vector<Step> steps) : m_marker(marker), m_steps(std::move(steps)) {
  s_self = this;
  m_timer = SetTimer(nullptr, 0, 40, Tick);
}

Driver::~Driver() {
  KillTimer(nullptr, m_timer);
  s_self = nullptr;
}

void CALLBACK Driver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  Driver* self = s_self;
  // A step may run a message loop of its own, which dispatches this timer again; m_busy keeps a
  // step from being entered twice.
  if (!self || self->m_busy || self->Done()) return;
  FindArgs args{self->m_marker, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&args));
  if (!args.found) return;
  self->m_busy = true;
  if (self->m_steps[self->m_next](args.found)) ++self->m_next;
  self->m_busy = false;
}

std::wstring ItemText(HWND dlg, int id) {
  return CWnd::WindowText(GetDlgItem(dlg, id));
}

std::vector<HTREEITEM> TreeItems(HWND tree) {
  std::vector<HTREEITEM> items;
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM h) {
    for (; h; h = TreeView_GetNextSibling(tree, h)) {
      items.push_back(h);
      walk(TreeView_GetChild(tree, h));
    }
  };
  walk(TreeView_GetRoot(tree));
  return items;
}

std::wstring TreeText(HWND tree, HTREEITEM item) {
  return treetest::Text(tree, item);
}

UINT TreeOverlay(HTREEITEM item, HWND tree) {
  // The overlay index lies in bits 8 to 11 of the state: 0x0200 gives 2, and 0 means no overlay.
  return (TreeView_GetItemState(tree, item, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK) >> 8;
}

int TreeImage(HWND tree, HTREEITEM item) {
  TVITEMW it{};
  it.mask = TVIF_IMAGE;
  it.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&it);
  return it.iImage;
}

void Click(HWND dlg, int id) {
  // Only notifies the dialog, and returns when it has handled the click; a check box does not
  // change its state by this.
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

}  // namespace dlgtest
