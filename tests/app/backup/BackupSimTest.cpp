// "/BACKUP" of a simulated machine through the server running as the
// service: the archive, and the simulator's memory beside it for the
// independent check (check_backup_archive.py); the failures with their
// messages and exit codes.
#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/remote/RemoteComPort.h"
#include "foundation/profile/Profile.h"
#include "tests/app/RoleRunner.h"
#include "tests/support/TestPaths.h"
#include "tests/devicelink/serial/SimControl.h"

using namespace roles;

namespace {

// The simulator's folder (the parent of its request folder) as a Windows path.
std::wstring SimFolder() {
  const char* d = getenv("Z4SIM_CONTROL_DIR");
  std::string s = d ? d : "";
  s = s.substr(0, s.rfind('/'));
  for (char& c : s)
    if (c == '/') c = '\\';
  return Wide(s);
}

std::string Narrow(const std::wstring& w) {
  return std::string(w.begin(), w.end());
}

// Has the simulator write the machine's memory as the file name in the
// folder dir (of its drive, Z:); its reply.
std::string SimImageTo(const std::wstring& dir, const std::string& name) {
  std::string unixDir = Narrow(dir).substr(2);
  for (char& c : unixDir)
    if (c == '\\') c = '/';
  return z4sim::Ask("{\"cmd\": \"image\", \"path\": \"" + unixDir + "/" + name + "\"}");
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::wstring Address(unsigned com, unsigned port = roles::ServerPort()) {
  return L"127.0.0.1:" + std::to_wstring(port) + L"." + std::to_wstring(com);
}

class BackupThroughServer : public ::testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    // No schedule of an earlier run.
    DeleteFileW((Wide(z4test::ProgramPath()) + L"\\SYSTEM.INI").c_str());
    StartClean();
    ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
    ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
    ASSERT_TRUE(WaitNamedPipeW(L"\\\\.\\Pipe\\Z4TOOL_SERVER_PIPE", 10000));
    // The service reports running before its ports are all open.
    ASSERT_TRUE(PortOpens()) << "COM" << com << " not served";
  }
  bool PortOpens() {
    new CZ4ToolClient;
    bool open = false;
    for (int i = 0; i < 40 && !open; ++i) {
      CRemoteComPort port(0, 0, com);
      open = port.InitCom(0) != 0;
      port.CloseCom();
      if (!open) Sleep(500);
    }
    CZ4ToolClient::DestroyGlobal();
    return open;
  }
  // The service keeps its ports held for a run's client until that client
  // gives them up as it ends. One whose request timed out (answers lost on a
  // busy computer) gives nothing up: the hold ends when the service's late
  // answer finds the client gone.
  bool PortsReleased() {
    new CZ4ToolClient;
    bool released = false;
    for (int i = 0; i < 100 && !released; ++i) {
      SERVER_INFO info;
      released = CZ4ToolClient::Global()->GetServerInfo(nullptr, 0, &info, 2000) && !info.holderName[0];
      if (!released) Sleep(300);
    }
    CZ4ToolClient::DestroyGlobal();
    return released;
  }
  void TearDown() override {
    if (!com) return;
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    RemoveService();
    DeleteFileW((Wide(z4test::ProgramPath()) + L"\\SYSTEM.INI").c_str());
  }
  // Runs "/BACKUP address file"; the exit code, the message log in *messages.
  // A report lays out every part's sheet after the reads: it may take minutes under Wine.
  DWORD Backup(const std::wstring& address, const std::wstring& file, std::string* messages,
               DWORD timeoutMs = 60000) {
    DeleteFileW(MessageLog().c_str());
    DWORD code = RunCommand(L"\"" + Exe() + L"\" /BACKUP " + address + L" \"" + file + L"\"", timeoutMs).code;
    *messages = Messages();
    return code;
  }
  unsigned com = 0;
};

}  // namespace

