// The program's roles under Wine: Z4Tool.exe started with its switches, the
// service checked with Wine's own sc.exe and reg.exe.
#include <windows.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/RoleRunner.h"
#include "tests/support/TestPaths.h"

using namespace roles;

namespace {

// Start-up information that gives a child none of the test's output.
STARTUPINFOW Quiet() {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nullptr;
  return si;
}

bool KeyExists(const wchar_t* path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

constexpr const char* kServerLog = "Z4ToolServer.Log";

// The Windows XP firewall's open ports of its standard and domain profiles.
const wchar_t* const kFirewallLists[] = {
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile\\"
    L"GloballyOpenPorts\\List",
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\DomainProfile\\"
    L"GloballyOpenPorts\\List"};

// The entries of the server's port in both lists, "name=data" each, in
// the order TCP, UDP of each list; "" for an entry that is missing.
std::vector<std::wstring> FirewallEntries() {
  std::vector<std::wstring> entries;
  for (const wchar_t* list : kFirewallLists) {
    for (const wchar_t* protocol : {L"TCP", L"UDP"}) {
      const std::wstring name = std::to_wstring(ServerPort()) + L":" + protocol;
      wchar_t data[256] = {};
      DWORD size = sizeof(data);
      const bool there = RegGetValueW(HKEY_LOCAL_MACHINE, list, name.c_str(), RRF_RT_REG_SZ, nullptr, data,
                                      &size) == ERROR_SUCCESS;
      entries.push_back(there ? name + L"=" + data : L"");
    }
  }
  return entries;
}

std::vector<std::wstring> OpenToTheLocalNetworks() {
  const std::wstring port = std::to_wstring(ServerPort());
  const std::wstring tcp = port + L":TCP=" + port + L":TCP:LocalSubnet:Enabled:Z4Tool Server";
  const std::wstring udp = port + L":UDP=" + port + L":UDP:LocalSubnet:Enabled:Z4Tool Server";
  return {tcp, udp, tcp, udp};
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ShellRoles : public ::testing::Test {
 protected:
  void SetUp() override {
    StartClean();
    DeleteFileW((Wide(z4test::ProgramPath()) + L"\\Deutsch.lng").c_str());
  }
  void TearDown() override { RemoveService(); }
};

}  // namespace

TEST_F(ShellRoles, SwitchesWithBadOrMissingArgumentsSayWhyAndFail) {
  struct Case { const wchar_t* args; DWORD code; const char* message; } cases[] = {
      {L"/BACKUP", 2, "64304\tUsage: Z4Tool /BACKUP"},
      {L"/backup not-an-address", 2, "64405\tInvalid address for /BACKUP: not-an-address"},
      {L"/BACKUP 10.0.0.1:70000 out.z4b", 2, "64405"},
      {L"/BACKUP 10.0.0.1:6000. out.z4b", 2, "64405"},
      {L"/BACKUP 127.0.0.1:45599.3 out.z4b", 1, "64305\tBackup failed: No Z4 found"},  // no server there
      {L"/SERVICE /BACKUP", 2, "64304"},  // a later ending switch comes first
      {L"/PRO2LOGON", 1, "64227\tCould not turn ON logging!"},
      {L"/pro2logoff", 1, "64228\tCould not turn OFF logging!"},
  };
  for (const Case& c : cases) {
    DeleteFileW(MessageLog().c_str());
    Result r = Z4Tool(c.args);
    EXPECT_EQ(r.code, c.code) << std::string(c.args, c.args + wcslen(c.args));
    EXPECT_NE(Messages().find(c.message), std::string::npos)
        << std::string(c.args, c.args + wcslen(c.args)) << ": " << Messages();
  }
  EXPECT_EQ(ServiceState(), "NONE");  // nothing was installed on the way

  // A tray of this session runs already: the second ends silently.
  DeleteFileW(MessageLog().c_str());
  HANDLE tray = CreateMutexW(nullptr, FALSE, L"Z4Tool_SysTray_Is_Running");
  EXPECT_EQ(Z4Tool(L"/TRAY").code, 0u);
  CloseHandle(tray);
  EXPECT_EQ(Messages(), "");
}

// The top-level windows of a process: the tray's hidden one among them
// (Wine gives a thread's input method a window too, sometimes made first).
struct ProcessWindows {
  DWORD pid;
  std::vector<HWND> all;
};
BOOL CALLBACK CollectWindowOf(HWND wnd, LPARAM l) {
  auto* want = reinterpret_cast<ProcessWindows*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == want->pid) want->all.push_back(wnd);
  return TRUE;
}

TEST_F(ShellRoles, TrayRunsUntilTheTerminateMessage) {
  HANDLE tray = StartZ4Tool(L"/TRAY");
  ASSERT_NE(tray, nullptr);
  ProcessWindows windows{GetProcessId(tray), {}};
  for (int i = 0; i < 300 && windows.all.empty(); ++i) {
    Sleep(100);
    EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&windows));
  }
  ASSERT_FALSE(windows.all.empty()) << "the tray made no window";
  EXPECT_TRUE(MutexExists(L"Z4Tool_SysTray_Is_Running"));
  EXPECT_EQ(WaitForSingleObject(tray, 500), DWORD(WAIT_TIMEOUT));  // it stays
  // A second tray of the session ends at once, silently.
  EXPECT_EQ(Z4Tool(L"/TRAY").code, 0u);
  EXPECT_EQ(Messages(), "");
  windows.all.clear();
  EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&windows));
  for (HWND w : windows.all) PostMessageW(w, RegisterWindowMessageW(L"TERMINATE_Z4TOOL_SERVER"), 0, 0);
  ASSERT_EQ(WaitForSingleObject(tray, 30000), DWORD(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(tray, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(tray);
  EXPECT_FALSE(MutexExists(L"Z4Tool_SysTray_Is_Running"));
}

// The tray windows of a process: top-level pop-ups of the class library,
// 10 x 10 pixels.
struct TrayWindowsOf {
  DWORD pid;
  std::vector<HWND> found;
};
BOOL CALLBACK CollectTrayWindows(HWND wnd, LPARAM l) {
  auto* want = reinterpret_cast<TrayWindowsOf*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  wchar_t name[96] = {};
  GetClassNameW(wnd, name, 96);
  RECT r{};
  GetWindowRect(wnd, &r);
  if (pid == want->pid && wcsncmp(name, L"Z4Wnd:", 6) == 0 && r.right - r.left == 10 && r.bottom - r.top == 10)
    want->found.push_back(wnd);
  return TRUE;
}

TEST_F(ShellRoles, Windows9xServerCarriesTheTrayWhoseEndEndsIt) {
  Windows98ForTheProgram win98;
  EXPECT_EQ(Z4Tool(L"/TRAY").code, 0u);  // no tray process on Windows 9x
  EXPECT_FALSE(MutexExists(L"Z4Tool_SysTray_Is_Running"));
  HANDLE server = StartZ4Tool(L"/SERVICE");
  ASSERT_NE(server, nullptr);
  EndIfLeft endIfLeft{server};
  TrayWindowsOf tray{GetProcessId(server), {}};
  for (int i = 0; i < 300 && tray.found.empty(); ++i) {
    Sleep(100);
    EnumWindows(CollectTrayWindows, reinterpret_cast<LPARAM>(&tray));
  }
  ASSERT_EQ(tray.found.size(), 1u) << "the server made no tray window";
  EXPECT_NE(PublishedServerValue(L"HSP"), 0u);
  EXPECT_FALSE(IsWindowVisible(tray.found[0]));
  // The message to the tray window alone ends the server, by its own loop.
  PostMessageW(tray.found[0], RegisterWindowMessageW(L"TERMINATE_Z4TOOL_SERVER"), 0, 0);
  ASSERT_EQ(WaitForSingleObject(server, 30000), DWORD(WAIT_OBJECT_0));
  DWORD code = 99;
  GetExitCodeProcess(server, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(PublishedServerValue(L"PID"), 0u);
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
  EXPECT_EQ(Messages(), "");
}

TEST_F(ShellRoles, ServiceIsInstalledRunStoppedAndRemoved) {
  const wchar_t kAppIdKey[] = L"AppID\\{343B077F-B6BB-40BD-A082-20F565D27383}";
  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u);  // nothing runs: nothing to do
  EXPECT_EQ(ServiceState(), "NONE");

  const size_t logBefore = ActivityLog(kServerLog).size();
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  wchar_t image[1024] = {};
  DWORD size = sizeof(image);
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\Z4Tool Server",
                         L"ImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                         image, &size), ERROR_SUCCESS);
  EXPECT_NE(std::wstring(image).find(L"Z4Tool.exe /SERVICE"), std::wstring::npos);
  EXPECT_TRUE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
  // Its switch takes clients on the well-known pipe.
  EXPECT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000)) << GetLastError();
  // The firewall lets the computers of the local networks reach its port
  // while it runs, no others.
  EXPECT_TRUE(WaitFor([] { return FirewallEntries() == OpenToTheLocalNetworks(); }, 10000))
      << testing::PrintToString(FirewallEntries());
  EXPECT_TRUE(WaitFor([] { return KeyExists(L"AppID\\{343B077F-B6BB-40BD-A082-20F565D27383}"); }, 5000));
  Result reg = RunCommand(L"reg.exe query \"HKCR\\AppID\\{343B077F-B6BB-40BD-A082-20F565D27383}\"");
  EXPECT_NE(reg.out.find("Z4Tool Server"), std::string::npos) << reg.out;
  EXPECT_NE(reg.out.find("/Service"), std::string::npos);

  ASSERT_EQ(Z4Tool(L"/RESTART").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();

  // The service manager's stop, as the services console sends it: the
  // service answers that its stop goes on, with a check point and a hint of
  // how long until the next one.
  {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service =
        manager ? OpenServiceW(manager, L"Z4Tool Server", SERVICE_STOP | SERVICE_QUERY_STATUS) : nullptr;
    ASSERT_NE(service, nullptr) << GetLastError();
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOP_PENDING));
    EXPECT_GE(status.dwCheckPoint, 1u);
    EXPECT_GT(status.dwWaitHint, 0u);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
  EXPECT_FALSE(KeyExists(kAppIdKey));
  EXPECT_TRUE(KeyExists(L"AppID"));  // the parent stays
  EXPECT_EQ(FirewallEntries(), std::vector<std::wstring>(4)) << "the port is closed again";
  // The server keeps the activity protocol: its start, no error on the way,
  // and the common shut-down's end (twice: /RESTART).
  std::string entries = ActivityLog(kServerLog).substr(logBefore);
  EXPECT_NE(entries.find("[INIT]"), std::string::npos) << entries;
  EXPECT_EQ(entries.find("[ERR]"), std::string::npos) << entries;
  EXPECT_EQ(Count(entries, "[MSG]\tProgram completed"), 2u) << entries;
  EXPECT_NE(entries.find("[DONE]"), std::string::npos);

  ASSERT_EQ(Z4Tool(L"/DELETE").code, 0u);
  EXPECT_EQ(ServiceState(), "NONE");
  EXPECT_EQ(Messages(), "");
}

