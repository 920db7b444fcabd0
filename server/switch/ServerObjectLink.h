#pragma once
// What the switch needs of the server object it owns: the object's inbound
// pipe (the switch links itself to it as its only pipe client) and the client
// that holds the server's ports.
#include <windows.h>

#include "devicelink/protocol/Packet.h"

class ISwitchServerObject {
 public:
  virtual ~ISwitchServerObject() = default;
  // A handle of the write end of the object's inbound pipe, valid for as long
  // as the object lives; the switch works on its own duplicate.
  virtual HANDLE InboundPipe() = 0;
  // The holder's name (NUL-terminated, at most 127 characters) and address;
  // an empty name and a zero address when nobody holds the server.
  virtual void GetHolder(char name[128], SW_ADDR* address) = 0;
};

// Makes the server object of a new switch; the switch owns and deletes it.
using ServerObjectFactory = ISwitchServerObject* (*)();
// The factory CNetSwitch::Create uses; the server role registers it.
void SetServerObjectFactory(ServerObjectFactory factory);
ServerObjectFactory GetServerObjectFactory();
