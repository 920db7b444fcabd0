// The server role with its real switch and server object: a client of this
// process reads a block of the simulated machine through Z4Tool.exe running
// as the service, and through the hidden server process of Windows 9x.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/protocol/PacketReader.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "devicelink/remote/RemoteComPort.h"
#include "protolog/jobs/LogCfgClient.h"
#include "tests/app/RoleRunner.h"
#include "tests/devicelink/serial/SimControl.h"

using namespace roles;

namespace {

DWORD ServiceProcessId() {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) return 0;
  DWORD pid = 0;
  if (SC_HANDLE svc = OpenServiceW(scm, L"Z4Tool Server", SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS_PROCESS st{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&st), sizeof(st), &needed))
      pid = st.dwProcessId;
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
  return pid;
}

std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The name the machine reports: group 0's directory block from byte 129,
// 30 characters without the blanks at their end.
std::string MachineName() {
  std::string name = z4sim::GetBlock(0, 0x20).substr(129, 30);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

int CountInSimLog(const std::string& what) {
  const std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  int n = 0;
  for (size_t p = 0; (p = log.find("\"what\": \"" + what + "\"", p)) != std::string::npos; ++p) ++n;
  return n;
}

// Whether the condition came true within ms (looked at every 20 ms).
template <typename Condition>
bool WaitUntil(Condition condition, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
  return true;
}

// Another computer's switch over TCP, as far as the packets go: it sends
// requests of its client 5 to this computer's server and reads the answers.
class TcpPeer {
 public:
  explicit TcpPeer(uint16_t port) : m_port(port) {
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      closesocket(m_socket);
      m_socket = INVALID_SOCKET;
    }
    DWORD ms = 10000;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
  }
  ~TcpPeer() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
  }
  bool Connected() const { return m_socket != INVALID_SOCKET; }
  // RMTE_CMD_IS_PRO2LOGABLE for the COM port: FALSE when no answer came.
  bool AskLogable(unsigned com, bool* logable, std::string* name) {
    RMTE_IS_PRO2LOGABLE body{};
    body.code = RMTE_CMD_IS_PRO2LOGABLE;
    body.com = com;
    PACKET_HEADER h{};
    h.id = uint16_t(PACKET_ID_COM + com);
    h.dst = SW_ADDR{kEndpointRemoteServer, m_port, 0x0100007F};
    h.src = SW_ADDR{5, 0, 0};
    h.sequence = ++m_sequence;
    h.length = sizeof(body);
    h.Seal();
    std::vector<uint8_t> out(sizeof(h) + sizeof(body));
    std::memcpy(out.data(), &h, sizeof(h));
    std::memcpy(out.data() + sizeof(h), &body, sizeof(body));
    if (send(m_socket, reinterpret_cast<const char*>(out.data()), int(out.size()), 0) != int(out.size()))
      return false;
    for (;;) {
      while (m_next < m_packets.size()) {
        const Z4Packet& p = m_packets[m_next++];
        if (p.header.id != h.id || p.header.sequence != h.sequence || p.body.size() != sizeof(body)) continue;
        *logable = p.body[8] != 0;
        const char* text = reinterpret_cast<const char*>(&p.body[9]);
        name->assign(text, strnlen(text, 260));
        return true;
      }
      m_packets.clear();
      m_next = 0;
      char buffer[4096];
      const int n = recv(m_socket, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      m_reader.Feed(buffer, size_t(n), m_packets);
    }
  }

 private:
  uint16_t m_port;
  SOCKET m_socket = INVALID_SOCKET;
  uint32_t m_sequence = 100;
  CPacketReader m_reader;
  std::vector<Z4Packet> m_packets;
  size_t m_next = 0;
};

class ServerWithMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    StartClean();
  }
  void TearDown() override {
    CZ4ToolClient::DestroyGlobal();
    ForceWin9xRendezvous(FALSE);
    if (com) RemoveService();
  }
  // Holds the server's ports, reads one block and lets go again; the id of
  // the server process that answered.
  DWORD ReadThroughServer() {
    CZ4ToolClient* client = new CZ4ToolClient;
    CRemoteComPort port(0, 0, com);
    EXPECT_EQ(port.InitCom(7), 7u) << port.LastError();
    uint8_t block[256] = {};
    EXPECT_TRUE(port.ReadBlock(MakeDevAddr(0, 0, 0, 3, 0x2A, 2000), block)) << port.LastError();
    EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(3, 0x2A));
    port.CloseCom();
    DWORD pid = client->ServerProcessId();
    CZ4ToolClient::DestroyGlobal();
    return pid;
  }
  unsigned com = 0;
};

}  // namespace

TEST_F(ServerWithMachine, ClientReadsABlockThroughTheServerRunningAsTheService) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000));
  const DWORD service = ServiceProcessId();
  ASSERT_NE(service, 0u);
  EXPECT_EQ(ReadThroughServer(), service);

  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
  EXPECT_EQ(Messages(), "");
}

TEST_F(ServerWithMachine, Windows9xHiddenServerServesThroughTheRegistryRendezvous) {
  Windows98ForTheProgram win98;
  HANDLE server = StartZ4Tool(L"/SERVICE");
  ASSERT_NE(server, nullptr);
  EndIfLeft endIfLeft{server};
  ASSERT_TRUE(WaitFor([] { return PublishedServerValue(L"HSP") != 0; }, 10000));
  const DWORD pid = PublishedServerValue(L"PID");
  EXPECT_EQ(pid, GetProcessId(server));

  // This process takes the Windows 9x way too: the pipe's write end from
  // the registry, duplicated out of the server process.
  ForceWin9xRendezvous(TRUE);
  EXPECT_EQ(ReadThroughServer(), pid);
  ForceWin9xRendezvous(FALSE);

  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  ASSERT_EQ(WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(server, &code);
  EXPECT_EQ(code, 0u);  // ended by its message, not by force
  EXPECT_EQ(PublishedServerValue(L"HSP"), 0u);
  EXPECT_EQ(ServiceState(), "NONE");
  EXPECT_EQ(Messages(), "");
}

TEST_F(ServerWithMachine, TheServiceKeepsTheLoggingJobsOfItsProfile) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000));
  new CZ4ToolClient;
  std::wstring section;
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    const uint32_t index = cfg.GetJobCount();
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    section = job->GetName();  // a new job is named by its section
    EXPECT_EQ(section.compare(0, 3, L"P2L"), 0);
    job->SetName(L"Service job");
    ASSERT_EQ(job->AddHost(0, 0), 1);
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, int(com), true);
    ASSERT_EQ(job->SetComLogged(0, &logged), 1);
    ASSERT_EQ(cfg.LogOn(), 1);
    // Logging is on in the service for every client that asks.
    EXPECT_TRUE(WaitFor([] { return CZ4ToolClient::Global()->IsPro2LogOn() == TRUE; }, 15000));
    for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
    EXPECT_EQ(cfg.LogOff(), 1);
    EXPECT_TRUE(WaitFor([] { return CZ4ToolClient::Global()->IsPro2LogOn() == FALSE; }, 15000));
    cfg.Save();
    EXPECT_EQ(cfg.GetJobCount(), index + 1);  // answered after the save, which has no answer
    const std::string header = "[" + std::string(section.begin(), section.end()) + "]";
    auto profileText = [] {
      std::ifstream in{std::filesystem::path(ProfilePath())};
      return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    EXPECT_NE(profileText().find(header), std::string::npos);
    EXPECT_NE(profileText().find("Pro2JobName=Service job"), std::string::npos);
    EXPECT_TRUE(cfg.DeleteJob(index));
    EXPECT_EQ(profileText().find(header), std::string::npos);
  }
  CZ4ToolClient::DestroyGlobal();
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
}

