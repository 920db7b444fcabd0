#pragma once
// The names by which the program's roles and processes find each other:
// the server's pipe and its rendezvous, the mutexes of the roles, the
// service and the messages and events that stop a role. Plain text
// constants, shared by every layer that needs one.

namespace z4 {

inline constexpr wchar_t kServiceName[] = L"Z4Tool Server";
inline constexpr wchar_t kServerMutex[] = L"ZNT_Z4Tool_Server_Is_Running";
inline constexpr wchar_t kGuiMutex[] = L"ZNT_Z4Tool_Is_Running";
inline constexpr wchar_t kTrayMutex[] = L"Z4Tool_SysTray_Is_Running";
// The well-known pipe of the server; a client's reply pipe and the server's
// pipe for that client add a number ("%08X").
inline constexpr wchar_t kServerPipe[] = L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE";
inline constexpr wchar_t kTerminateServerMessage[] = L"TERMINATE_Z4TOOL_SERVER";
inline constexpr wchar_t kTerminateAppMessage[] = L"TERMINATE_Z4TOOL_APP";
// Set by "/STOP" for a server that is no service, beside its window message.
inline constexpr wchar_t kServerStopEvent[] = L"Z4TOOL_SERVER_STOP_EVENT";
// Where a server publishes itself under HKLM where named pipes have no
// server side (Windows 9x) or when it is no service: its process id and
// the value of the write end of its anonymous pipe.
inline constexpr wchar_t kRendezvousKey[] = L"Software\\ZNT\\Z4Tool";
inline constexpr wchar_t kRendezvousPid[] = L"PID";
inline constexpr wchar_t kRendezvousPipe[] = L"HSP";

}  // namespace z4
