#pragma once
// The server object as the packet switch owns it.
#include "devicelink/serverobject/Z4ToolServer.h"
#include "server/switch/ServerObjectLink.h"

class CSwitchServerObject : public ISwitchServerObject {
 public:
  HANDLE InboundPipe() override { return m_server.InboundWriteHandle(); }
  void GetHolder(char name[128], SW_ADDR* address) override { m_server.GetHolder(name, address); }
  CZ4ToolServer& Server() { return m_server; }

  // The factory for SetServerObjectFactory and SwitchOptions.
  static ISwitchServerObject* Make() { return new CSwitchServerObject; }

 private:
  CZ4ToolServer m_server;
};