TEST_F(ShellRoles, DeleteStopsARunningServiceFirst) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u);
  ASSERT_EQ(Z4Tool(L"/DELETE").code, 0u);
  EXPECT_EQ(ServiceState(), "NONE");
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
}

TEST_F(ShellRoles, GuiStartsTheServerAndASecondGuiEndsSilently) {
  const size_t logBefore = ActivityLog().size();
  // The default material list is read at start: without a file the program
  // makes an empty one beside itself.
  const std::wstring materials = Wide(z4test::ProgramPath("Z4DefMat.Bin"));
  DeleteFileW(materials.c_str());
  HANDLE first = StartZ4Tool(L"");
  ASSERT_TRUE(first);
  HWND window = WaitForMainWindow(first, 60000);
  EXPECT_TRUE(window);
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();  // started and waited for
  EXPECT_EQ(CloseGui(first, window), 0u);  // closed as the user closes it
  CloseHandle(first);
  EXPECT_EQ(Messages(), "");
  WIN32_FILE_ATTRIBUTE_DATA made{};
  EXPECT_TRUE(GetFileAttributesExW(materials.c_str(), GetFileExInfoStandard, &made));
  EXPECT_EQ(made.nFileSizeLow, 0u);
  // The GUI's own entries (the service keeps running): started once, and
  // the common shut-down once.
  std::string entries = ActivityLog().substr(logBefore);
  EXPECT_EQ(Count(entries, "[MSG]\tProgram started"), 1u) << entries;
  EXPECT_EQ(Count(entries, "[MSG]\tProgram completed"), 1u) << entries;
  EXPECT_EQ(Count(entries, "[DONE]"), 1u) << entries;

  DeleteFileW(MessageLog().c_str());
  const size_t secondBefore = ActivityLog().size();
  HANDLE gui = CreateMutexW(nullptr, FALSE, L"ZNT_Z4Tool_Is_Running");  // a GUI of this session
  Result second = Z4Tool(L"/unknown-switch");  // unknown switches mean the GUI
  CloseHandle(gui);
  EXPECT_EQ(second.code, 0u);
  EXPECT_EQ(Messages(), "");
  entries = ActivityLog().substr(secondBefore);
  EXPECT_EQ(Count(entries, "[INIT]"), 1u) << entries;
  EXPECT_EQ(Count(entries, "Program started"), 0u) << entries;
}

