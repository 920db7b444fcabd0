// The process finder against real processes under Wine: a helper program
// started with several names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/procfind/ProcessFinder.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A copy of the helper under a name of its own, so that parallel runs and
// other tests never meet it.
std::wstring HelperCopy(const wchar_t* name) {
  std::wstring from = Wide(z4test::BinaryPath("tests/devicelink/procfind/procfind_helper.exe"));
  std::wstring to = Wide(z4test::ScratchDir()) + L"\\" + name;
  // FALSE lets the copy replace one left by an earlier run.
  CopyFileW(from.c_str(), to.c_str(), FALSE);
  return to;
}

// Owns one helper process: started in the constructor, ended in the destructor if it still runs,
// so a failed assertion leaves none behind.
struct Started {
  PROCESS_INFORMATION pi = {};
  bool ok = false;
  Started(const std::wstring& exe, const wchar_t* args) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // The quotes keep a path with spaces as one argument; CreateProcessW may write into the
    // command line, hence the mutable buffer.
    std::wstring line = L"\"" + exe + L"\" " + args;
    ok = CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi) != FALSE;
    // Waits until the helper is idle in its message loop, by which time its window exists and can
    // be found or closed.
    if (ok) WaitForInputIdle(pi.hProcess, 5000);
  }
  ~Started() {
    if (!ok) return;
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // Waits up to 10 seconds first, since a process still running would yield STILL_ACTIVE (259)
  // instead of its own code.
  DWORD ExitCode() const {
    DWORD code = 0;
    WaitForSingleObject(pi.hProcess, 10000);
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
};

std::wstring OwnName() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* slash = wcsrchr(path, L'\\');
  return slash ? slash + 1 : path;
}

TEST(ProcessFinder, FindsOthersByImageNameNeverTheCaller) {
  std::wstring exe = HelperCopy(L"Z4FindMe.exe");
  Started helper(exe, L"");
  ASSERT_TRUE(helper.ok);
  // Both ways of listing must agree: case is ignored, the extension is required, and the calling
  // test gets 0 for its own name although it is running.
  for (bool native : {false, true}) {
    ProcessFinder finder;
    finder.UseNativeList(native);
    EXPECT_EQ(FindProcessByPath(finder, L"z4findme.EXE"), helper.pi.dwProcessId) << native;
    EXPECT_EQ(FindProcessByPath(finder, L"Z4FindMe"), 0u) << native;
    EXPECT_EQ(FindProcessByPath(finder, OwnName().c_str()), 0u) << native;
  }
}

TEST(ProcessFinder, NativeListGrowsItsBuffer) {
  std::wstring exe = HelperCopy(L"Z4FindMeToo.exe");
  Started helper(exe, L"");
  ASSERT_TRUE(helper.ok);
  ProcessFinder finder;
  finder.UseNativeList(true);
  // 512 bytes cannot hold the process list, so the finder has to enlarge the buffer and retry; the
  // final size must still be a multiple of 512.
  finder.SetInitialBufferSize(512);
  EXPECT_EQ(FindProcessByPath(finder, L"Z4FindMeToo.exe"), helper.pi.dwProcessId);
  EXPECT_GT(finder.LastBufferSize(), 512u);
  EXPECT_EQ(finder.LastBufferSize() % 512, 0u);
}

TEST(ProcessFinder, AProcessThatClosesItsWindowIsNotTerminated) {
  std::wstring exe = HelperCopy(L"Z4Polite.exe");
  Started helper(exe, L"");
  ASSERT_TRUE(helper.ok);
  EXPECT_TRUE(TerminateProcessByPath(exe.c_str(), FALSE));
  // The helper posts quit code 7 when its window is destroyed, so 7 proves that the close request
  // was enough.
  EXPECT_EQ(helper.ExitCode(), 7u);  // its own way out, not TerminateProcess's 0
}

TEST(ProcessFinder, AStubbornProcessIsTerminatedAndAllEndsTheRest) {
  std::wstring exe = HelperCopy(L"Z4Stubborn.exe");
  Started first(exe, L"stubborn");
  Started second(exe, L"stubborn");
  ASSERT_TRUE(first.ok && second.ok);
  // Both helpers swallow WM_CLOSE, so closing windows cannot end them; TRUE asks for every process
  // of this path, not just the first.
  EXPECT_TRUE(TerminateProcessByPath(exe.c_str(), TRUE));
  // Code 0 marks a forced end, and either helper may show it. ExitCode has already waited for a
  // process, so the checks below need no wait of their own.
  EXPECT_EQ(first.ExitCode() == 0 || second.ExitCode() == 0, true);
  EXPECT_EQ(WaitForSingleObject(first.pi.hProcess, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second.pi.hProcess, 0), WAIT_OBJECT_0);
  ProcessFinder finder;
  // The test still holds handles to both ended processes, and the finder must not report them.
  EXPECT_EQ(FindProcessByPath(finder, L"Z4Stubborn.exe"), 0u);
}

TEST(ProcessFinder, NothingToEndIsReportedAsEnded) {
  EXPECT_TRUE(TerminateProcessByPath(L"C:\\nowhere\\Z4NoSuchProgram.exe", TRUE));
}

}  // namespace