TEST_F(BackupThroughServer, ArchiveOfTheMachineAndTheSimulatorsMemoryBesideIt) {
  const std::wstring dir = SimFolder();
  const std::wstring archive = dir + L"\\machine.Z4B";
  std::string messages;
  ASSERT_EQ(Backup(Address(com), archive, &messages), 0u) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_EQ(GetFileAttributesW((archive + L".new").c_str()), INVALID_FILE_ATTRIBUTES);
  // The memory as the simulator holds it, for the check by Python's zipfile.
  const std::string reply = SimImageTo(dir, "machine.image");
  ASSERT_NE(reply.find("true"), std::string::npos) << reply;
  WriteAll(dir + L"\\machine.extra", z4sim::GetBlock(8, 0x20));

  // "localhost" is the server list's text for 127.0.0.1; a second backup
  // onto the same file replaces it.
  ASSERT_EQ(Backup(L"localhost:" + std::to_wstring(roles::ServerPort()) + L"." + std::to_wstring(com), dir + L"\\again.z4b", &messages), 0u)
      << messages;
  EXPECT_EQ(ReadAll(dir + L"\\again.z4b").size(), ReadAll(archive).size());
}

// Run with the simulator's 16-bank machine (app_backup_sim16): about 1700
// block reads.
TEST_F(BackupThroughServer, SixteenBankMachineGivesTheWholeImage) {
  const std::wstring dir = SimFolder();
  DeleteFileW(MessageLog().c_str());
  Result r =
      RunCommand(L"\"" + Exe() + L"\" /BACKUP " + Address(com) + L" \"" + dir + L"\\sixteen.Z4B\"", 600000);
  ASSERT_EQ(r.code, 0u) << Messages();
  const std::string reply = SimImageTo(dir, "sixteen.image");
  ASSERT_NE(reply.find("true"), std::string::npos) << reply;
  WriteAll(dir + L"\\sixteen.extra", z4sim::GetBlock(8, 0x20));
}