// A pipe under the server's name that another account made (here one of
// an account that no administrator has; Wine keeps the owner a program
// names): the GUI and the tools write nothing to it and say whose it is.
TEST_F(ShellRoles, AServerPipeOfAnotherAccountGetsNothingAndTheUserLearnsWhose) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)",
                                                                   SDDL_REVISION_1, &sd, nullptr));
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  HANDLE squatter =
      CreateNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE, 1, 4096, 4096, 0, &sa);
  LocalFree(sd);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << GetLastError();
  OVERLAPPED listen{};
  listen.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Listens for the next opener; none may have written anything before.
  auto listenAgain = [&] {
    DWORD bytes = 0;
    if (WaitForSingleObject(listen.hEvent, 0) == WAIT_OBJECT_0)
      EXPECT_FALSE(PeekNamedPipe(squatter, nullptr, 0, nullptr, &bytes, nullptr) && bytes > 0) << bytes;
    else
      CancelIo(squatter);
    DisconnectNamedPipe(squatter);
    ResetEvent(listen.hEvent);
    ASSERT_FALSE(ConnectNamedPipe(squatter, &listen));
    ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
  };
  listenAgain();
  const std::string refusal =
      "64940\tZ4Tool did not connect to Z4Tool Server: the server's pipe belongs to the account "
      "S-1-5-21-1-2-3-1001, which is neither the server's nor an administrator's. Another program may pose "
      "as "
      "the server; nothing was sent to it. Stop that program and start Z4Tool Server again.\r\n";
  // The GUI takes the pipe for a running server and links when it first
  // asks the server; it tells once, however often it tries.
  HANDLE gui = StartZ4Tool(L"");
  ASSERT_TRUE(gui);
  EndIfLeft endGui{gui};
  HWND window = WaitForMainWindow(gui, 60000);
  EXPECT_TRUE(window);
  EXPECT_TRUE(WaitFor([] { return Messages().find("64940") != std::string::npos; }, 60000)) << Messages();
  EXPECT_EQ(CloseGui(gui, window), 0u);
  EXPECT_EQ(Messages(), refusal);
  // A tool refuses the same way, and what it was to do fails.
  listenAgain();
  DeleteFileW(MessageLog().c_str());
  EXPECT_EQ(Z4Tool(L"/PRO2LOGON").code, 1u);
  EXPECT_EQ(Messages(), refusal + "64227\tCould not turn ON logging!\r\n");
  listenAgain();
  CancelIo(squatter);
  CloseHandle(listen.hEvent);
  CloseHandle(squatter);
}

