#include <winsock2.h>

#include "app/backup/AutoBackup.h"

#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/backup/BackupDevice.h"
#include "app/backup/BackupReport.h"
#include "app/backup/BackupFileName.h"
#include "app/backup/BackupServerList.h"
#include "app/backup/BackupTarget.h"
#include "app/backup/TrustedFile.h"
#include "devicelink/client/ReplySlots.h"
#include "foundation/osversion/TickCount.h"
#include "foundation/osversion/Windows9x.h"
#include "foundation/status/UserNotices.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/Texts.h"
#include "resources/ResourceIds.h"

using backup::ClockTime;

const wchar_t kAutoBackupEvent[] = L"Global\\Z4TOOL_AUTOBACKUP_EVENT_2025_04_01";

namespace {

const wchar_t kSection[] = L"AutoBackup";

HANDLE g_thread = nullptr;  // the slot; doubles as the loop's run flag
volatile LONG g_cancel = 0;
// Set by the stop: a request of the backup in flight gives up at once.
HANDLE g_stop = nullptr;
CLogFile* g_log = nullptr;

// "SYSTEM.INI" is also the server's profile: every access goes through the
// profile's file lock, so that no writer's change is lost to another's.
UINT Int(const std::wstring& ini, const wchar_t* key, UINT fallback) {
  return UINT(z4::CProfile(ini).GetInt(kSection, key, int(fallback)));
}

std::wstring Text(const std::wstring& ini, const wchar_t* key) {
  return z4::CProfile(ini).GetString(kSection, key, L"");
}

bool WriteText(const std::wstring& ini, const wchar_t* key, const std::wstring& value) {
  return z4::CProfile(ini).WriteString(kSection, key, value.c_str()) != FALSE;
}

bool Write(const std::wstring& ini, const wchar_t* key, unsigned value) {
  return WriteText(ini, key, std::to_wstring(value));
}

ClockTime FromSystemTime(const SYSTEMTIME& t) {
  return ClockTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

ClockTime FromMilliseconds(int64_t ms) {
  ULARGE_INTEGER v;
  v.QuadPart = uint64_t(ms) * 10000;
  FILETIME ft{v.LowPart, v.HighPart};
  SYSTEMTIME st{};
  FileTimeToSystemTime(&ft, &st);
  return FromSystemTime(st);
}

// The scheduler's clock: the local time, or the test clock running on from
// its start.
struct Clock {
  bool test = false;
  int64_t startMs = 0;
  uint64_t startTick = 0;
  void Set(const AutoBackupSettings& s) {
    test = s.testClock;
    if (test) startMs = backup::ToMilliseconds(s.testClockStart), startTick = TickCount64();
  }
  ClockTime Now() const {
    if (test) return FromMilliseconds(startMs + int64_t(TickCount64() - startTick));
    SYSTEMTIME st;
    GetLocalTime(&st);
    return FromSystemTime(st);
  }
};

void Log(CLogFile* log, UINT id) {
  if (log) log->Log(L"MSG", id);
}
// The protocol's line has the reason; the notice's, told, names the server
// as well.
void LogError(CLogFile* log, const CString& reason, const CString& told, std::wstring* all) {
  if (log) log->Log(L"MSG", IDS_AUTOBACKUP_ERROR, static_cast<LPCWSTR>(reason));
  // The notice lists the first errors; a long list ends with "...".
  constexpr size_t kNoticeChars = 2000;
  if (all->size() >= kNoticeChars) return;
  if (!all->empty()) *all += L"\n";
  *all += static_cast<LPCWSTR>(told);
  if (all->size() >= kNoticeChars) all->replace(kNoticeChars - 3, std::wstring::npos, L"...");
}

// A schedule that cannot run says so once each time it is read.
void RefuseNoFrequency(const std::wstring& ini, const AutoBackupSettings& s, CLogFile* log) {
  if (!s.schedule.enabled || s.schedule.frequency != 0) return;
  if (log) log->Log(L"WRN", IDS_AUTOBACKUP_NO_FREQUENCY, ini.c_str());
  CString text;
  FormatResString(text, IDS_AUTOBACKUP_NO_FREQUENCY, ini.c_str());
  NotifyUsers(IDS_NOTICE_AUTOBACKUP, text);
}

// The service acts only on settings that no user but an administrator can
// have written: otherwise any user could make it write where they like.
void RefuseUntrusted(const std::wstring& ini, AutoBackupSettings& s, CLogFile* log) {
  if (!s.schedule.enabled || IsWindows9x()) return;
  std::wstring who;
  const FileTrust trust = WhoMayChange(ini, &who);
  if (trust == FileTrust::kOnlyAdministrators) return;
  s.schedule.enabled = false;
  const UINT id = trust == FileTrust::kUnreadable ? IDS_AUTOBACKUP_UNREADABLE : IDS_AUTOBACKUP_UNTRUSTED;
  if (log) log->Log(L"WRN", id, ini.c_str(), who.c_str());
  CString text;
  FormatResString(text, id, ini.c_str(), who.c_str());
  NotifyUsers(IDS_NOTICE_AUTOBACKUP, text);
}

void Reload(const std::wstring& ini, AutoBackupSettings& s, Clock& clock) {
  AutoBackupSettings fresh = ReadAutoBackupSettings(ini);
  RefuseUntrusted(ini, fresh, g_log);
  RefuseNoFrequency(ini, fresh, g_log);
  fresh.schedule.continuing = backup::KeepsCounting(s.schedule, fresh.schedule);
  // The test clock runs on unless its setting changed.
  const bool sameClock = fresh.testClock == s.testClock && fresh.testClockStart == s.testClockStart;
  s = fresh;
  if (!sameClock) clock.Set(s);
}

// An event that users may set and wait for; only the system and
// administrators may change it.
HANDLE CreateWakeEvent() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100002;;;AU)(A;;0x00100002;;;IU)", SDDL_REVISION_1, &sd,
          nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  HANDLE event = CreateEventW(&sa, TRUE, FALSE, kAutoBackupEvent);
  LocalFree(sd);
  return event;
}

