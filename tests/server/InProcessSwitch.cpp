/*
 * Runs a packet switch inside the test process: the constructor picks a pipe name, Start builds
 * the switch and then the client, and the destructor undoes these steps in reverse.
 */
#include "tests/server/InProcessSwitch.h"

#include <windows.h>

#include <atomic>
#include <cwchar>

#include "devicelink/client/Z4ToolClient.h"
#include "server/switch/NetSwitch.h"

namespace switchtest {

namespace {
std::atomic<int> g_count{0};
}

CInProcessSwitch::CInProcessSwitch(const wchar_t* tag) {
  WSADATA d;
  WSAStartup(MAKEWORD(2, 2), &d);
  wchar_t name[128];
  // The first object tagged log in process 1234 gets a name ending in log_1234_1_, the next one
  // log_1234_2_.
  swprintf(name, 128, L"\\\\.\\Pipe\\Z4TEST_%ls_%u_%d_", tag, GetCurrentProcessId(), ++g_count);
  m_pipe = name;
  SetServerPipeName(m_pipe.c_str());
}

CInProcessSwitch::~CInProcessSwitch() {
  if (m_client) CZ4ToolClient::DestroyGlobal();
  StopSwitch();
  SetServerPipeName(nullptr);
}

bool CInProcessSwitch::Start(ServerObjectFactory serverObject) {
  SwitchOptions o;
  o.pipeName = m_pipe;
  o.port = 0;  // no TCP here
  o.tcpAddress = htonl(INADDR_LOOPBACK);
  o.firewallEntries = false;
  o.serverObject = serverObject;
  // The new switch is constructed before the assignment destroys an old one, so call StopSwitch
  // before starting again.
  m_switch = std::make_unique<CNetSwitch>(o);
  // A restart after StopSwitch reuses the client made by the first Start.
  if (!m_client) {
    new CZ4ToolClient;  // the process's global client
    m_client = true;
  }
  return m_switch->Started();
}

void CInProcessSwitch::StopSwitch() {
  m_switch.reset();
}

bool CInProcessSwitch::Started() const {
  return m_switch && m_switch->Started();
}

}  // namespace switchtest
