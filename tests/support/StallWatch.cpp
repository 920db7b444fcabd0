/*
 * Watches the running test from a detached thread. A gtest listener notes the name and start time
 * of a test in a record guarded by a mutex, and the thread looks at that record about once a
 * second. When a test is over its own limit, or still running as the suite's time-out comes near,
 * the thread writes the name and, on Windows, the stacks of the other threads to stderr and ends
 * the process with code 3. The listener must be in place before the tests run, or their starts go
 * unseen.
 */
#include "tests/support/StallWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <dbghelp.h>
#include <tlhelp32.h>
#endif

namespace z4test {
namespace {

using Clock = std::chrono::steady_clock;

// What the watching thread reads. It lives for the whole process: gtest
// deletes its listeners at exit while the detached thread still runs.
class RunningTest {
 public:
  void Start(std::string name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_name = std::move(name);
    m_started = Clock::now();
    m_running = true;
  }
  void End() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = false;
  }
  // The name of a test running longer than the limit, or empty.
  std::string Stalled(std::chrono::seconds limit) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The comparison is strict and the clock keeps moving, so a limit of 0 gives whichever test is
    // in progress. The name is returned as a copy and stays usable after the lock is released.
    if (m_running && Clock::now() - m_started > limit) return m_name;
    return {};
  }

 private:
  std::mutex m_lock;
  std::string m_name;
  Clock::time_point m_started;
  bool m_running = false;
};

class Watch : public testing::EmptyTestEventListener {
 public:
  explicit Watch(RunningTest* running) : m_running(running) {}
  void OnTestStart(const testing::TestInfo& t) override {
    m_running->Start(std::string(t.test_suite_name()) + "." + t.name());
  }
  void OnTestEnd(const testing::TestInfo&) override { m_running->End(); }

 private:
  RunningTest* m_running;
};

#ifdef _WIN32
void PrintStack(HANDLE process, HANDLE thread, DWORD id) {
  // The registers and the stack hold still only while the thread is suspended. A failed suspend
  // leaves nothing to undo; from here on every path runs down to ResumeThread.
  if (SuspendThread(thread) == DWORD(-1)) return;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  if (GetThreadContext(thread, &context)) {
    STACKFRAME64 frame = {};
#ifdef _WIN64
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrFrame.Offset = context.Rbp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrFrame.Offset = context.Ebp;
#endif
    frame.AddrPC.Mode = frame.AddrStack.Mode = frame.AddrFrame.Mode = AddrModeFlat;
    std::fprintf(stderr, "thread %lu:\n", static_cast<unsigned long>(id));
    // The depth limit keeps a damaged stack from filling the output; a program counter of zero
    // ends the walk earlier.
    for (int depth = 0; depth < 32; ++depth) {
      if (!StackWalk64(machine, process, thread, &frame, &context, nullptr, SymFunctionTableAccess64,
                       SymGetModuleBase64, nullptr) ||
          !frame.AddrPC.Offset)
        break;
      // SYMBOL_INFO ends in a name array of one character, so the extra 256 bytes are where the
      // rest of the name goes.
      alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 256] = {};
      auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
      symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
      symbol->MaxNameLen = 255;
      DWORD64 offset = 0;
      IMAGEHLP_LINE64 line = {};
      line.SizeOfStruct = sizeof(line);
      DWORD column = 0;
      const bool named = SymFromAddr(process, frame.AddrPC.Offset, &offset, symbol);
      const bool placed = SymGetLineFromAddr64(process, frame.AddrPC.Offset, &column, &line);
      if (named) {
        std::fprintf(stderr, "  %p %s%s%s:%lu\n", reinterpret_cast<void*>(frame.AddrPC.Offset), symbol->Name,
                     placed ? "  " : "", placed ? line.FileName : "",
                     placed ? static_cast<unsigned long>(line.LineNumber) : 0ul);
      } else {
        // Our own code keeps its symbols in DWARF, which the debug help
        // library may not read: module and offset are for addr2line.
        HMODULE module = nullptr;
        char path[MAX_PATH] = "?";
        // With the reference count unchanged, the handle needs no FreeLibrary afterwards.
        GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(frame.AddrPC.Offset), &module);
        if (module) GetModuleFileNameA(module, path, MAX_PATH);
        const char* file = std::strrchr(path, '\\');
        // The address at the image's preferred base, as addr2line wants it.
        DWORD64 preferred = frame.AddrPC.Offset;
        if (module) {
          const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
          const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) +
                                                                     dos->e_lfanew);
          preferred = frame.AddrPC.Offset - reinterpret_cast<DWORD64>(module) + nt->OptionalHeader.ImageBase;
        }
        std::fprintf(stderr, "  %p %s 0x%llx\n", reinterpret_cast<void*>(frame.AddrPC.Offset),
                     file ? file + 1 : path, static_cast<unsigned long long>(preferred));
      }
    }
  }
  ResumeThread(thread);
}

