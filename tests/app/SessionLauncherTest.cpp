// The session launcher: its command line, the search for a process by file
// name and session, and a command started in this session with the session
// user's token. (Under Wine no process runs as LocalSystem, so the switch
// itself always lets the normal start go on.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/SessionLauncher.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(SessionLauncher, CommandLineQuotesArgumentsWithBlanks) {
  // A session without a command is valid and gives an empty command, but a missing session is not
  // valid. Session 0 is a real value, so "two" has to be refused rather than converted to 0.
  struct Case {
    std::vector<const wchar_t*> args;
    bool valid;
    DWORD session;
    const wchar_t* command;
  } cases[] = {
      {{L"Z4Tool.exe", L"/Z4TRunInSession", L"2", L"C:\\Program Files\\Z4\\Z4Tool.exe", L"/TRAY"},
       true, 2, L"\"C:\\Program Files\\Z4\\Z4Tool.exe\" /TRAY"},
      {{L"Z4Tool.exe", L"/Z4TRunInSession", L"17"}, true, 17, L""},
      {{L"Z4Tool.exe", L"/Z4TRunInSession", L"0", L"a", L"b c", L"d"}, true, 0, L"a \"b c\" d"},
      {{L"Z4Tool.exe", L"/Z4TRunInSession"}, false, 0, L""},
      {{L"Z4Tool.exe"}, false, 0, L""},
      {{L"Z4Tool.exe", L"/z4trunINSESSION", L"2", L"x.exe"}, false, 0, L""},  // case-sensitive
      {{L"Z4Tool.exe", L"/Z4TRunInSessionX", L"2", L"x.exe"}, false, 0, L""},  // whole argument
      {{L"Z4Tool.exe", L"/Z4TRunInSession", L"two", L"x.exe"}, false, 0, L""},
      {{L"Z4Tool.exe", L"/TRAY", L"2", L"x.exe"}, false, 0, L""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<wchar_t*> argv;
    for (const wchar_t* a : c.args) argv.push_back(const_cast<wchar_t*>(a));
    DWORD session = 0xFFFF;
    // The outputs start with values that no row expects, so a successful parse that leaves one
    // unset fails: the row for session 17 wants an empty command and would get "unchanged".
    std::wstring command = L"unchanged";
    bool valid = z4::ParseRunInSession(static_cast<int>(argv.size()), argv.data(), session, command);
    EXPECT_EQ(valid, c.valid) << "case " << i;
    if (valid && c.valid) {
      EXPECT_EQ(session, c.session) << "case " << i;
      EXPECT_EQ(command, c.command) << "case " << i;
    }
  }
}

TEST(SessionLauncher, CommandIsCutAt4096Characters) {
  // One argument of 5000 characters is over the limit by itself. The parse must still succeed with
  // a shortened command instead of refusing the line.
  std::wstring longArg(5000, L'x');
  wchar_t* argv[] = {const_cast<wchar_t*>(L"Z4Tool.exe"), const_cast<wchar_t*>(L"/Z4TRunInSession"),
                     const_cast<wchar_t*>(L"1"), &longArg[0]};
  DWORD session = 0;
  std::wstring command;
  ASSERT_TRUE(z4::ParseRunInSession(4, argv, session, command));
  EXPECT_LE(command.size(), 4096u);
}

TEST(SessionLauncher, TheSwitchFromAUserAccountLetsTheNormalStartGoOn) {
  // These arguments are well formed (session 1, command x.exe), so the FALSE does not come from a
  // parse error.
  wchar_t* argv[] = {const_cast<wchar_t*>(L"Z4Tool.exe"), const_cast<wchar_t*>(L"/Z4TRunInSession"),
                     const_cast<wchar_t*>(L"1"), const_cast<wchar_t*>(L"x.exe")};
  EXPECT_FALSE(z4::HandleRunInSessionSwitch(4, argv));
}

