#pragma once
// Helpers of the role tests: Z4Tool.exe run as a user runs it, the service
// as Wine's own sc.exe sees it, and the named objects of the roles.
#include <windows.h>

#include <cstdint>
#include <string>

namespace roles {

struct Result {
  DWORD code = 0xFFFFFFFF;
  std::string out;
};

std::wstring Wide(const std::string& s);
std::wstring Exe();
// The file to which the test build of Z4Tool.exe writes its message boxes
// (Z4TOOL_MESSAGE_LOG).
std::wstring MessageLog();
std::string Messages();

// Runs a command line to its end (at most timeoutMs), with its output.
Result RunCommand(std::wstring command, DWORD timeoutMs = 60000);
Result Z4Tool(const std::wstring& args);
// Starts Z4Tool.exe with the arguments and none of the test's output; the
// process handle (the caller closes it) or null.
HANDLE StartZ4Tool(const std::wstring& args);

// The main window of the GUI started as process (a visible top-level
// window of it with a menu), waited for up to ms; null when none came.
HWND WaitForMainWindow(HANDLE process, DWORD ms);
// Ends the GUI as the user would (WM_CLOSE) and waits; its exit code, or
// 0xFFFFFFFF when it did not end within ms (it is then terminated).
DWORD CloseGui(HANDLE process, HWND window, DWORD ms = 60000);

// "NONE" when the service is not installed, else its STATE word.
std::string ServiceState();
bool MutexExists(const wchar_t* name);
bool WaitFor(bool (*condition)(), DWORD ms);
DWORD PublishedServerValue(const wchar_t* name);
// Stops and removes the service, and waits for its process to end.
void RemoveService();
// An activity protocol beside the program (the users' "Z4Tool.Log" or the
// server's), its text as bytes without the zero bytes of a wide encoding.
std::string ActivityLog(const char* name = "Z4Tool.Log");
// What the services of the test's computer wrote to the event log, as Wine
// traces it ("ReportEventW L\"...\"" lines, their line breaks spelt out):
// a suite whose computer keeps them (own_computer.sh --event-log), else "".
std::string EventLog();
bool KeepsEventLog();
// The profile of this Windows user beside the program.
std::wstring ProfilePath();
// Replaces the access list of a file by the one of the descriptor text
// (Windows' own descriptor language); under Wine a grant to Everyone shows
// in the file's mode and is read back as such.
bool SetAccessList(const std::wstring& path, const wchar_t* sddl);
// The access list of a file as descriptor text; empty when unreadable.
std::wstring AccessList(const std::wstring& path);
// The server's network port of this test process: one that TCP and UDP
// could both take on the loopback address when first asked, below the
// system's range of ephemeral ports, so that suites running side by side
// never meet on a port. The process ends at once, saying so, when none is free.
uint16_t ServerPort();
// Message log set and emptied, no Windows 98 setting, no service; the
// server's network port is one of the tests' own, so that a server under
// test never takes the port of a server that runs on the computer, and it
// listens on the loopback address alone.
void StartClean();

// Ends a started process that still runs when the scope ends (exit code
// 99), and closes its handle.
struct EndIfLeft {
  HANDLE process;
  ~EndIfLeft() {
    TerminateProcess(process, 99);  // nothing when it has ended
    CloseHandle(process);
  }
};

// Wine's per-program Windows version: the program then takes its Windows
// 9x paths.
struct Windows98ForTheProgram {
  Windows98ForTheProgram();
  ~Windows98ForTheProgram();
  static void Remove();
};

}  // namespace roles