TEST_F(ShellRoles, AnElevatedCopyThatIsStillNoAdministratorStopsWithAMessage) {
  SetEnvironmentVariableW(L"Z4TOOL_TEST_NO_ADMIN", L"1");
  Result first = Z4Tool(L"/START");
  SetEnvironmentVariableW(L"Z4TOOL_TEST_NO_ADMIN", nullptr);
  EXPECT_EQ(first.code, 0u);  // it handed over to an elevated copy
  // That copy is no administrator either: it says so and starts nothing,
  // and no third copy follows.
  ASSERT_TRUE(WaitFor([] { return Messages().find("64298") != std::string::npos; }, 20000)) << Messages();
  EXPECT_EQ(Messages(), "64298\tYou need administrative rights!\r\n");
  EXPECT_EQ(ServiceState(), "NONE");
}

TEST_F(ShellRoles, LanguageLibrariesServeUsersButNeverTheServer) {
  // A German library beside the program, chosen in the profile.
  const std::wstring folder = Wide(z4test::ProgramPath());
  const std::wstring library = folder + L"\\Deutsch.lng";
  struct Undo {
    std::wstring library, profile;
    ~Undo() {
      DeleteFileW(library.c_str());
      WritePrivateProfileStringW(L"MAIN_WINDOW", L"language", nullptr, profile.c_str());
    }
  } undo{library, ProfilePath()};
  ASSERT_TRUE(CopyFileW(Wide(z4test::BinaryPath("tests/app/lng/Deutsch.lng")).c_str(), library.c_str(), FALSE));
  ASSERT_TRUE(WritePrivateProfileStringW(L"MAIN_WINDOW", L"language", L"Deutsch", undo.profile.c_str()));

  EXPECT_EQ(Z4Tool(L"/BACKUP").code, 2u);
  EXPECT_NE(Messages().find("64304\tAufruf: Z4Tool /BACKUP"), std::string::npos) << Messages();

  const size_t logBefore = ActivityLog(kServerLog).size();
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  std::string entries = ActivityLog(kServerLog).substr(logBefore);
  EXPECT_NE(entries.find("Z4Tool.exe loaded"), std::string::npos) << entries;
  EXPECT_EQ(entries.find("Deutsch.lng"), std::string::npos) << entries;
}

