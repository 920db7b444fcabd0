#pragma once
// The objects of the other areas that the roles start and end: the packet
// switch with its server object, and the process's pipe client.
#include <windows.h>

#include <cstdint>
#include <string>

namespace z4 {

// The switch of the server role on that TCP/UDP port and IPv4 address
// (network byte order; INADDR_ANY: every address), with the real server
// object; false when its pipe for clients could not be opened.
bool StartSwitch(uint16_t port, uint32_t address);
// The listening address of the settings: empty is every address (0), else a
// dotted IPv4 address; false for any other text.
bool ParseServerAddress(const std::wstring& text, uint32_t* address);
void DestroySwitch();

// The process's global pipe client, made when missing; false when it cannot be.
bool EnsureGlobalClient();
void DeleteGlobalClient();
// Marks the process as the server: a request to close all clients ends
// only the reader of its own client there.
void MarkServerProcess();

// Logging on or off through a pipe client of its own; TRUE when the server
// answered that it did.
BOOL SwitchLoggingOnOff(bool on);

}  // namespace z4