void Loop() {
  const std::wstring ini = AutoBackupIniPath();
  HANDLE event = CreateWakeEvent();
  AutoBackupSettings settings = ReadAutoBackupSettings(ini);
  RefuseUntrusted(ini, settings, g_log);
  RefuseNoFrequency(ini, settings, g_log);
  Clock clock;
  clock.Set(settings);
  while (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&g_thread), nullptr, nullptr)) {
    const ClockTime now = clock.Now();
    if (backup::IsDue(settings.schedule, now)) {
      RunAutoBackup(settings, now, g_log, &g_cancel);
      SaveAutoBackupLastRun(ini, settings, now, g_log);
    }
    const HANDLE events[2] = {event, g_stop};
    const DWORD w = event ? WaitForMultipleObjects(2, events, FALSE, 1000) : WAIT_FAILED;
    if (w == WAIT_OBJECT_0 + 1) break;
    if (w == WAIT_OBJECT_0) {
      ResetEvent(event);
      Reload(ini, settings, clock);
    } else if (w != WAIT_TIMEOUT) {
      break;
    }
  }
  if (event) CloseHandle(event);
}

DWORD WINAPI ThreadProc(LPVOID) {
  CReplySlots::SetThreadStopEvent(g_stop);
  try {
    Loop();
  } catch (...) {
    if (HANDLE h = InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_thread), nullptr))
      CloseHandle(h);
    return 2;
  }
  return 1;
}

}  // namespace

std::wstring AutoBackupIniPath() {
  return z4::ProgramFolder() + L"SYSTEM.INI";
}

void SaveAutoBackupLastRun(const std::wstring& ini, AutoBackupSettings& s, const ClockTime& now,
                           CLogFile* log) {
  const ClockTime last = backup::LastRunTime(now, s.schedule.next);
  bool ok = Write(ini, L"AutoBackupLastDateD", last.day);
  ok = Write(ini, L"AutoBackupLastDateM", last.month) && ok;
  ok = Write(ini, L"AutoBackupLastDateY", last.year) && ok;
  ok = Write(ini, L"AutoBackupLastTimeH", last.hour) && ok;
  ok = Write(ini, L"AutoBackupLastTimeM", last.minute) && ok;
  if (!ok && log) log->Log(L"WRN", IDS_AUTOBACKUP_SAVE_FAILED, ini.c_str());
  s.schedule.last = last;
  s.schedule.continuing = true;
}

