#pragma once
// Names by which the roles of the program find each other.

namespace z4 {

inline constexpr wchar_t kServiceName[] = L"Z4Tool Server";
inline constexpr wchar_t kServerMutex[] = L"ZNT_Z4Tool_Server_Is_Running";
inline constexpr wchar_t kGuiMutex[] = L"ZNT_Z4Tool_Is_Running";
inline constexpr wchar_t kTrayMutex[] = L"Z4Tool_SysTray_Is_Running";
inline constexpr wchar_t kServerPipe[] = L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE";
inline constexpr wchar_t kTerminateServerMessage[] = L"TERMINATE_Z4TOOL_SERVER";
inline constexpr wchar_t kTerminateAppMessage[] = L"TERMINATE_Z4TOOL_APP";
// Set by "/STOP" for a server that is no service, beside its window message.
inline constexpr wchar_t kServerStopEvent[] = L"Z4TOOL_SERVER_STOP_EVENT";
// Where a server that is not a service publishes itself (HKLM).
inline constexpr wchar_t kRendezvousKey[] = L"Software\\ZNT\\Z4Tool";
inline constexpr wchar_t kRendezvousPid[] = L"PID";

}  // namespace z4
