#pragma once
// Whose the other end of a named pipe is, asked before anything is written
// to it: a process that writes as its user hands the pipe's server its
// account, and a server that writes to a pipe a client named must not
// write to a third process.
#include <winsock2.h>
#include <windows.h>

#include <string>

// Whether this system names the processes at the ends of a pipe (Vista and
// later); before it only the pipe's owner tells whose it is.
bool SystemNamesPipeProcesses();
// The server end of a pipe opened with READ_CONTROL belongs to a trusted
// account (the system, the administrators, this process's own account or
// an administrator's); `owner` gets the owner's name, trusted or not.
bool PipeOwnerIsTrusted(HANDLE pipe, std::wstring* owner);
// The server end of a pipe belongs to the process `processId`. Where the
// system does not name a pipe's processes every pipe passes: there the open
// for identification only is what protects the opener.
bool PipeServerIs(HANDLE pipe, DWORD processId);