AutoBackupSettings ReadAutoBackupSettings(const std::wstring& ini, const ClockTime* nextWhenMissing) {
  AutoBackupSettings s;
  backup::Schedule& k = s.schedule;
  k.enabled = Int(ini, L"AutoBackupEnabled", 0) != 0;
  const ClockTime missing = nextWhenMissing ? *nextWhenMissing : ClockTime{};
  k.next = ClockTime{uint16_t(Int(ini, L"AutoBackupDateY", missing.year)),
                     uint16_t(Int(ini, L"AutoBackupDateM", missing.month)),
                     uint16_t(Int(ini, L"AutoBackupDateD", missing.day)),
                     uint16_t(Int(ini, L"AutoBackupTimeH", missing.hour)),
                     uint16_t(Int(ini, L"AutoBackupTimeM", missing.minute))};
  k.last =
      ClockTime{uint16_t(Int(ini, L"AutoBackupLastDateY", 0)), uint16_t(Int(ini, L"AutoBackupLastDateM", 0)),
                uint16_t(Int(ini, L"AutoBackupLastDateD", 0)), uint16_t(Int(ini, L"AutoBackupLastTimeH", 0)),
                uint16_t(Int(ini, L"AutoBackupLastTimeM", 0))};
  k.frequency = Int(ini, L"AutoBackupFrequenz", 1);
  k.period = Int(ini, L"AutoBackupPeriod", 1);
  s.path = Text(ini, L"AutoBackupPath");
  s.filePattern = Text(ini, L"AutoBackupFileSpec");
  s.ips = Text(ini, L"AutoBackupIPs");
  s.addedIps = Text(ini, L"AutoBackupAddIPs");
#ifdef Z4_TEST_SEAMS
  const std::wstring clock = Text(ini, L"AutoBackupTestClock");
  unsigned y, mo, d, h, mi, sec;
  if (swscanf(clock.c_str(), L"%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &sec) == 6) {
    s.testClock = true;
    s.testClockStart =
        ClockTime{uint16_t(y), uint16_t(mo), uint16_t(d), uint16_t(h), uint16_t(mi), uint16_t(sec)};
  }
#endif
  return s;
}

bool WriteAutoBackupChoice(const std::wstring& ini, const AutoBackupChoice& c) {
  auto text = [&](const wchar_t* key, const std::wstring& value) { return WriteText(ini, key, value); };
  // Every key is tried; the first failure's error is kept.
  bool ok = true;
  DWORD error = 0;
  auto keep = [&](bool written) {
    if (!written && ok) ok = false, error = GetLastError();
  };
  keep(text(L"AutoBackupPath", c.path));
  keep(text(L"AutoBackupFileSpec", c.filePattern));
  keep(Write(ini, L"AutoBackupEnabled", c.enabled ? 1 : 0));
  keep(Write(ini, L"AutoBackupDateD", c.next.day));
  keep(Write(ini, L"AutoBackupDateM", c.next.month));
  keep(Write(ini, L"AutoBackupDateY", c.next.year));
  keep(Write(ini, L"AutoBackupTimeH", c.next.hour));
  keep(Write(ini, L"AutoBackupTimeM", c.next.minute));
  keep(text(L"AutoBackupFrequenz", c.frequency));
  keep(Write(ini, L"AutoBackupPeriod", c.period));
  keep(text(L"AutoBackupIPs", c.ips));
  keep(text(L"AutoBackupAddIPs", c.addedIps));
  if (!ok) SetLastError(error ? error : ERROR_WRITE_FAULT);
  return ok;
}

bool WakeAutoBackupScheduler() {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kAutoBackupEvent);
  if (!event) return false;
  const BOOL set = SetEvent(event);
  CloseHandle(event);
  return set != FALSE;
}