// The service starts the logging jobs of its profile only while no user but
// an administrator may change that file: otherwise any user could make it
// write files and reach PLCs where they like. The jobs and the switch stay
// as they were stored.
TEST_F(ServerWithMachine, TheServiceStartsNoLoggingJobsOfAProfileOthersMayChange) {
  auto startService = [] {
    ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
    ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
    ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000));
    new CZ4ToolClient;
  };
  auto stopService = [] {
    CZ4ToolClient::DestroyGlobal();
    ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
    ASSERT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
  };
  auto loggingOn = [] { return CZ4ToolClient::Global()->IsPro2LogOn() == TRUE; };
  // Logging is on before switching it has ended; a switch asked for
  // meanwhile is refused.
  auto switchEnded = [](CPro2LogCfgClient& cfg) {
    for (int i = 0; i < 1500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
  };
  ASSERT_NO_FATAL_FAILURE(startService());
  uint32_t index = 0;
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    index = cfg.GetJobCount();
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    job->SetName(L"Guarded job");
    ASSERT_EQ(job->AddHost(0, 0), 1);
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, int(com), true);
    ASSERT_EQ(job->SetComLogged(0, &logged), 1);
    ASSERT_EQ(cfg.LogOn(), 1);
    ASSERT_TRUE(WaitFor(loggingOn, 15000));
    switchEnded(cfg);
    cfg.Save();
  }
  ASSERT_NO_FATAL_FAILURE(stopService());

  const std::wstring usual = AccessList(ProfilePath());
  ASSERT_FALSE(usual.empty());
  ASSERT_TRUE(SetAccessList(ProfilePath(), L"D:(A;;FA;;;WD)"));
  static size_t logBefore;
  logBefore = ActivityLog("Z4ToolServer.Log").size();
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_TRUE(WaitFor(
      [] {
        return ActivityLog("Z4ToolServer.Log").find("Logging does not start: ", logBefore) !=
               std::string::npos;
      },
      15000))
      << ActivityLog("Z4ToolServer.Log").substr(logBefore);
  const std::string log = ActivityLog("Z4ToolServer.Log").substr(logBefore);
  EXPECT_NE(log.find("who is not an administrator"), std::string::npos) << log;
  EXPECT_FALSE(loggingOn());
  // No tray runs: the users learn it from the event log.
  if (KeepsEventLog()) {
    ASSERT_TRUE(WaitFor(
        [] {
          return EventLog().find("ReportEventW L\"Logging\\r\\nLogging does not start: ") !=
                 std::string::npos;
        },
        10000))
        << EventLog();
  }
  {
    // Switching on is refused too; the stored job is still there.
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    EXPECT_EQ(cfg.GetJobCount(), index + 1);
    switchEnded(cfg);
    ASSERT_EQ(cfg.LogOn(), 1);
    switchEnded(cfg);
    EXPECT_FALSE(loggingOn());
  }
  ASSERT_NO_FATAL_FAILURE(stopService());
  EXPECT_NE(ActivityLog("Z4ToolServer.Log").find("Logging does not start: ", logBefore + log.size()),
            std::string::npos);

  // Back to the file's usual permissions: the stored switch holds again.
  ASSERT_TRUE(SetAccessList(ProfilePath(), usual.c_str()));
  ASSERT_NO_FATAL_FAILURE(startService());
  EXPECT_TRUE(WaitFor(loggingOn, 15000));
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    switchEnded(cfg);
    EXPECT_EQ(cfg.LogOff(), 1);
    EXPECT_TRUE(WaitFor([] { return CZ4ToolClient::Global()->IsPro2LogOn() == FALSE; }, 15000));
    EXPECT_TRUE(cfg.DeleteJob(index));
  }
  ASSERT_NO_FATAL_FAILURE(stopService());
}

