// The two writers of "SYSTEM.INI", the settings dialog's save and the
// scheduler's record of a run, in two processes at once on one file: each
// finds its own last values whenever it looks, so neither's write is lost
// to the other's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/backup/AutoBackup.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kRounds = 150;
const wchar_t kIniVariable[] = L"Z4_SYSTEM_INI_WRITERS_FILE";
// Set by the scheduler's process when it starts writing, so that the two
// write at the same time.
const wchar_t kStartedEvent[] = L"Z4SystemIniWritersStarted";

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

std::wstring Env(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  return GetEnvironmentVariableW(name, value, MAX_PATH) ? value : L"";
}

// The scheduler's run of round i: a day of its own.
backup::ClockTime RunTime(int i) {
  return backup::ClockTime{uint16_t(2001 + i / 336), uint16_t(1 + i / 28 % 12), uint16_t(1 + i % 28), 9, 0};
}

AutoBackupChoice Choice(int i) {
  AutoBackupChoice c;
  c.enabled = true;
  c.next = backup::ClockTime{2030, 1, 1, 10, 30};
  c.frequency = L"1";
  c.period = 1;
  c.path = L"C:\\Backups\\round" + std::to_wstring(i);
  c.filePattern = L"%SVR.Z4B";
  return c;
}

// Writes kRounds runs; before each it checks that the file still holds the
// one before. The number of the first round that found another value, or -1.
int RecordRuns(const std::wstring& ini) {
  AutoBackupSettings settings = ReadAutoBackupSettings(ini);
  settings.schedule.next = backup::ClockTime{2030, 1, 1, 10, 30};
  for (int i = 0; i < kRounds; ++i) {
    if (i > 0) {
      const backup::ClockTime last = ReadAutoBackupSettings(ini).schedule.last;
      const backup::ClockTime want = RunTime(i - 1);
      if (last.year != want.year || last.month != want.month || last.day != want.day) return i;
    }
    SaveAutoBackupLastRun(ini, settings, RunTime(i), nullptr);
  }
  return -1;
}

int SaveChoices(const std::wstring& ini) {
  for (int i = 0; i < kRounds; ++i) {
    if (i > 0 && ReadAutoBackupSettings(ini).path != Choice(i - 1).path) return i;
    if (!WriteAutoBackupChoice(ini, Choice(i))) return i;
  }
  return -1;
}

// The scheduler's side, run in a process of its own by the test below.
TEST(SystemIniWriters, SchedulerSide) {
  const std::wstring ini = Env(kIniVariable);
  if (ini.empty()) GTEST_SKIP() << "started by TwoProcessesLoseNothing only";
  HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, kStartedEvent);
  ASSERT_NE(started, nullptr);
  SetEvent(started);
  CloseHandle(started);
  EXPECT_EQ(RecordRuns(ini), -1) << "a run recorded before was gone";
}

TEST(SystemIniWriters, TwoProcessesLoseNothing) {
  const std::wstring ini = Wide(z4test::ScratchDir()) + L"\\SYSTEM.INI";
  DeleteFileW(ini.c_str());
  HANDLE writing = CreateEventW(nullptr, TRUE, FALSE, kStartedEvent);
  ASSERT_NE(writing, nullptr);
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=SystemIniWriters.SchedulerSide";
  SetEnvironmentVariableW(kIniVariable, ini.c_str());
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(kIniVariable, nullptr);
  ASSERT_TRUE(started);
  HANDLE either[2] = {writing, pi.hProcess};
  EXPECT_EQ(WaitForMultipleObjects(2, either, FALSE, 120000), WAIT_OBJECT_0)
      << "the other writer did not start";
  CloseHandle(writing);
  const int lost = SaveChoices(ini);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 300000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(lost, -1) << "a choice saved before was gone";
  EXPECT_EQ(code, 0u) << "the scheduler's process lost a run it recorded";
  // Both writers' last values stand side by side.
  const AutoBackupSettings s = ReadAutoBackupSettings(ini);
  EXPECT_EQ(s.path, Choice(kRounds - 1).path);
  EXPECT_EQ(s.schedule.last.day, RunTime(kRounds - 1).day);
  EXPECT_EQ(s.schedule.last.month, RunTime(kRounds - 1).month);
  EXPECT_EQ(s.schedule.last.minute, 30);
}

}  // namespace
