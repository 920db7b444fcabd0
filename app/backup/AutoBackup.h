#pragma once
// The automatic backup of the server process: a thread that watches the
// schedule of "SYSTEM.INI" (section "AutoBackup", beside the program) and,
// when a run is due, backs up the machine behind each chosen server into a
// file named by the pattern. A named event makes it reload the settings.
#include <windows.h>

#include <functional>
#include <string>

#include "app/backup/BackupSchedule.h"

class CLogFile;

extern const wchar_t kAutoBackupEvent[];

struct AutoBackupSettings {
  backup::Schedule schedule;
  std::wstring path, filePattern, ips;
  std::wstring addedIps;  // the servers added by hand in the settings dialog
  // The test setting "AutoBackupTestClock" ("YYYY-MM-DD HH:MM:SS"), read by
  // test builds only (Z4_TEST_SEAMS): the scheduler's clock starts there
  // when the settings are read. The shipped program keeps the local time.
  bool testClock = false;
  backup::ClockTime testClockStart;
};

std::wstring AutoBackupIniPath();
// `continuing` is left false. Keys of the next execution time that the file
// lacks take the parts of *nextWhenMissing, else 0.
AutoBackupSettings ReadAutoBackupSettings(const std::wstring& iniPath,
                                          const backup::ClockTime* nextWhenMissing = nullptr);

// What the settings dialog saves; frequency is the text the user typed.
struct AutoBackupChoice {
  bool enabled = false;
  backup::ClockTime next;
  std::wstring frequency;
  unsigned period = 1;
  std::wstring path, filePattern, ips, addedIps;
};
// Writes every key of the choice; false, with the thread's last error, when
// one could not be written.
bool WriteAutoBackupChoice(const std::wstring& iniPath, const AutoBackupChoice& choice);
// Records a run at local time now: the hour of now and the configured
// minute, in the file and in the settings, which count on from there. A key
// that could not be written is logged.
void SaveAutoBackupLastRun(const std::wstring& iniPath, AutoBackupSettings& settings,
                           const backup::ClockTime& now, CLogFile* log);
// Makes the scheduler of this computer's server read the settings again;
// false when no scheduler runs.
bool WakeAutoBackupScheduler();

// One run over the chosen servers at local time now, written to log.
void RunAutoBackup(const AutoBackupSettings& settings, const backup::ClockTime& now, CLogFile* log,
                   const volatile LONG* cancel);

// Started by the server process; log may be null. A stop makes a request
// in flight give up, cancels a running backup before its next block read
// and waits for the thread: it is never terminated. stillStopping, when
// given, is called each kAutoBackupStopRoundMs that the thread still runs
// (the service tells the service manager that its stop goes on).
constexpr DWORD kAutoBackupStopRoundMs = 1000;
bool StartAutoBackupThread(CLogFile* log);
bool StopAutoBackupThread(const std::function<void()>& stillStopping = nullptr);