void PrintEveryStack() {
  HANDLE process = GetCurrentProcess();
  // Deferred loading reads symbols just for the modules a stack passes through. The TRUE given to
  // SymInitialize registers the modules already loaded, which the stack walk needs to find their
  // unwind tables.
  SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME);
  SymInitialize(process, nullptr, TRUE);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The snapshot lists the threads of the whole system, whatever process id is passed. The
    // calling thread is left out because it would suspend itself and never get to resume.
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId())
      continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                               entry.th32ThreadID);
    if (!thread) continue;
    PrintStack(process, thread, entry.th32ThreadID);
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}
#endif

[[noreturn]] void EndStalledRun(const std::string& name, long seconds) {
  std::fflush(stdout);
  std::fprintf(stderr, "\nSTALLED: %s has run for more than %ld s; the run ends here.\n", name.c_str(),
               seconds);
#ifdef _WIN32
  PrintEveryStack();
  std::fflush(stderr);
  // Ends the process without exit handlers or DLL detach code, either of which could wait for the
  // very thread that hangs.
  TerminateProcess(GetCurrentProcess(), 3);
#endif
  std::fflush(stderr);
  std::_Exit(3);
}

}  // namespace

void InstallStallWatch() {
  long seconds = 300;
  if (const char* text = std::getenv("Z4_TEST_STALL_SECONDS")) seconds = std::strtol(text, nullptr, 10);
  // strtol gives 0 for text that does not start with a number, so such a setting turns the watch
  // off as well.
  if (seconds <= 0) return;
  // The suite's ctest time-out kills the run without a word: a case still
  // running 20 s before it ends the run here, with the stacks.
  long suiteSeconds = 0;
  if (const char* text = std::getenv("Z4_TEST_TIME_OUT")) suiteSeconds = std::strtol(text, nullptr, 10);
  const Clock::time_point started = Clock::now();
  // A time-out of 300 s gives a limit of 280 s. With 40 s or less, or with no time-out set, the
  // limit is 0 and the check in the loop is skipped.
  const Clock::duration suiteLimit = std::chrono::seconds(suiteSeconds > 40 ? suiteSeconds - 20 : 0);
  auto* running = new RunningTest;  // never freed: the thread outlives main
  testing::UnitTest::GetInstance()->listeners().Append(new Watch(running));  // gtest owns it
  std::thread([running, seconds, started, suiteLimit] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::string name = running->Stalled(std::chrono::seconds(seconds));
      if (!name.empty()) EndStalledRun(name, seconds);
      if (suiteLimit.count() > 0 && Clock::now() - started > suiteLimit) {
        // Between two tests the name is empty; the loop then goes on and asks again a second
        // later.
        name = running->Stalled(std::chrono::seconds(0));
        if (!name.empty())
          EndStalledRun(
              name + " (the suite's time-out is near)",
              long(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
      }
    }
  }).detach();
}

}  // namespace z4test
