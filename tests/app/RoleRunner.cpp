// Sockets (for the free server port) before the header's <windows.h>.
#include <winsock2.h>

#include "tests/app/RoleRunner.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/TestPaths.h"

namespace roles {
namespace {
constexpr const wchar_t* kWin98Key = L"Software\\Wine\\AppDefaults\\Z4Tool.exe";
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::wstring Exe() { return Wide(z4test::ProgramPath("Z4Tool.exe")); }
std::wstring MessageLog() { return Wide(z4test::ScratchDir()) + L"\\messages.txt"; }
std::string ActivityLog(const char* name) {
  std::ifstream in(z4test::ProgramPath(name), std::ios::binary);
  std::string all(std::istreambuf_iterator<char>(in), {}), text;
  for (char c : all)
    if (c) text += c;
  return text;
}

bool KeepsEventLog() {
  return getenv("Z4_TEST_EVENT_LOG") != nullptr;
}

std::string EventLog() {
  const char* path = getenv("Z4_TEST_EVENT_LOG");
  if (!path) return std::string();
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Messages() {
  const std::wstring path = MessageLog();
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Result RunCommand(std::wstring command, DWORD timeoutMs) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  CreatePipe(&readEnd, &writeEnd, &sa, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  Result r;
  command.push_back(L'\0');
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return r;
  }
  CloseHandle(writeEnd);
  // The end of the output is the end of the process, not of the pipe: a
  // process the command starts may keep the inherited write end open (under
  // Wine the desktop process, started by the first window station access).
  const DWORD start = GetTickCount();
  bool ended = false;
  for (;;) {
    DWORD avail = 0;
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &avail, nullptr)) {
      ended = WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
      break;  // every write end closed
    }
    if (avail) {
      char buf[4096];
      DWORD n = 0;
      if (ReadFile(readEnd, buf, avail < sizeof(buf) ? avail : sizeof(buf), &n, nullptr))
        r.out.append(buf, n);
      continue;
    }
    if (ended) break;  // exited and drained
    ended = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
    if (!ended && GetTickCount() - start > timeoutMs) break;
  }
  CloseHandle(readEnd);
  if (!ended) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, 1000);
  GetExitCodeProcess(pi.hProcess, &r.code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return r;
}

Result Z4Tool(const std::wstring& args) { return RunCommand(L"\"" + Exe() + L"\" " + args); }

HANDLE StartZ4Tool(const std::wstring& args) {
  std::wstring command = L"\"" + Exe() + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

std::string ServiceState() {
  Result r = RunCommand(L"sc.exe query \"Z4Tool Server\"");
  if (r.code != 0) return "NONE";
  for (const char* s : {"STOP_PENDING", "START_PENDING", "RUNNING", "STOPPED"})
    if (r.out.find(s) != std::string::npos) return s;
  return "UNKNOWN";
}

bool MutexExists(const wchar_t* name) {
  HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, name);
  if (m) CloseHandle(m);
  return m != nullptr;
}

bool WaitFor(bool (*condition)(), DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 100) {
    if (condition()) return true;
    Sleep(100);
  }
  return condition();
}

DWORD PublishedServerValue(const wchar_t* name) {
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\ZNT\\Z4Tool", name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return 0;
  return value;
}

void RemoveService() {
  RunCommand(L"sc.exe stop \"Z4Tool Server\"");
  RunCommand(L"sc.exe delete \"Z4Tool Server\"");
  WaitFor([] { return !MutexExists(L"ZNT_Z4Tool_Server_Is_Running"); }, 10000);
}

namespace {
struct MainWindowSearch {
  DWORD pid;
  HWND found;
};

// The process's visible window with a menu ends the walk.
BOOL CALLBACK TakeMainWindow(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<MainWindowSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != s->pid || !IsWindowVisible(h) || !GetMenu(h)) return TRUE;
  s->found = h;
  return FALSE;
}
}  // namespace

