#pragma once
// One server (class Z4SvrInfo): a copy of its record, and on demand the COM
// ports that exist on it, asked from that server at most every 5 s.
#include <Z4Logs.h>

#include <mutex>
#include <vector>

#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/com/DualObject.h"
#include "foundation/threads/TimeLimit.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

class CZ4SvrInfo : public com::CDualObject<IZ4SvrInfo, &IID_IZ4SvrInfo, &kZ4LogsTypeLib> {
 public:
  // Filled before it is handed out.
  void Fill(const SERVER_INFO& info) { m_info = info; }

  STDMETHODIMP get_IPAddr(BSTR* v) override;
  STDMETHODIMP get_Port(short* v) override;
  STDMETHODIMP get_SvrName(BSTR* v) override;
  STDMETHODIMP get_SvrVersion(BSTR* v) override;
  STDMETHODIMP get_nComPorts(short* v) override;
  STDMETHODIMP get_ComPortNumber(short index, short* v) override;

 private:
  SERVER_INFO m_info{};
  std::mutex m_lock;  // the port list and its age
  std::vector<uint8_t> m_ports;
  CTimeLimit m_portsAge;  // expired: ask the server
};

}  // namespace z4::automation