void RunAutoBackup(const AutoBackupSettings& settings, const ClockTime& now, CLogFile* log,
                   const volatile LONG* cancel) {
  Log(log, IDS_AUTOBACKUP_STARTED);
  std::wstring folder = settings.path, pattern = settings.filePattern;
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  // Only a whole path ("C:\..." or "\\server\...") names the folder: a
  // relative one would depend on the service's current folder.
  const bool absolute = folder.size() >= 3 && ((folder[1] == L':' && folder[2] == L'\\') ||
                                               (folder[0] == L'\\' && folder[1] == L'\\'));
  if (!pattern.empty() && pattern.front() == L'\\') pattern.erase(0, 1);
  bool errors = false;
  std::wstring reasons;  // for the users' notice
  std::vector<std::wstring> skipped;
  const auto servers = backup::ParseChosenServers(settings.ips, &skipped);
  for (const std::wstring& entry : skipped)
    if (log) log->Log(L"WRN", IDS_AUTOBACKUP_ENTRY_SKIPPED, entry.c_str());
  for (const backup::ChosenServer& server : servers) {
    std::wstring file;
    // The files stay below the folder: neither the pattern nor a server's
    // values may lead out of it.
    if (!absolute || pattern.find(L"..") != std::wstring::npos ||
        !backup::ExpandBackupFileName(folder + L"\\" + pattern, server.name, server.ip, server.port, now,
                                      file)) {
      errors = true;
      CString reason;
      FormatResString(reason, IDS_AUTOBACKUP_BAD_NAME, server.name.c_str(), server.ip.c_str());
      LogError(log, reason, reason, &reasons);
      continue;
    }
    const size_t slash = file.rfind(L'\\');
    const std::wstring dir = slash == std::wstring::npos ? file : file.substr(0, slash);
    // The service replaces no file it did not write and follows no link a
    // user put below the folder: checked before the folders are made and
    // again before the file is written.
    UINT result = CheckScheduledBackupTarget(folder, file, !IsBackupReportName(file.c_str()));
    if (!result && GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES)
      SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    if (!result)
      result = BackupDeviceToFile((server.ip + L":" + server.port).c_str(), file.c_str(), cancel, true,
                                  folder.c_str());
    if (result) {
      errors = true;
      CString reason = LoadResString(result);
      reason.Replace(L"\n", L" ");
      CString told;
      FormatResString(told, IDS_NOTICE_AUTOBACKUP_SERVER, server.name.c_str(), server.ip.c_str(),
                      static_cast<LPCWSTR>(reason));
      LogError(log, reason, told, &reasons);
    }
  }
  Log(log, errors ? IDS_AUTOBACKUP_WITH_ERRORS : IDS_AUTOBACKUP_SUCCEEDED);
  if (errors) {
    CString text;
    FormatResString(text, IDS_NOTICE_AUTOBACKUP_ERRORS, reasons.c_str());
    NotifyUsers(IDS_NOTICE_AUTOBACKUP, text);
  }
}

bool StartAutoBackupThread(CLogFile* log) {
  if (g_thread) return false;
  g_log = log;
  InterlockedExchange(&g_cancel, 0);
  if (!g_stop) g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_stop) return false;
  ResetEvent(g_stop);
  // The slot is filled before the thread looks at it.
  HANDLE h = CreateThread(nullptr, 0, ThreadProc, nullptr, CREATE_SUSPENDED, nullptr);
  if (!h) return false;
  g_thread = h;
  ResumeThread(h);
  return true;
}

bool StopAutoBackupThread(const std::function<void()>& stillStopping) {
  HANDLE h = InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_thread), nullptr);
  if (!h) return false;
  InterlockedExchange(&g_cancel, 1);
  SetEvent(g_stop);
  WakeAutoBackupScheduler();
  // A request in flight gives up at once, a running backup ends before its
  // next block, and every other wait of a run has its limit (the link to
  // the switch, the locks of the files): the thread ends within those
  // limits and is waited for, never cut off. The caller hears of each
  // second that it takes.
  while (WaitForSingleObject(h, kAutoBackupStopRoundMs) == WAIT_TIMEOUT)
    if (stillStopping) stillStopping();
  CloseHandle(h);
  return true;
}
