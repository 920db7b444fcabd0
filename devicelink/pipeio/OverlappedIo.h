#pragma once
// Pipe I/O that a stop event can cut short: handles opened for overlapped
// I/O, read and written by threads that must end when told.
#include <winsock2.h>
#include <windows.h>

// Reads or writes with overlapped I/O on a handle opened for it, giving up
// when stopEvent is set. The number of bytes moved; 0 on failure or stop.
// ioEvent: a manual-reset event of the caller's for the transfer (made and
// closed here when null).
DWORD OverlappedTransfer(HANDLE h, bool write, void* buffer, DWORD count, HANDLE stopEvent,
                         DWORD timeoutMs = INFINITE, HANDLE ioEvent = nullptr);

// Waits, bounded, for a client to open a named pipe created for overlapped
// I/O; TRUE when it did.
BOOL WaitForPipeClient(HANDLE pipe, DWORD timeoutMs, HANDLE stopEvent);
