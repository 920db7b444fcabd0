#pragma once
// Pipe and handle helpers of the switch's links.
#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "devicelink/protocol/Packet.h"
#include "foundation/texts/ProgramInfo.h"  // DuplicateHandleFromProcess

// Writes the header (checksum set) and, when its length is not 0 and a body
// is given, the body; TRUE when every byte was written.
BOOL WritePacketToHandle(HANDLE h, PACKET_HEADER header, const void* body);

// Reads one packet from a pipe, falling back into step byte by byte after a
// bad header; the body is bounded by what the packet id may carry.
BOOL ReadPacketFromPipe(HANDLE h, PACKET_HEADER* header, std::vector<uint8_t>* body);

// Grants everyone read and write access to a kernel object (pipe ends that
// clients of other sessions must open), keeping the existing entries; does
// nothing where the security functions are missing.
void GrantEveryoneAccess(HANDLE object);

// Reads or writes with overlapped I/O on a handle opened for it, giving up
// when stopEvent is set. The number of bytes moved; 0 on failure or stop.
// ioEvent: a manual-reset event of the caller's for the transfer (made and
// closed here when null).
DWORD OverlappedTransfer(HANDLE h, bool write, void* buffer, DWORD count, HANDLE stopEvent,
                         DWORD timeoutMs = INFINITE, HANDLE ioEvent = nullptr);

// Waits, bounded, for a client to open a named pipe created for overlapped
// I/O; TRUE when it did.
BOOL WaitForPipeClient(HANDLE pipe, DWORD timeoutMs, HANDLE stopEvent);

// True on the Windows 9x family (no named pipe server there).
bool IsWindows9x();
