#include <winsock2.h>

#include "app/shell/ServerObjects.h"

#include <new>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "server/switch/SwitchServerObject.h"
#include "server/switch/NetSwitch.h"

namespace z4 {

bool StartSwitch(uint16_t port) {
  SetServerObjectFactory(CSwitchServerObject::Make);
  CNetSwitch::Create(port);
  CNetSwitch* sw = CNetSwitch::Instance();
  return sw && sw->Started();
}

void DestroySwitch() { CNetSwitch::Destroy(); }

bool EnsureGlobalClient() {
  return CZ4ToolClient::Global() || new (std::nothrow) CZ4ToolClient != nullptr;
}

void DeleteGlobalClient() { CZ4ToolClient::DestroyGlobal(); }

void MarkServerProcess() { SetServerProcess(TRUE); }

BOOL SwitchLoggingOnOff(bool on) {
  CZ4ToolClient* client = new (std::nothrow) CZ4ToolClient;
  if (!client) return FALSE;
  BOOL done = client->Pro2LogOnOff(on ? TRUE : FALSE);
  delete client;
  return done;
}

}  // namespace z4
