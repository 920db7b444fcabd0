#pragma once
// What the pipe client hands on to the rest of its process: log messages,
// live log list packets, the security update, tray messages and the end of
// all clients. The logging, access-rights and tray code plug in here; every
// hook may be absent.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "devicelink/protocol/Pro2Source.h"

struct Z4ClientHooks {
  // A Protocol 2 message of a source; TRUE when the receiver took the body
  // (a heap block to free with CZ4ToolClient::FreeReply), FALSE: freed here.
  BOOL (*queueLogMessage)(const PRO2SOURCEID& source, uint8_t* body, uint32_t length) = nullptr;
  // PACKET_ID_DELLOGLIST, PACKET_ID_LOGLISTMESSAGE, PACKET_ID_LOGLISTNAME.
  void (*liveLogPacket)(uint16_t id, const uint8_t* body, uint32_t length) = nullptr;
  // PACKET_ID_SECURITY_UPD: reload the access rights.
  void (*securityUpdate)() = nullptr;
  // PACKET_ID_TRAYMESSAGE with its body.
  void (*trayMessage)(const uint8_t* body, uint32_t length) = nullptr;
  // PACKET_ID_CLOSECLIENTS in a process that is not the server: the process
  // should end. Without a hook its main window is asked to close (so that
  // it saves its data), else the process ends with code 0.
  void (*closeClients)() = nullptr;
  // The access right test before an operation or its request; absent =
  // granted. When an account's logon granted it, `granting` (if given)
  // receives that logon's token, for the request to go as that account;
  // the caller closes it. Null otherwise.
  BOOL (*checkRight)(DWORD right, HANDLE* granting) = nullptr;
  // The server's well-known pipe belongs to an account that is neither the
  // system's nor an administrator's nor the process's own (another program
  // made it while no server ran): nothing was written to it, no link made.
  void (*untrustedServer)(LPCWSTR pipe, LPCWSTR owner) = nullptr;
};

void SetZ4ClientHooks(const Z4ClientHooks& hooks);
const Z4ClientHooks& GetZ4ClientHooks();

// The server process: PACKET_ID_CLOSECLIENTS ends only the reader there.
void SetServerProcess(BOOL server);
BOOL IsServerProcess();