TEST_F(ShellRoles, ServerRunByHandRunsInTheForegroundUntilStopped) {
  std::wstring command = L"\"" + Exe() + L"\" /SERVICE";
  STARTUPINFOW si = Quiet();
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  struct EndIfLeft {
    HANDLE process;
    ~EndIfLeft() {
      TerminateProcess(process, 99);  // nothing when it has ended
      CloseHandle(process);
    }
  } endIfLeft{pi.hProcess};
  ASSERT_TRUE(WaitFor([] { return MutexExists(L"ZNT_Z4Tool_Server_Is_Running"); }, 10000));
  // A second one refuses on its console, with no message box (a service
  // has nobody to click it away).
  const Result second = Z4Tool(L"/SERVICE");
  EXPECT_EQ(second.code, 1u);
  EXPECT_NE(second.out.find("Z4Tool Server is still running; nothing was started."), std::string::npos)
      << second.out;
  EXPECT_EQ(Messages().find("64403"), std::string::npos) << Messages();

  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);  // it stopped itself; a server ended by force exits with 1
  CloseHandle(pi.hThread);
  EXPECT_EQ(ServiceState(), "NONE");
}

// Every thread of a process held (a computer too busy to run it) until
// let go, or the scope ends.
struct HeldProcess {
  std::vector<HANDLE> threads;
  explicit HeldProcess(DWORD pid) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof(t);
    for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t)) {
      if (t.th32OwnerProcessID != pid) continue;
      if (HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, t.th32ThreadID)) {
        SuspendThread(h);
        threads.push_back(h);
      }
    }
    CloseHandle(snap);
  }
  void LetGo() {
    for (HANDLE h : threads) ResumeThread(h), CloseHandle(h);
    threads.clear();
  }
  ~HeldProcess() { LetGo(); }
};