HWND WaitForMainWindow(HANDLE process, DWORD ms) {
  MainWindowSearch search{GetProcessId(process), nullptr};
  const DWORD start = GetTickCount();
  while (!search.found && GetTickCount() - start < ms) {
    if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) break;
    EnumWindows(TakeMainWindow, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

DWORD CloseGui(HANDLE process, HWND window, DWORD ms) {
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD code = 0xFFFFFFFF;
  if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) {
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 5000);
    return code;
  }
  GetExitCodeProcess(process, &code);
  return code;
}

std::wstring ProfilePath() {
  wchar_t user[256] = {};
  DWORD size = 256;
  GetUserNameW(user, &size);
  return Wide(z4test::ProgramPath()) + L"\\" + user + L".INI";
}

namespace {
// Whether a socket of the type can take the port on the loopback address.
bool Takes(int type, uint16_t port) {
  SOCKET s = socket(AF_INET, type, 0);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  closesocket(s);
  return ok;
}
// A number of this test's own: its name's (ctest gives every test one)
// with its program folder's, else the process's. The folder lies in the
// build tree, so that the same suite of two checkouts, run on one machine
// at once, starts at places of their own.
unsigned StartOfThisTest() {
  char name[256] = {};
  const DWORD n = GetEnvironmentVariableA("Z4_TEST_NAME", name, sizeof(name));
  if (n == 0 || n >= sizeof(name)) return GetCurrentProcessId();
  unsigned hash = 2166136261u;  // FNV-1a
  for (char c : std::string(name, n) + "|" + z4test::ProgramPath()) hash = (hash ^ uint8_t(c)) * 16777619u;
  return hash;
}
}  // namespace

uint16_t ServerPort() {
  static const uint16_t port = [] {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    // From 20000 to 31999, starting at a place of this test's own: its
    // name, since the process ids of two computers of their own (a
    // wineserver each) are alike and would pick the same free port.
    const unsigned start = StartOfThisTest() * 7919u;
    for (unsigned i = 0; i < 400; ++i) {
      const uint16_t p = uint16_t(20000 + (start + i * 37u) % 12000);
      if (Takes(SOCK_STREAM, p) && Takes(SOCK_DGRAM, p)) return p;
    }
    fprintf(stderr, "no loopback port free for both TCP and UDP between 20000 and 31999 for the server\n");
    fflush(stderr);
    ExitProcess(1);
  }();
  return port;
}

void StartClean() {
  // The test's own port, not the program's default, which another test run
  // on the same computer may be using.
  WritePrivateProfileStringW(L"Network", L"Port", std::to_wstring(ServerPort()).c_str(), ProfilePath().c_str());
  // Only the loopback address: a server under test sends no broadcasts and
  // cannot be reached from other computers.
  WritePrivateProfileStringW(L"Network", L"Address", L"127.0.0.1", ProfilePath().c_str());
  // A run that was cut short may have left the Windows 98 setting behind.
  Windows98ForTheProgram::Remove();
  SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", MessageLog().c_str());
  DeleteFileW(MessageLog().c_str());
  RemoveService();
}

Windows98ForTheProgram::Windows98ForTheProgram() {
  RegSetKeyValueW(HKEY_CURRENT_USER, kWin98Key, L"Version", REG_SZ, L"win98", sizeof(L"win98"));
}
Windows98ForTheProgram::~Windows98ForTheProgram() { Remove(); }
void Windows98ForTheProgram::Remove() { RegDeleteTreeW(HKEY_CURRENT_USER, kWin98Key); }

bool SetAccessList(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::wstring name = path;
  const DWORD e = SetNamedSecurityInfoW(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        dacl, nullptr);
  LocalFree(sd);
  return e == ERROR_SUCCESS;
}

std::wstring AccessList(const std::wstring& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return L"";
  LPWSTR text = nullptr;
  std::wstring out;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr))
    out = text, LocalFree(text);
  LocalFree(sd);
  return out;
}

}  // namespace roles
