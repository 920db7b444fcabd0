#pragma once
// The servers the local server knows (class Z4SvrList): a copy of its list.
// The only class that sets error information for its failures.
#include <Z4Logs.h>

#include <memory>

#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/com/DualObject.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

class CZ4SvrList : public com::CDualObject<IZ4SvrList, &IID_IZ4SvrList, &kZ4LogsTypeLib> {
 public:
  CZ4SvrList();
  // Filled before it is handed out.
  void Fill(const SERVER_LIST& list) { *m_list = list; }

  STDMETHODIMP get_nServers(short* v) override;
  STDMETHODIMP get_SvrInfo(short nSvr, IZ4SvrInfo** v) override;

 private:
  std::unique_ptr<SERVER_LIST> m_list;
};

}  // namespace z4::automation