TEST_F(BackupThroughServer, FailuresSayWhyAndKeepThePreviousFile) {
  const std::wstring dir = SimFolder();
  const std::wstring kept = dir + L"\\kept.z4b";
  // The archive is written beside its target first: where that cannot be
  // written, the file that was there stays.
  WriteAll(kept, "previous archive");
  CreateDirectoryW((kept + L".new").c_str(), nullptr);
  struct Case {
    const char* what;
    std::wstring address, file;
    const char* fault;  // simulator fault set before the run, or null
    DWORD code;
    const char* message;
  } cases[] = {
      {"no machine on the COM port", Address(40), dir + L"\\none.z4b", nullptr, 1,
       "64305\tBackup failed: No Z4 found at given address"},
      {"no server at the port", Address(com, 45599), dir + L"\\none.z4b", nullptr, 1, "64305\t"},
      {"answers lost after the start", Address(com), dir + L"\\lost.z4b",
       // Lost while the port opens or during the reads: either way a failure.
       "{\"cmd\": \"fault\", \"kind\": \"lose\", \"after\": 4, \"count\": 100000}", 1, "\tBackup failed: "},
      {"folder missing", Address(com), dir + L"\\no such folder\\x.z4b", nullptr, 1,
       "64303\tBackup failed: File write error"},
      {"no file name", Address(com), L"", nullptr, 1, "64303\t"},
      {"archive cannot be written beside the target", Address(com), kept, nullptr, 1, "64303\t"},
      {"report into a missing folder", Address(com), dir + L"\\no such folder\\sheets.HTM", nullptr, 1,
       "64303\tBackup failed: File write error"},
  };
  for (const Case& c : cases) {
    if (c.fault) z4sim::Ask(c.fault);
    std::string messages;
    EXPECT_EQ(Backup(c.address, c.file, &messages), c.code) << c.what;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    // After lost answers the next run waits for that; after the others it
    // does not, so a release lost by an ending run fails the next case.
    if (c.fault) EXPECT_TRUE(PortsReleased()) << c.what;
  }
  EXPECT_EQ(ReadAll(kept), "previous archive");
  RemoveDirectoryW((kept + L".new").c_str());
  for (const wchar_t* name : {L"none.z4b", L"lost.z4b"})
    EXPECT_EQ(GetFileAttributesW((dir + L"\\" + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
}

// The reports of the machine's sheets, chosen by the extension in any case,
// for Python's html.parser and csv (check_backup_archive.py); a report that
// cannot take the place of the file there keeps it.
TEST_F(BackupThroughServer, ReportsOfTheSheetsByTheFilesExtension) {
  const std::wstring dir = SimFolder();
  for (const wchar_t* name : {L"sheets.HTM", L"sheets.txt", L"sheets.Csv"}) {
    std::string messages;
    EXPECT_EQ(Backup(Address(com), dir + L"\\" + name, &messages, 300000), 0u)
        << Narrow(name) << ": " << messages;
    const std::string bytes = ReadAll(dir + L"\\" + name);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << Narrow(name);
    EXPECT_EQ(GetFileAttributesW((dir + L"\\" + name + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  }
  const std::string reply = SimImageTo(dir, "sheets.image");
  ASSERT_NE(reply.find("true"), std::string::npos) << reply;

  const std::wstring held = dir + L"\\held.txt";
  WriteAll(held, "previous report");
  HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string messages;
  EXPECT_EQ(Backup(Address(com), held, &messages, 300000), 1u);
  CloseHandle(h);
  EXPECT_NE(messages.find("64303\tBackup failed: File write error"), std::string::npos) << messages;
  EXPECT_EQ(ReadAll(held), "previous report");
}

namespace {

std::wstring SystemIni() {
  return Wide(z4test::ProgramPath()) + L"\\SYSTEM.INI";
}

// Through the program's profile and its file lock, as the settings dialog
// does: a read beside the lock can meet the server replacing the file and
// make its record of a run fail.
void Set(const wchar_t* key, const std::wstring& value) {
  z4::CProfile(SystemIni()).WriteString(L"AutoBackup", key, value.c_str());
}

UINT Get(const wchar_t* key) {
  return UINT(z4::CProfile(SystemIni()).GetInt(L"AutoBackup", key, 0));
}

// The server's activity protocol as narrow text.
std::string ServerLog() {
  std::string all = ReadAll(Wide(z4test::ProgramPath("Z4ToolServer.Log"))), text;
  for (char c : all)
    if (c) text += c;
  return text;
}

// Sets the reload event as the settings dialog of another process does.
bool WakeScheduler() {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Global\\Z4TOOL_AUTOBACKUP_EVENT_2025_04_01");
  if (!event) return false;
  BOOL set = SetEvent(event);
  CloseHandle(event);
  return set != FALSE;
}

}  // namespace

TEST_F(BackupThroughServer, ScheduledRunWritesThePatternsFileAndItsActivityLines) {
  const std::wstring dir = SimFolder() + L"\\auto";
  DeleteFileW(SystemIni().c_str());
  const size_t logBefore = ServerLog().size();
  Set(L"AutoBackupEnabled", L"1");
  Set(L"AutoBackupDateY", L"2025");
  Set(L"AutoBackupDateM", L"3");
  Set(L"AutoBackupDateD", L"5");
  Set(L"AutoBackupTimeH", L"10");
  Set(L"AutoBackupTimeM", L"30");
  Set(L"AutoBackupFrequenz", L"1");
  Set(L"AutoBackupPeriod", L"0");
  Set(L"AutoBackupPath", dir + L"\\");
  Set(L"AutoBackupFileSpec", L"\\%YYYY-%MON-%DD\\%SVR_%H24:%MIN.z4b");
  // The simulator's COM port rides on the port text; the second server does
  // not answer; the third entry is short.
  Set(L"AutoBackupIPs",
      L"Sim line;127.0.0.1;" + std::to_wstring(roles::ServerPort()) + L"." + std::to_wstring(com) + L"|;127.0.0.1;45599|short;1.2.3.4|");
  Set(L"AutoBackupTestClock", L"2025-03-05 14:07:00");
  ASSERT_TRUE(WakeScheduler());

  const std::wstring file = dir + L"\\2025-03-05\\Sim_line_14.07.z4b";
  // The run ends with its file in place and the last run's keys written,
  // one key at a time: all of them are waited for.
  static std::wstring written;
  written = file;
  ASSERT_TRUE(WaitFor([] {
    return Get(L"AutoBackupLastTimeH") == 14 && Get(L"AutoBackupLastDateY") == 2025 && ReadAll(written).size() > 1000;
  }, 120000)) << ServerLog().substr(logBefore);
  EXPECT_GT(ReadAll(file).size(), 1000u);
  EXPECT_EQ(Get(L"AutoBackupLastDateY"), 2025u);
  EXPECT_EQ(Get(L"AutoBackupLastDateM"), 3u);
  EXPECT_EQ(Get(L"AutoBackupLastDateD"), 5u);
  EXPECT_EQ(Get(L"AutoBackupLastTimeM"), 30u);  // the configured minute
  std::string log = ServerLog().substr(logBefore);
  EXPECT_NE(log.find("Backup started"), std::string::npos) << log;
  EXPECT_NE(log.find("Error during backup: Backup failed: No Z4 found at given address"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\"short;1.2.3.4\""), std::string::npos) << log;
  EXPECT_NE(log.find("Backup completed with errors"), std::string::npos) << log;
  EXPECT_EQ(log.find("Backup completed successfully"), std::string::npos) << log;

  // An unchanged reload keeps counting from the run (next at 15:30 on the
  // test clock): no second run.
  // Kept for the check by Python's zipfile.
  ASSERT_TRUE(MoveFileW(file.c_str(), (SimFolder() + L"\\scheduled.z4b").c_str()));
  const std::string reply = SimImageTo(SimFolder(), "machine.image");
  ASSERT_NE(reply.find("true"), std::string::npos) << reply;
  WriteAll(SimFolder() + L"\\machine.extra", z4sim::GetBlock(8, 0x20));
  ASSERT_TRUE(WakeScheduler());
  Sleep(4000);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Count(ServerLog().substr(logBefore), "Backup started"), 1u);

  // A stop of the idle scheduler ends the service promptly.
  const DWORD started = GetTickCount();
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED" || ServiceState() == "NONE"; }, 20000));
  EXPECT_LT(GetTickCount() - started, 20000u);
  DeleteFileW(SystemIni().c_str());
}

// The service follows "SYSTEM.INI" only while no user but an administrator
// may change it, and its run replaces no file that is not a backup archive:
// the refusals are told in the activity protocol.
TEST_F(BackupThroughServer, ScheduledRunFollowsOnlyAdministratorsSettingsAndReplacesOnlyItsArchives) {
  const std::wstring dir = SimFolder() + L"\\guarded";
  CreateDirectoryW(dir.c_str(), nullptr);
  static size_t logBefore;
  logBefore = ServerLog().size();
  Set(L"AutoBackupEnabled", L"1");
  Set(L"AutoBackupDateY", L"2025");
  Set(L"AutoBackupDateM", L"3");
  Set(L"AutoBackupDateD", L"5");
  Set(L"AutoBackupTimeH", L"10");
  Set(L"AutoBackupTimeM", L"30");
  Set(L"AutoBackupFrequenz", L"1");
  Set(L"AutoBackupPeriod", L"0");
  Set(L"AutoBackupPath", dir);
  Set(L"AutoBackupFileSpec", L"%SVR.z4b");
  const std::wstring machine = std::to_wstring(roles::ServerPort()) + L"." + std::to_wstring(com);
  // "twice" is backed up twice (two addresses of the machine): the second
  // backup replaces the archive of the first. The file of "foreign" is
  // refused before its server is asked.
  Set(L"AutoBackupIPs",
      L"twice;127.0.0.1;" + machine + L"|twice;localhost;" + machine + L"|foreign;127.0.0.1;45599|");
  Set(L"AutoBackupTestClock", L"2025-03-05 14:07:00");
  const std::wstring usual = AccessList(SystemIni());
  ASSERT_FALSE(usual.empty());
  ASSERT_TRUE(SetAccessList(SystemIni(), L"D:(A;;FA;;;WD)"));
  ASSERT_NE(AccessList(SystemIni()).find(L";;;WD)"), std::wstring::npos);
  const std::wstring foreign = dir + L"\\foreign.z4b", twice = dir + L"\\twice.z4b";
  WriteAll(foreign, "a file of somebody else");
  ASSERT_TRUE(WakeScheduler());

  ASSERT_TRUE(WaitFor(
      [] { return ServerLog().find("The automatic backup does not run: ", logBefore) != std::string::npos; },
      30000))
      << ServerLog().substr(logBefore);
  Sleep(3000);  // a run would start within a second
  std::string log = ServerLog().substr(logBefore);
  EXPECT_NE(log.find("may be changed by "), std::string::npos) << log;
  EXPECT_NE(log.find("who is not an administrator"), std::string::npos) << log;
  EXPECT_EQ(log.find("Backup started"), std::string::npos) << log;
  EXPECT_EQ(Get(L"AutoBackupLastTimeH"), 0u) << "no run recorded";
  // No tray runs: the users learn it from the event log.
  if (KeepsEventLog()) {
    const std::string events = EventLog();
    const size_t at =
        events.rfind("ReportEventW L\"Automatic backup\\r\\nThe automatic backup does not run: ");
    ASSERT_NE(at, std::string::npos) << events;
    EXPECT_NE(events.find("may be changed by", at), std::string::npos) << events.substr(at);
  }

  // Back to the file's usual permissions: the run follows the settings.
  ASSERT_TRUE(SetAccessList(SystemIni(), usual.c_str()));
  logBefore = ServerLog().size();
  ASSERT_TRUE(WakeScheduler());
  ASSERT_TRUE(
      WaitFor([] { return Get(L"AutoBackupLastTimeH") == 14 && Get(L"AutoBackupLastTimeM") == 30; }, 240000))
      << ServerLog().substr(logBefore);
  log = ServerLog().substr(logBefore);
  EXPECT_NE(log.find("Backup started"), std::string::npos) << log;
  EXPECT_EQ(Count(log,
                  "Error during backup: Backup failed: A file that is not a backup archive has the backup "
                  "file's name"),
            1u)
      << log;
  EXPECT_NE(log.find("Backup completed with errors"), std::string::npos) << log;
  EXPECT_EQ(ReadAll(foreign), "a file of somebody else");
  EXPECT_GT(ReadAll(twice).size(), 1000u) << "replaced by the second backup of the run: " << log;
  EXPECT_EQ(ReadAll(twice).substr(0, 2), "PK");
  EXPECT_EQ(GetFileAttributesW((twice + L".new").c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

// The start of a scheduled run's notice as the event log has it (Wine
// writes the line with its "\r\n" and "\n" spelt out).
const char kEventOfRunWithErrors[] =
    "ReportEventW L\"Automatic backup\\r\\nThe automatic backup ended with errors:\\n";

// The visible notices of a process with the title Title.
struct NoticesOf {
  DWORD pid;
  const wchar_t* title;
  std::vector<HWND> found;
};
BOOL CALLBACK CollectNotices(HWND wnd, LPARAM l) {
  auto* want = reinterpret_cast<NoticesOf*>(l);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  wchar_t title[128] = {};
  GetWindowTextW(wnd, title, 128);
  if (pid == want->pid && IsWindowVisible(wnd) && wcscmp(title, want->title) == 0) want->found.push_back(wnd);
  return TRUE;
}
std::vector<HWND> BackupNotices(HANDLE tray) {
  NoticesOf notices{GetProcessId(tray), L"Automatic backup - Z4Tool Server", {}};
  EnumWindows(CollectNotices, reinterpret_cast<LPARAM>(&notices));
  return notices.found;
}
std::string NoticeText(HWND notice) {
  wchar_t text[4096] = {};
  GetDlgItemTextW(notice, 0xFFFF, text, 4096);
  std::string narrow;
  for (const wchar_t* c = text; *c; ++c) narrow += *c < 128 ? char(*c) : '?';
  return narrow;
}

}  // namespace

// A scheduled run that ends with errors tells the users: with no tray
// running, the service writes it to the event log; the first tray that
// starts shows it; while a tray runs, the next run's notice goes there
// alone.
TEST_F(BackupThroughServer, ScheduledRunWithErrorsTellsTheEventLogOrTheTray) {
  if (!KeepsEventLog()) GTEST_SKIP() << "the event log of this run's computer is not kept";
  const std::wstring dir = SimFolder() + L"\\told";
  CreateDirectoryW(dir.c_str(), nullptr);
  static size_t logBefore;
  logBefore = ServerLog().size();
  const size_t eventsBefore = Count(EventLog(), kEventOfRunWithErrors);
  Set(L"AutoBackupEnabled", L"1");
  Set(L"AutoBackupDateY", L"2025");
  Set(L"AutoBackupDateM", L"3");
  Set(L"AutoBackupDateD", L"5");
  Set(L"AutoBackupTimeH", L"10");
  Set(L"AutoBackupTimeM", L"30");
  Set(L"AutoBackupFrequenz", L"1");
  Set(L"AutoBackupPeriod", L"0");
  Set(L"AutoBackupPath", dir);
  Set(L"AutoBackupFileSpec", L"%SVR.z4b");
  // Nobody answers on this port.
  Set(L"AutoBackupIPs", L"silent;127.0.0.1;45599|");
  Set(L"AutoBackupTestClock", L"2025-03-05 14:07:00");
  ASSERT_TRUE(WakeScheduler());
  ASSERT_TRUE(
      WaitFor([] { return ServerLog().find("Backup completed with errors", logBefore) != std::string::npos; },
              120000))
      << ServerLog().substr(logBefore);
  static size_t before;
  before = eventsBefore;
  ASSERT_TRUE(WaitFor([] { return Count(EventLog(), kEventOfRunWithErrors) == before + 1; }, 10000))
      << EventLog();
  std::string events = EventLog();
  const size_t at = events.rfind(kEventOfRunWithErrors);
  const std::string line = events.substr(at, events.find('\n', at) - at);
  EXPECT_NE(line.find("silent"), std::string::npos) << line;
  EXPECT_NE(line.find("No Z4 found at given address"), std::string::npos) << line;

  // The tray that starts now shows the notice that nobody has seen.
  HANDLE tray = StartZ4Tool(L"/TRAY");
  ASSERT_NE(tray, nullptr);
  EndIfLeft endIfLeft{tray};
  static HANDLE shown;
  shown = tray;
  ASSERT_TRUE(WaitFor([] { return BackupNotices(shown).size() == 1; }, 30000)) << "no notice in the tray";
  HWND notice = BackupNotices(tray)[0];
  std::string text = NoticeText(notice);
  EXPECT_EQ(text.rfind("The automatic backup ended with errors:", 0), 0u) << text;
  EXPECT_NE(text.find("silent"), std::string::npos) << text;
  EXPECT_NE(text.find("No Z4 found at given address"), std::string::npos) << text;
  PostMessageW(notice, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([] { return BackupNotices(shown).empty(); }, 10000));

  // The next day's run: its notice goes to the running tray, not to the
  // event log.
  logBefore = ServerLog().size();
  Set(L"AutoBackupTestClock", L"2025-03-06 14:07:00");
  ASSERT_TRUE(WakeScheduler());
  ASSERT_TRUE(
      WaitFor([] { return ServerLog().find("Backup completed with errors", logBefore) != std::string::npos; },
              120000))
      << ServerLog().substr(logBefore);
  ASSERT_TRUE(WaitFor([] { return BackupNotices(shown).size() == 1; }, 30000)) << "no notice in the tray";
  text = NoticeText(BackupNotices(tray)[0]);
  EXPECT_NE(text.find("No Z4 found at given address"), std::string::npos) << text;
  // The scheduler records the run after it told the users: by then the
  // notice went to the tray or to the event log.
  ASSERT_TRUE(WaitFor([] { return Get(L"AutoBackupLastDateD") == 6; }, 10000));
  EXPECT_EQ(Count(EventLog(), kEventOfRunWithErrors), eventsBefore + 1) << EventLog();
}

// Run with the 16-bank machine, whose backup lasts long enough to be
// stopped: the server's stop cancels it between two block reads.
TEST_F(BackupThroughServer, SixteenBankMachineBackupEndsWhenTheServerStops) {
  const std::wstring dir = SimFolder() + L"\\stopped";
  static size_t logBefore;
  logBefore = ServerLog().size();
  Set(L"AutoBackupEnabled", L"1");
  Set(L"AutoBackupDateY", L"2025");
  Set(L"AutoBackupDateM", L"1");
  Set(L"AutoBackupDateD", L"1");
  Set(L"AutoBackupPath", dir);
  Set(L"AutoBackupFileSpec", L"%SVR.z4b");
  Set(L"AutoBackupIPs", L"big;127.0.0.1;" + std::to_wstring(roles::ServerPort()) + L"." + std::to_wstring(com) + L"|");
  ASSERT_TRUE(WakeScheduler());
  ASSERT_TRUE(
      WaitFor([] { return ServerLog().find("Backup started", logBefore) != std::string::npos; }, 30000));
  Sleep(3000);  // well inside the reads

  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED" || ServiceState() == "NONE"; }, 30000));
  const std::string log = ServerLog().substr(logBefore);
  EXPECT_NE(log.find("Error during backup: Backup failed: The backup was cancelled."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Backup completed with errors"), std::string::npos) << log;
  EXPECT_NE(log.find("Program completed"), std::string::npos) << log;
  EXPECT_EQ(GetFileAttributesW((dir + L"\\big.z4b").c_str()), INVALID_FILE_ATTRIBUTES);
}