// A copy of a program that only waits, under a folder and a name of its own.
struct WaitingProgram {
  std::wstring dir, name, path;
  // Stays zeroed until Start succeeds; the destructor takes a null hProcess to mean that there is
  // nothing to end.
  PROCESS_INFORMATION pi{};
  WaitingProgram() {
    // The blank in the folder name is deliberate: a command with this path works reliably only in
    // quotes.
    dir = Wide(z4test::ScratchDir()) + L"\\launcher folder";
    CreateDirectoryW(dir.c_str(), nullptr);
    name = L"z4launch" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    path = dir + L"\\" + name;
    CopyFileW(Wide(z4test::BinaryPath("tests/app/z4_server_standin.exe")).c_str(), path.c_str(), FALSE);
  }
  bool Start() {
    std::wstring line = L"\"" + path + L"\" sleep";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    return CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  }
  ~WaitingProgram() {
    if (pi.hProcess) {
      TerminateProcess(pi.hProcess, 0);
      // Termination is asynchronous, and the file of a running program cannot be overwritten.
      // Another WaitingProgram in this process uses the same path, so its copy needs this one to
      // be gone.
      WaitForSingleObject(pi.hProcess, 5000);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
};

void EndProcess(DWORD pid) {
  HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  if (!p) return;
  TerminateProcess(p, 0);
  WaitForSingleObject(p, 5000);
  CloseHandle(p);
}

TEST(SessionLauncher, FindsAProcessByFileNameInItsSession) {
  WaitingProgram program;
  // Before the start only the file exists, so the answer must be 0. As a session, -1 means any.
  EXPECT_EQ(z4::FindProcessIdByName(program.name.c_str(), static_cast<DWORD>(-1)), 0u);
  ASSERT_TRUE(program.Start()) << GetLastError();
  DWORD mySession = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &mySession));
  std::wstring upper = program.name;
  for (wchar_t& ch : upper) ch = towupper(ch);
  DWORD found = 0;
  // A new process may not be listed at once, so the search is repeated for about 2 s (100 times 20
  // ms).
  for (int i = 0; i < 100 && !found; ++i) {
    found = z4::FindProcessIdByName(upper.c_str(), static_cast<DWORD>(-1));
    if (!found) Sleep(20);
  }
  EXPECT_EQ(found, program.pi.dwProcessId) << "any case, any session";
  EXPECT_EQ(z4::FindProcessIdByName(program.name.c_str(), mySession), program.pi.dwProcessId);
  EXPECT_EQ(z4::FindProcessIdByName(program.name.c_str(), mySession + 7), 0u) << "another session";
  // The caller itself never counts.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const wchar_t* selfName = wcsrchr(self, L'\\') ? wcsrchr(self, L'\\') + 1 : self;
  // Another copy of this test program may be running, so 0 or a different id is fine here; only
  // the caller's own id is wrong.
  EXPECT_NE(z4::FindProcessIdByName(selfName, static_cast<DWORD>(-1)), GetCurrentProcessId());
}

TEST(SessionLauncher, StartsTheCommandInTheSessionAndGivesItsProcessId) {
  WaitingProgram program;
  DWORD mySession = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &mySession));
  // The token only shows whether the test can run here; RunCommandInSession is given just the
  // session number.
  HANDLE token = z4::GetSessionUserToken(mySession);
  if (!token) GTEST_SKIP() << "this system gives no token of the session's user";
  CloseHandle(token);
  DWORD pid = z4::RunCommandInSession(mySession, L"\"" + program.path + L"\" sleep");
  ASSERT_NE(pid, 0u) << "the command in quotes (its path has blanks) did not start";
  DWORD found = 0;
  for (int i = 0; i < 100 && found != pid; ++i) {
    found = z4::FindProcessIdByName(program.name.c_str(), mySession);
    if (found != pid) Sleep(20);
  }
  // This check does not end the test when it fails, so EndProcess below still runs and no process
  // is left behind.
  EXPECT_EQ(found, pid) << "the new process is that program, in this session";
  EndProcess(pid);
  EXPECT_EQ(z4::RunCommandInSession(mySession, L"\"" + program.dir + L"\\missing.exe\""), 0u)
      << "a command that cannot start gives 0";
}

}  // namespace
