#pragma once
// The process's live server log window: opened and closed by the tray's
// command, fed by the pipe client's reader with the live log list packets
// of the local server. At most one window per process; the process-wide
// pointer to it is held under a lock for every use, and the window's
// thread clears it under that lock before the window goes, so a line that
// comes in while the window closes never reaches a destroyed window.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "devicelink/protocol/Pro2Source.h"
#include "protolog/handlers/Pro2LogListMsg.h"

class CPro2WndLogDlg;
struct AFX_CMDHANDLERINFO;

// Starts the window's thread when no window exists and waits for the
// window up to 2500 ms. Installs the pipe client's live list hook first.
void OpenServerLogWindow();
// False when no window exists; else closes it and waits up to 2500 ms for
// it to go; true.
bool CloseServerLogWindow();
void ShowServerLogWindow(bool show);
bool IsServerLogWindowVisible();
// The open window's handle; null when none is open.
HWND ServerLogWindowHandle();
// The tray's command routing: offers a command, or its update query, to the
// open window (its shown list first), on the window's own thread. False
// when no window is open or it did not take the command.
BOOL ServerLogWindowOnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info);

// --- the pipe reader's side (each false when no window takes the packet;
// the server is then asked to stop sending)
bool Pro2WndLogAddMessage(const PRO2LOGLISTMSG& message);
bool Pro2WndLogSetName(const PRO2LOGLISTNAME& name);
bool Pro2WndLogDeleteList(const PRO2SOURCEID& source);
// The pipe client's hook: a live list packet by its id; a body of another
// length than its packet has is dropped.
void ServerLogWindowPacket(uint16_t id, const uint8_t* body, uint32_t length);

// --- for the window's own thread
// Becomes the process's open window; false when another one is.
bool BecomeOpenServerLogWindow(CPro2WndLogDlg* window);
// Stops being it. While the reader holds the pointer and waits for the
// window's answer to a sent message, this handles sent messages.
void StopBeingOpenServerLogWindow(CPro2WndLogDlg* window);
