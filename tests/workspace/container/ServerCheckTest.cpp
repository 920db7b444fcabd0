// The check of another computer's server, against the real switch and
// server object of this process and a second switch with its real server
// object on a loopback address of its own: a computer removed while its
// first check runs, and a window closed while one waits for a server that
// never answers, leave that server held for nobody and the window goes at
// once.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/frame.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

namespace {

using wintest::PumpUntil;

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// A free TCP port of a loopback address (network byte order address).
uint16_t FreePort(uint32_t address) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  int length = sizeof a;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  closesocket(s);
  return port;
}

// A computer whose server takes the link and never answers a packet.
class SilentServer {
 public:
  explicit SilentServer(uint32_t address) {
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    int length = sizeof a;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 4) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
      for (;;) {
        SOCKET s = accept(m_listener, nullptr, nullptr);
        if (s == INVALID_SOCKET) return;
        ++m_links;
        m_accepted.push_back(s);  // read by nobody, closed at the end
      }
    });
  }
  ~SilentServer() {
    closesocket(m_listener);
    if (m_thread.joinable()) m_thread.join();
    for (SOCKET s : m_accepted) closesocket(s);
  }
  uint16_t Port() const { return m_port; }
  int Links() const { return m_links.load(); }

 private:
  SOCKET m_listener = INVALID_SOCKET;
  uint16_t m_port = 0;
  std::atomic<int> m_links{0};
  std::vector<SOCKET> m_accepted;
  std::thread m_thread;
};

class ServerCheck : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = Wide(z4test::ScratchDir()) + L"\\" +
               Wide(testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    DeleteFileW((m_folder + L"user.INI").c_str());
    m_profile.SetPath(m_folder + L"user.INI");
    m_profile.WriteInt(L"Ports", L"local", 0);
    DeleteFileW((m_folder + L"activity.log").c_str());
    ASSERT_TRUE(m_log.Open((m_folder + L"activity.log").c_str()));
    m_local = std::make_unique<switchtest::CInProcessSwitch>(L"Check");
    ASSERT_TRUE(m_local->Start(MakeObject));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ServerCheckFrame";
    RegisterClassW(&wc);
    m_frameWnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                 600, nullptr, nullptr, nullptr, nullptr);
    m_frame.Attach(m_frameWnd);
  }
  void TearDown() override {
    if (m_container) m_container->DestroyWindow();
    m_frame.Detach();
    DestroyWindow(m_frameWnd);
    m_remote.reset();
    m_local.reset();
    z4::SetProgramFolderOverride(L"");
    m_log.Close();
  }
  void Open() {
    WorkspaceSetup setup;
    setup.log = &m_log;
    setup.profile = &m_profile;
    setup.prompt = &m_prompt;
    m_container = CreateWorkspaceContainer(&m_frame, 59648, setup);
    ASSERT_NE(m_container, nullptr);
  }
  // The other computer: a switch with the real server object on 127.0.0.2;
  // its ports are known and closed, so that the window opens none of them.
  void StartRemote() {
    m_remoteIp = htonl(0x7F000002);
    m_remotePort = FreePort(m_remoteIp);
    ASSERT_NE(m_remotePort, 0);
    for (unsigned n = 1; n < 100; ++n)
      m_profile.WriteInt(
          L"Ports", (L"COM" + std::to_wstring(n) + L"@127.0.0.2:" + std::to_wstring(m_remotePort)).c_str(),
          40);
    SwitchOptions o;
    o.pipeName = L"\\\\.\\Pipe\\Z4TEST_CheckRemote_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    o.port = m_remotePort;
    o.tcpAddress = m_remoteIp;
    o.firewallEntries = false;
    o.serverObject = MakeObject;
    m_remote = std::make_unique<CNetSwitch>(o);
    ASSERT_TRUE(m_remote->Started());
  }
  // Who holds the other computer's server, as its server tells it.
  std::string RemoteHolder() {
    SERVER_INFO info{};
    if (!CZ4ToolClient::Global()->GetServerInfo("127.0.0.2", m_remotePort, &info, 10000))
      return "<no answer>";
    return info.holderName;
  }
  // The other computer's server tells no holder. A registration is given
  // back by a packet that has no answer and the question goes its own way
  // to that server: the release is waited for, for a while.
  bool HeldByNobody() {
    return PumpUntil([&] { return RemoteHolder().empty(); }, 30000);
  }
  // Every check has ended and the window has taken every answer.
  bool ChecksSettled() {
    MSG msg;
    return CZ4ToolClient::Global()->Holds() == 0 &&
           !PeekMessageW(&msg, m_container->m_hWnd, CWorkspaceContainer::WM_SERVER_INFO,
                         CWorkspaceContainer::WM_SERVER_INFO, PM_NOREMOVE);
  }
  void Disconnect(uint32_t computer) {
    ASSERT_TRUE(m_container->SelectItem(computer));
    ::SetFocus(m_container->Tree());
    m_container->SendMessage(WM_COMMAND, ID_DISCONNECT_SERVER, 0);
  }

  std::wstring m_folder;
  z4::CProfile m_profile;
  CLogFile m_log;
  CQuietPrompt m_prompt;
  std::unique_ptr<switchtest::CInProcessSwitch> m_local;
  std::unique_ptr<CNetSwitch> m_remote;
  uint32_t m_remoteIp = 0;
  uint16_t m_remotePort = 0;
  HWND m_frameWnd = nullptr;
  CWnd m_frame;
  CWorkspaceContainer* m_container = nullptr;
};

