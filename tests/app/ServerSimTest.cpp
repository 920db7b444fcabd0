// The server role with its real switch and server object: a client of this
// process reads a block of the simulated machine through Z4Tool.exe running
// as the service, and through the hidden server process of Windows 9x.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/remote/RemoteComPort.h"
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
  struct EndIfLeft {
    HANDLE process;
    ~EndIfLeft() {
      TerminateProcess(process, 99);  // nothing when it has ended
      CloseHandle(process);
    }
  } endIfLeft{server};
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