// The log job options' "Probe ports" asks the server whether the machine on
// each port can log; a port that a client holds, opened as the type its
// machine has, keeps its line and serves the holder as before.
TEST_F(ServerWithMachine, TheLoggingJobsProbeOfPortsLeavesAPortItsHolderOpenedAlone) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000));
  new CZ4ToolClient;
  {
    CRemoteComPort port(0, 0, com);
    ASSERT_EQ(port.InitCom(7), 7u) << port.LastError();
    const int baud = z4sim::LastLineSettings().baud;
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    const uint32_t index = cfg.GetJobCount();
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    ASSERT_EQ(job->AddHost(0, 0), 1);
    EXPECT_EQ(job->IsLogable(0, 0, com), L"");
    EXPECT_EQ(z4sim::LastLineSettings().baud, baud);
    uint8_t block[256] = {};
    EXPECT_TRUE(port.ReadBlock(MakeDevAddr(0, 0, 0, 3, 0x2A, 2000), block)) << port.LastError();
    EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(3, 0x2A));
    port.CloseCom();
    EXPECT_TRUE(cfg.DeleteJob(index));
  }
  CZ4ToolClient::DestroyGlobal();
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
  EXPECT_EQ(Messages(), "");
}

// Another computer asks, again and again, whether the machine on a port the
// service logs can log, while the machine goes silent and comes back twice:
// every query is answered from the logging link (its name while the link
// runs, no while it is down), the service stays up and logging resumes.
TEST_F(ServerWithMachine, APeerAsksAboutALoggedPortWhileTheMachineGoesAndComes) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000));
  const DWORD service = ServiceProcessId();
  new CZ4ToolClient;
  uint32_t index = 0;
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    index = cfg.GetJobCount();
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    job->SetPathSpec((std::filesystem::current_path() / "peerquerylogs").wstring(), L"%COM\\%Z4.LOG");
    ASSERT_EQ(job->AddHost(0, 0), 1);
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, int(com), true);
    ASSERT_EQ(job->SetComLogged(0, &logged), 1);
    ASSERT_EQ(cfg.LogOn(), 1);
    for (int i = 0; i < 1500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
  }
  ASSERT_TRUE(
      WaitFor([] { return z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging") == "true"; }, 30000));
  const std::string expected = MachineName();
  TcpPeer peer(ServerPort());
  ASSERT_TRUE(peer.Connected());
  bool logable = false;
  std::string name;
  ASSERT_TRUE(WaitUntil([&] { return peer.AskLogable(com, &logable, &name) && logable; }, 30000));
  EXPECT_EQ(name, expected);

  std::atomic<bool> stop{false};
  std::atomic<int> named{0}, refused{0}, wrong{0}, unanswered{0};
  std::thread asking([&] {
    while (!stop) {
      bool yes = false;
      std::string said;
      if (!peer.AskLogable(com, &yes, &said)) {
        ++unanswered;
        return;
      }
      if (yes) {
        ++named;
        if (said != expected) ++wrong;
      } else {
        ++refused;
        if (!said.empty()) ++wrong;
      }
    }
  });
  const int logOns = CountInSimLog("log on");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int refusedBefore = refused;
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"silence\", \"ms\": 3000}");
    EXPECT_TRUE(WaitUntil([&] { return refused.load() > refusedBefore || unanswered.load() > 0; }, 20000))
        << "the link's loss was never answered";
    const int namedAtLoss = named;
    EXPECT_TRUE(WaitUntil([&] { return named.load() > namedAtLoss || unanswered.load() > 0; }, 60000))
        << "the link did not come back";
  }
  stop = true;
  asking.join();
  EXPECT_EQ(unanswered.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(CountInSimLog("log on"), logOns + 2);
  EXPECT_EQ(z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging"), "true");
  EXPECT_EQ(ServiceState(), "RUNNING");
  EXPECT_EQ(ServiceProcessId(), service);
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    EXPECT_EQ(cfg.LogOff(), 1);
    for (int i = 0; i < 1500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
    EXPECT_TRUE(cfg.DeleteJob(index));
  }
  CZ4ToolClient::DestroyGlobal();
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
  EXPECT_EQ(Messages(), "");
}