// A hidden top-level window of the test: it takes the broadcast by which
// "/STOP" tells a server started by hand to end.
struct BroadcastWatch {
  static inline UINT s_message = RegisterWindowMessageW(L"TERMINATE_Z4TOOL_SERVER");
  static inline bool s_seen = false;
  HWND window = nullptr;
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == s_message) s_seen = true;
    return DefWindowProcW(h, m, w, l);
  }
  BroadcastWatch() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Z4TestBroadcastWatch";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                             nullptr);
  }
  ~BroadcastWatch() { DestroyWindow(window); }
  // Dispatches this thread's messages until the broadcast came or the
  // process ended; whether it came.
  bool WaitForIt(HANDLE process) {
    MSG msg;
    while (!s_seen) {
      if (MsgWaitForMultipleObjects(1, &process, FALSE, 60000, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) break;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return s_seen;
  }
};

// "/STOP" sent while the server started by hand is still starting (it
// holds its mutex, its loop does not run yet): the server keeps the stop,
// ends by itself once it can, and "/STOP" says that it ended.
TEST_F(ShellRoles, StopOfAServerByHandThatIsStillStartingEndsItOnceItRuns) {
  BroadcastWatch watch;
  ASSERT_NE(watch.window, nullptr);
  HANDLE server = StartZ4Tool(L"/SERVICE");
  ASSERT_NE(server, nullptr);
  EndIfLeft endIfLeft{server};
  // Held at once when its mutex appears: on a busy computer the rest of
  // its start may take any time. (Its own look for a running server makes
  // the mutex for a moment: held then, it is let go again.)
  std::unique_ptr<HeldProcess> held;
  for (const DWORD since = GetTickCount(); !held && GetTickCount() - since < 20000;) {
    if (!MutexExists(L"ZNT_Z4Tool_Server_Is_Running")) continue;
    held = std::make_unique<HeldProcess>(GetProcessId(server));
    if (!MutexExists(L"ZNT_Z4Tool_Server_Is_Running")) held.reset();
  }
  ASSERT_TRUE(held) << "the server made no mutex";
  HANDLE stop = StartZ4Tool(L"/STOP");
  ASSERT_NE(stop, nullptr);
  EndIfLeft endStop{stop};
  EXPECT_TRUE(watch.WaitForIt(stop)) << "/STOP sent no stop";
  held->LetGo();
  ASSERT_EQ(WaitForSingleObject(stop, 60000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(stop, &code);
  EXPECT_EQ(code, 0u) << Messages();
  EXPECT_EQ(WaitForSingleObject(server, 15000), WAIT_OBJECT_0) << "the server still runs after /STOP";
  GetExitCodeProcess(server, &code);
  EXPECT_EQ(code, 0u);  // it stopped itself; a server ended by force exits with 1
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
}

TEST_F(ShellRoles, StopEndsAServerThatDoesNotAnswerButNoOtherProcess) {
  // A hung service and an innocent process, both with the program's name.
  std::wstring dir = Wide(z4test::ScratchDir());
  std::wstring standIn = Wide(z4test::BinaryPath("tests/app/z4_server_standin.exe"));
  std::wstring hungDir = dir + L"\\hung", decoyDir = dir + L"\\decoy";
  CreateDirectoryW(hungDir.c_str(), nullptr);
  CreateDirectoryW(decoyDir.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(standIn.c_str(), (hungDir + L"\\Z4Tool.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(standIn.c_str(), (decoyDir + L"\\Z4Tool.exe").c_str(), FALSE));

  std::wstring decoyCommand = L"\"" + decoyDir + L"\\Z4Tool.exe\" sleep";
  STARTUPINFOW si = Quiet();
  PROCESS_INFORMATION decoy{};
  ASSERT_TRUE(CreateProcessW(nullptr, &decoyCommand[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &decoy));

  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  std::wstring bin = L"\"" + hungDir + L"\\Z4Tool.exe\" hungservice";
  SC_HANDLE svc = CreateServiceW(scm, L"Z4Tool Server", L"Z4Tool Server", SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                 bin.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(svc, nullptr);
  ASSERT_TRUE(StartServiceW(svc, 0, nullptr));
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  ASSERT_TRUE(WaitFor([] { return MutexExists(L"ZNT_Z4Tool_Server_Is_Running"); }, 10000));

  Result stop = Z4Tool(L"/STOP");  // 15 s of waiting, then the service's own process ends
  EXPECT_EQ(stop.code, 0u) << Messages();
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
  EXPECT_EQ(WaitForSingleObject(decoy.hProcess, 0), DWORD(WAIT_TIMEOUT));  // still alive
  TerminateProcess(decoy.hProcess, 0);
  CloseHandle(decoy.hThread);
  CloseHandle(decoy.hProcess);
}

TEST_F(ShellRoles, Windows9xRunsAHiddenServerProcessFoundThroughTheRegistry) {
  Windows98ForTheProgram win98;
  // No server runs: the GUI starts the hidden server process and waits for it.
  HANDLE gui = StartZ4Tool(L"");
  ASSERT_TRUE(gui);
  HWND window = WaitForMainWindow(gui, 60000);
  EXPECT_TRUE(window) << Messages();
  EXPECT_EQ(CloseGui(gui, window), 0u) << Messages();
  CloseHandle(gui);
  ASSERT_TRUE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
  EXPECT_EQ(ServiceState(), "NONE");  // no service on Windows 9x
  DWORD pid = PublishedServerValue(L"PID");
  ASSERT_NE(pid, 0u);
  EXPECT_NE(PublishedServerValue(L"HSP"), 0u);  // the anonymous pipe's write end
  HANDLE server = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(server, nullptr);

  DeleteFileW(MessageLog().c_str());
  EXPECT_EQ(Z4Tool(L"/SERVICE").code, 0u);  // a second server ends silently
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(PublishedServerValue(L"PID"), pid);

  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u);
  EXPECT_EQ(WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(server, &code);
  EXPECT_EQ(code, 0u);  // ended by its message, not by force
  CloseHandle(server);
  EXPECT_EQ(PublishedServerValue(L"PID"), 0u);  // the rendezvous is withdrawn
  EXPECT_EQ(PublishedServerValue(L"HSP"), 0u);
  EXPECT_FALSE(MutexExists(L"ZNT_Z4Tool_Server_Is_Running"));
}