// Connect, and Disconnect before the first check has come back: the check
// registers with the server after the computer went, and its answer finds
// no computer; the server is held by nobody all the same. Connected again,
// the computer is this window's until Disconnect gives it back.
TEST_F(ServerCheck, DisconnectWhileTheFirstCheckRunsLeavesTheServerHeldByNobody) {
  ASSERT_NO_FATAL_FAILURE(StartRemote());
  ASSERT_NO_FATAL_FAILURE(Open());
  CWorkspaceModel& m = m_container->Model();
  ASSERT_EQ(RemoteHolder(), "");

  const uint32_t first = m_container->AddComputer(m_remoteIp, m_remotePort);
  ASSERT_NE(first, kTreeItemNone);
  ASSERT_NE(reinterpret_cast<const ComputerRecord*>(m.Store().Payload(first))->thread, 0u) << "no check runs";
  ASSERT_NO_FATAL_FAILURE(Disconnect(first));
  ASSERT_EQ(m.FindComputerItem(m_remoteIp, m_remotePort), kTreeItemNone);
  ASSERT_TRUE(PumpUntil([&] { return ChecksSettled(); }, 60000));
  EXPECT_TRUE(HeldByNobody()) << "the removed computer's check keeps the server: " << RemoteHolder();

  // The same computer connected for good: held by this window, labelled by
  // its server, and given back by Disconnect.
  const uint32_t again = m_container->AddComputer(m_remoteIp, m_remotePort);
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto* rec = reinterpret_cast<const ComputerRecord*>(m.Store().Payload(again));
        return rec && rec->connected && !rec->thread;
      },
      60000));
  EXPECT_NE(RemoteHolder(), "");
  ASSERT_NO_FATAL_FAILURE(Disconnect(again));
  ASSERT_TRUE(PumpUntil([&] { return ChecksSettled(); }, 60000));
  EXPECT_TRUE(HeldByNobody()) << RemoteHolder();
}

// The window closes while its check of a computer waits for a server that
// never answers: it goes without waiting for that check, which ends on its
// own afterwards. A window closed before the answer of a server that does
// answer came leaves that server held by nobody.
TEST_F(ServerCheck, ClosingTheWindowNeverWaitsForACheckAndReleasesWhatItTook) {
  SilentServer silent(htonl(0x7F000004));
  ASSERT_NE(silent.Port(), 0);
  for (unsigned n = 1; n < 100; ++n)
    m_profile.WriteInt(
        L"Ports", (L"COM" + std::to_wstring(n) + L"@127.0.0.4:" + std::to_wstring(silent.Port())).c_str(),
        40);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(m_container->AddComputer(htonl(0x7F000004), silent.Port()), kTreeItemNone);
  // The check's registration waits for its answer.
  ASSERT_TRUE(
      PumpUntil([&] { return silent.Links() > 0 && CZ4ToolClient::Global()->SlotsInUse() > 0; }, 30000));
  m_container->DestroyWindow();
  m_container = nullptr;
  EXPECT_GT(CZ4ToolClient::Global()->SlotsInUse(), 0) << "the window waited for the check";
  EXPECT_TRUE(PumpUntil([&] { return CZ4ToolClient::Global()->Holds() == 0; }, 60000));

  ASSERT_NO_FATAL_FAILURE(StartRemote());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(m_container->AddComputer(m_remoteIp, m_remotePort), kTreeItemNone);
  m_container->DestroyWindow();
  m_container = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return CZ4ToolClient::Global()->Holds() == 0; }, 60000));
  EXPECT_TRUE(HeldByNobody()) << "the closed window's check keeps the server: " << RemoteHolder();
}

}  // namespace
