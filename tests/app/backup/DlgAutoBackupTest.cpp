// The automatic backup's settings dialog shown for real and driven by
// messages: what it shows of a settings file and of the servers, what OK
// leaves in the file (read back by Python as well), the refusals, and the
// scheduler of this process reading the settings again after OK.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backup/AutoBackup.h"
#include "app/backup/DlgAutoBackup.h"
#include "app/backup/TrustedFile.h"
#include "classlib/window/WindowLib.h"
#include "foundation/profile/Profile.h"
#include "resources/ResourceIds.h"
#include "tests/app/RoleRunner.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using Driver = wintest::DialogDriver;

SERVER_INFO Record(const char* version, const char* name, const char* holder, const char* ip, uint16_t port) {
  SERVER_INFO r{};
  strncpy(r.version, version, sizeof r.version);
  strncpy(r.computerName, name, sizeof r.computerName - 1);
  strncpy(r.holderName, holder, sizeof r.holderName - 1);
  r.ipv4 = inet_addr(ip);
  r.port = port;
  return r;
}

// The servers the local server knows, and the ones that answer "Add".
class FakeServers : public IBackupServerSource {
 public:
  bool reachable = true;
  std::vector<SERVER_INFO> known;
  std::map<std::string, SERVER_INFO> answering;  // "ip:port"
  std::vector<std::string> asked;
  bool GetServers(SERVER_LIST& list) override {
    if (!reachable) return false;
    list.count = uint16_t(known.size());
    for (size_t i = 0; i < known.size(); ++i) list.servers[i] = known[i];
    return true;
  }
  bool GetServerInfo(const char* ip, uint16_t port, SERVER_INFO& info) override {
    const std::string key = std::string(ip) + ":" + std::to_string(port);
    asked.push_back(key);
    auto it = answering.find(key);
    if (it == answering.end()) return false;
    info = it->second;
    return true;
  }
};

// Answers the next message box with OK; made once the dialog is up, so
// that the dialog itself is not answered.
void Answer(std::optional<wintest::ModalResponder>& answers) {
  answers.emplace();
  answers->Queue(IDOK);
}

// The texts of every window the responder saw, the dialog's own among them.
std::wstring Seen(const wintest::ModalResponder& answers) {
  std::wstring all;
  for (const std::wstring& s : answers.seen) all += s + L"\n";
  return all;
}

void Click(HWND dlg, int id) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

std::wstring Text(HWND dlg, int id) {
  return CWnd::WindowText(GetDlgItem(dlg, id));
}

// Types into an edit as a user does: the edit tells the dialog of the change.
void Type(HWND dlg, int id, const wchar_t* text) {
  SetWindowTextW(GetDlgItem(dlg, id), text);
}

SYSTEMTIME Picked(HWND dlg, int id) {
  SYSTEMTIME t{};
  DateTime_GetSystemtime(GetDlgItem(dlg, id), &t);
  return t;
}

void Pick(HWND dlg, int id, WORD y, WORD mo, WORD d, WORD h, WORD mi) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi;
  DateTime_SetSystemtime(GetDlgItem(dlg, id), GDT_VALID, &t);
}

struct Row {
  std::wstring name, version, ip, port, holder;
  bool checked;
  LPARAM data;
  bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << std::string(r.name.begin(), r.name.end()) << "/" << std::string(r.ip.begin(), r.ip.end()) << ":"
           << std::string(r.port.begin(), r.port.end()) << (r.checked ? " checked" : "") << " data "
           << r.data;
}

// The list as a user sees it, read with the list view's own messages.
std::vector<Row> Rows(HWND dlg) {
  HWND list = GetDlgItem(dlg, IDC_AB_SERVERS);
  std::vector<Row> rows;
  for (int i = 0; i < ListView_GetItemCount(list); ++i) {
    wchar_t cell[5][256] = {};
    for (int c = 0; c < 5; ++c) ListView_GetItemText(list, i, c, cell[c], 256);
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    ListView_GetItem(list, &it);
    rows.push_back(
        {cell[0], cell[1], cell[2], cell[3], cell[4], ListView_GetCheckState(list, i) != 0, it.lParam});
  }
  return rows;
}

void Select(HWND dlg, int item) {
  HWND list = GetDlgItem(dlg, IDC_AB_SERVERS);
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void SetCheck(HWND dlg, int item, bool on) {
  ListView_SetCheckState(GetDlgItem(dlg, IDC_AB_SERVERS), item, on);
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 192.168.1.200 as "AutoBackupAddIPs" keeps it: its four bytes read as a
// little-endian number (the last byte sets the top bit).
const std::wstring kHighAddress = std::to_wstring(0xC801A8C0u);

class AutoBackupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    ini = std::filesystem::path(z4test::ScratchDir()) /
          (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".INI");
    std::filesystem::remove(ini);
    servers.known = {Record("6.3.1.0", "Line 1", "", "10.0.0.1", 5551),
                     Record("6.3.1.0", "HALL-PC", "Anna", "127.0.0.1", 5551)};
  }
  void Set(const wchar_t* key, const std::wstring& value) {
    WritePrivateProfileStringW(L"AutoBackup", key, value.c_str(), ini.wstring().c_str());
  }
  std::wstring Get(const wchar_t* key) {
    wchar_t value[4096] = {};
    GetPrivateProfileStringW(L"AutoBackup", key, L"<none>", value, 4096, ini.wstring().c_str());
    return value;
  }
  void WriteFixture() {
    Set(L"AutoBackupEnabled", L"1");
    Set(L"AutoBackupDateD", L"5");
    Set(L"AutoBackupDateM", L"3");
    Set(L"AutoBackupDateY", L"2025");
    Set(L"AutoBackupTimeH", L"14");
    Set(L"AutoBackupTimeM", L"7");
    Set(L"AutoBackupFrequenz", L"7");
    Set(L"AutoBackupPeriod", L"2");
    Set(L"AutoBackupPath", L"C:\\Backups");
    Set(L"AutoBackupFileSpec", L"%SVR_%H12%AP\\%IP_%PRT.z4b");
    Set(L"AutoBackupIPs", L"Line 1;10.0.0.1;5551|Cell;192.168.1.200;6000|");
    // The hand-added server: nobody holds it, so its connection text is empty.
    Set(L"AutoBackupAddIPs", L"6.2.0.0;Cell;;" + kHighAddress + L";6000|");
  }
  INT_PTR Run(std::vector<Driver::Step> steps) {
    // Steps wait while a message box of the dialog is up.
    Driver driver(IDC_AB_SERVERS, std::move(steps), true);
    CDlgAutoBackup dlg(nullptr, &servers, ini.wstring());
    const INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    return result;
  }
  std::filesystem::path ini;
  FakeServers servers;
};

TEST_F(AutoBackupDialog, ShowsTheSettingsFileAndTheMergedServerList) {
  WriteFixture();
  std::map<std::string, std::wstring> texts;
  std::vector<Row> rows;
  SYSTEMTIME date{}, time{};
  bool checked = false, folderEnabled = false, deleteEnabled = true, deleteOnAdded = false;
  Run({[&](HWND dlg) {
    texts["caption"] = CWnd::WindowText(dlg);
    texts["frequency"] = Text(dlg, IDC_AB_FREQUENCY);
    const int period = (int)SendDlgItemMessageW(dlg, IDC_AB_PERIOD, CB_GETCURSEL, 0, 0);
    wchar_t periodText[32] = {};
    SendDlgItemMessageW(dlg, IDC_AB_PERIOD, CB_GETLBTEXT, period, (LPARAM)periodText);
    texts["period"] = periodText;
    texts["folder"] = Text(dlg, IDC_AB_FOLDER);
    texts["pattern"] = Text(dlg, IDC_AB_PATTERN);
    texts["port"] = Text(dlg, IDC_AB_ADD_PORT);
    texts["help"] = Text(dlg, IDC_AB_TAG_HELP);
    texts["enable"] = Text(dlg, IDC_AB_ENABLE);
    checked = IsDlgButtonChecked(dlg, IDC_AB_ENABLE) == BST_CHECKED;
    folderEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_AB_FOLDER));
    date = Picked(dlg, IDC_AB_DATE);
    time = Picked(dlg, IDC_AB_TIME);
    rows = Rows(dlg);
    deleteEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_AB_DELETE));
    // The example: a server at noon.
    Type(dlg, IDC_AB_EXAMPLE_SERVER, L"Line 3");
    SendDlgItemMessageW(dlg, IDC_AB_EXAMPLE_IP, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 1, 20));
    Type(dlg, IDC_AB_EXAMPLE_PORT, L"5552");
    Pick(dlg, IDC_AB_EXAMPLE_DATE, 2025, 3, 5, 12, 30);
    Pick(dlg, IDC_AB_EXAMPLE_TIME, 2025, 3, 5, 12, 30);
    Type(dlg, IDC_AB_FOLDER, L"C:\\Backups\\");  // one backslash between folder and pattern
    texts["expanded"] = Text(dlg, IDC_AB_EXPANDED);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].data) {
        Select(dlg, int(i));
        deleteOnAdded = IsWindowEnabled(GetDlgItem(dlg, IDC_AB_DELETE));
      }
    wintest::Pump(200);
    wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath("test-results/automatic-backup.png"));
    Click(dlg, IDCANCEL);
    return true;
  }});
  EXPECT_EQ(texts["caption"], L"Automatic Backup");
  EXPECT_EQ(texts["enable"], L"Enable automatic backup");
  EXPECT_TRUE(checked);
  EXPECT_TRUE(folderEnabled);
  EXPECT_EQ(date.wYear, 2025);
  EXPECT_EQ(date.wMonth, 3);
  EXPECT_EQ(date.wDay, 5);
  EXPECT_EQ(time.wHour, 14);
  EXPECT_EQ(time.wMinute, 7);
  EXPECT_EQ(texts["frequency"], L"7");
  EXPECT_EQ(texts["period"], L"weeks");
  EXPECT_EQ(texts["folder"], L"C:\\Backups");
  EXPECT_EQ(texts["pattern"], L"%SVR_%H12%AP\\%IP_%PRT.z4b");
  EXPECT_EQ(texts["port"], L"5551");
  EXPECT_NE(texts["help"].find(L"%SVR"), std::wstring::npos) << texts["help"];
  // Sorted by name; the loopback server shows as "localhost"; the
  // hand-added one carries data 1; checked as "AutoBackupIPs" names them.
  EXPECT_EQ(rows, (std::vector<Row>{{L"Cell", L"6.2.0.0", L"192.168.1.200", L"6000", L"", true, 1},
                                    {L"HALL-PC", L"6.3.1.0", L"localhost", L"5551", L"Anna", false, 0},
                                    {L"Line 1", L"6.3.1.0", L"10.0.0.1", L"5551", L"", true, 0}}));
  EXPECT_FALSE(deleteEnabled);  // the first item comes from the local server
  EXPECT_TRUE(deleteOnAdded);
  EXPECT_EQ(texts["expanded"], L"C:\\Backups\\Line_3_12PM\\192.168.1.20_5552.z4b");
}

// The hand-added servers and the local server's merge as in the server
// choice: each server once (a hand-added one that the local server knows,
// or that repeats, goes), by name, equal names by address as a number.
TEST_F(AutoBackupDialog, TheServerListHasEachServerOnceInTheServerChoicesOrder) {
  servers.known = {Record("6.3.1.0", "Press", "", "10.0.1.1", 5551),
                   Record("6.3.1.0", "Press", "", "10.0.0.2", 5551),
                   Record("6.3.1.0", "Line 1", "", "10.0.0.1", 5551)};
  // 10.0.0.1 as "AutoBackupAddIPs" keeps it (see kHighAddress).
  Set(L"AutoBackupAddIPs", L"6.2.0.0;Line 1 by hand;;" + std::to_wstring(0x0100000Au) +
                               L";5551|6.2.0.0;Cell;;" + kHighAddress + L";6000|6.2.0.0;Cell again;;" +
                               kHighAddress + L";6000|");
  std::vector<Row> rows;
  Run({[&](HWND dlg) {
    rows = Rows(dlg);
    Click(dlg, IDCANCEL);
    return true;
  }});
  std::vector<std::wstring> shown;
  for (const Row& r : rows)
    shown.push_back(r.name + L" " + r.ip + L":" + r.port + (r.data ? L" added" : L""));
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Cell 192.168.1.200:6000 added", L"Line 1 10.0.0.1:5551",
                                              L"Press 10.0.0.2:5551", L"Press 10.0.1.1:5551"}));
}

TEST_F(AutoBackupDialog, WithoutAFileTheBackupIsOffAndTheScheduleStartsNow) {
  SYSTEMTIME now{}, date{}, time{};
  std::map<std::string, std::wstring> texts;
  bool checked = true, folderEnabled = true, exampleEnabled = false;
  Run({[&](HWND dlg) {
    GetLocalTime(&now);
    date = Picked(dlg, IDC_AB_DATE);
    time = Picked(dlg, IDC_AB_TIME);
    checked = IsDlgButtonChecked(dlg, IDC_AB_ENABLE) == BST_CHECKED;
    folderEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_AB_FOLDER));
    exampleEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_AB_EXAMPLE_SERVER));
    texts["frequency"] = Text(dlg, IDC_AB_FREQUENCY);
    wchar_t period[32] = {};
    SendDlgItemMessageW(dlg, IDC_AB_PERIOD, CB_GETLBTEXT,
                        SendDlgItemMessageW(dlg, IDC_AB_PERIOD, CB_GETCURSEL, 0, 0), (LPARAM)period);
    texts["period"] = period;
    texts["pattern"] = Text(dlg, IDC_AB_PATTERN);
    Click(dlg, IDCANCEL);
    return true;
  }});
  EXPECT_FALSE(checked);
  EXPECT_FALSE(folderEnabled);  // switched off with the backup
  EXPECT_TRUE(exampleEnabled);
  EXPECT_EQ(date.wYear, now.wYear);
  EXPECT_EQ(date.wMonth, now.wMonth);
  EXPECT_EQ(date.wDay, now.wDay);
  EXPECT_LE(std::abs(int(time.wHour * 60 + time.wMinute) - int(now.wHour * 60 + now.wMinute)), 1);
  EXPECT_EQ(texts["frequency"], L"1");
  EXPECT_EQ(texts["period"], L"days");
  EXPECT_EQ(texts["pattern"], L"%YYYY-%MON-%DD\\%YYYY-%MON-%DD_%SVR_%IP_%H24:%MIN.Z4B");
  EXPECT_FALSE(std::filesystem::exists(ini));  // Cancel writes nothing
}

TEST_F(AutoBackupDialog, OkWritesTheEditedSettings) {
  WriteFixture();
  servers.answering["10.0.0.9:5560"] = Record("6.3.1.0", "New;Line|9", "", "10.0.0.9", 5560);
  std::optional<wintest::ModalResponder> answers;
  std::vector<Row> afterAdd;
  const INT_PTR result = Run({[&](HWND dlg) {
    Answer(answers);  // "Could not find a Z4 server at 10.0.0.8:5551!"
    Pick(dlg, IDC_AB_DATE, 2026, 12, 24, 0, 0);
    Pick(dlg, IDC_AB_TIME, 2000, 1, 1, 23, 45);
    Type(dlg, IDC_AB_FREQUENCY, L"12");
    SendDlgItemMessageW(dlg, IDC_AB_PERIOD, CB_SETCURSEL, 0, 0);
    Type(dlg, IDC_AB_FOLDER, L"D:\\Machine backups");
    Type(dlg, IDC_AB_PATTERN, L"%SVR.z4b");
    // A server nobody answers for, then one that answers.
    SendDlgItemMessageW(dlg, IDC_AB_ADD_IP, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 8));
    Click(dlg, IDC_AB_ADD);
    SendDlgItemMessageW(dlg, IDC_AB_ADD_IP, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 9));
    Type(dlg, IDC_AB_ADD_PORT, L"5560");
    Click(dlg, IDC_AB_ADD);
    afterAdd = Rows(dlg);
    // Rows: Cell (added), HALL-PC, Line 1, New_Line_9 (added): the added
    // Cell goes, HALL-PC is chosen, Line 1 no longer.
    Select(dlg, 0);
    SendMessageW(dlg, WM_COMMAND, ID_AB_DELETE_SERVER, 0);
    SetCheck(dlg, 0, true);
    SetCheck(dlg, 1, false);
    SetCheck(dlg, 2, true);
    Click(dlg, IDOK);
    return true;
  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(servers.asked, (std::vector<std::string>{"10.0.0.8:5551", "10.0.0.9:5560"}));
  ASSERT_TRUE(answers.has_value());
  EXPECT_NE(Seen(*answers).find(L"Could not find a Z4 server at 10.0.0.8:5551!"), std::wstring::npos)
      << Seen(*answers);
  ASSERT_EQ(afterAdd.size(), 4u);
  EXPECT_EQ(afterAdd[3].name, L"New;Line|9");
  EXPECT_EQ(afterAdd[3].data, 1);
  EXPECT_EQ(Get(L"AutoBackupEnabled"), L"1");
  EXPECT_EQ(Get(L"AutoBackupDateD"), L"24");
  EXPECT_EQ(Get(L"AutoBackupDateM"), L"12");
  EXPECT_EQ(Get(L"AutoBackupDateY"), L"2026");
  EXPECT_EQ(Get(L"AutoBackupTimeH"), L"23");
  EXPECT_EQ(Get(L"AutoBackupTimeM"), L"45");
  EXPECT_EQ(Get(L"AutoBackupFrequenz"), L"12");
  EXPECT_EQ(Get(L"AutoBackupPeriod"), L"0");
  EXPECT_EQ(Get(L"AutoBackupPath"), L"D:\\Machine backups");
  EXPECT_EQ(Get(L"AutoBackupFileSpec"), L"%SVR.z4b");
  EXPECT_EQ(Get(L"AutoBackupIPs"), L"HALL-PC;localhost;5551|New_Line_9;10.0.0.9;5560|");
  EXPECT_EQ(Get(L"AutoBackupAddIPs"),
            L"6.3.1.0;New_Line_9;;" + std::to_wstring(inet_addr("10.0.0.9")) + L";5560|");
  std::filesystem::copy_file(ini, std::filesystem::path(z4test::ScratchDir()) / "autobackup.INI",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(AutoBackupDialog, FrequencyOutsideOneToNinetyNineBecomesOne) {
  std::vector<std::pair<std::wstring, std::wstring>> seen;
  Run({[&](HWND dlg) {
    for (const wchar_t* typed : {L"0", L"100", L"99", L"5", L"", L"x7", L"007"}) {
      Type(dlg, IDC_AB_FREQUENCY, typed);
      seen.push_back({typed, Text(dlg, IDC_AB_FREQUENCY)});
    }
    Click(dlg, IDCANCEL);
    return true;
  }});
  EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, std::wstring>>{{L"0", L"1"},
                                                                      {L"100", L"1"},
                                                                      {L"99", L"99"},
                                                                      {L"5", L"5"},
                                                                      {L"", L"1"},
                                                                      {L"x7", L"1"},
                                                                      {L"007", L"007"}}));
}

TEST_F(AutoBackupDialog, AnEmptyFolderIsRefusedAndNothingIsWritten) {
  WriteFixture();
  const std::string before = ReadAll(ini);
  std::optional<wintest::ModalResponder> answers;
  bool stillOpen = false;
  Run({[&](HWND dlg) {
         Type(dlg, IDC_AB_FREQUENCY, L"42");
         Type(dlg, IDC_AB_FOLDER, L"");
         Answer(answers);
         Click(dlg, IDOK);
         return true;
       },
       [&](HWND dlg) {
         stillOpen = IsWindowVisible(dlg) != FALSE;
         Click(dlg, IDCANCEL);
         return true;
       }});
  EXPECT_TRUE(stillOpen);
  ASSERT_TRUE(answers.has_value());
  EXPECT_NE(Seen(*answers).find(L"Please select a backup path."), std::wstring::npos) << Seen(*answers);
  EXPECT_EQ(ReadAll(ini), before);
}

TEST_F(AutoBackupDialog, NothingChosenSwitchesTheBackupOffAndKeepsTheAddedServers) {
  WriteFixture();
  servers.reachable = false;  // the local server does not answer: the list stays empty
  std::optional<wintest::ModalResponder> answers;
  size_t rows = 99;
  bool checkedAfter = true;
  EXPECT_EQ(Run({[&](HWND dlg) {
              rows = Rows(dlg).size();
              Answer(answers);
              Click(dlg, IDOK);
              checkedAfter = IsDlgButtonChecked(dlg, IDC_AB_ENABLE) == BST_CHECKED;
              return true;
            }}),
            IDOK);
  EXPECT_EQ(rows, 0u);
  EXPECT_FALSE(checkedAfter);
  ASSERT_TRUE(answers.has_value());
  EXPECT_NE(Seen(*answers).find(L"No server has been selected. The automatic backup has been deactivated."),
            std::wstring::npos)
      << Seen(*answers);
  EXPECT_EQ(Get(L"AutoBackupEnabled"), L"0");
  EXPECT_EQ(Get(L"AutoBackupIPs"), L"");
  EXPECT_EQ(Get(L"AutoBackupAddIPs"), L"6.2.0.0;Cell;;" + kHighAddress + L";6000|");
}

// The service runs no schedule from a file that users other than the
// administrators may change: the dialog says so as it saves one, and saves
// it all the same. A schedule switched off is nothing to warn of.
TEST_F(AutoBackupDialog, SavingAScheduleThatOthersMayChangeWarnsAtOnce) {
  // A folder whose new files everybody may change.
  const std::filesystem::path open = std::filesystem::path(z4test::ScratchDir()) / "open to everyone";
  std::filesystem::create_directories(open);
  ASSERT_TRUE(roles::SetAccessList(open.wstring(), L"D:(A;OICI;FA;;;WD)"));
  ini = open / "SYSTEM.INI";
  std::filesystem::remove(ini);
  WriteFixture();
  // Wine keeps no inherited grants: there a computer whose files are made
  // writable by everybody stands in (own_computer.sh --umask 000).
  std::wstring who;
  if (WhoMayChange(ini.wstring(), &who) != FileTrust::kChangedByOthers)
    GTEST_SKIP() << "the files made on this computer are not everybody's";
  std::optional<wintest::ModalResponder> answers;
  EXPECT_EQ(Run({[&](HWND dlg) {
              Answer(answers);
              Click(dlg, IDOK);
              return true;
            }}),
            IDOK);
  ASSERT_TRUE(answers.has_value());
  const std::wstring warning =
      L"The automatic backup does not run: " + ini.wstring() + L" may be changed by ";
  EXPECT_NE(Seen(*answers).find(warning), std::wstring::npos) << Seen(*answers);
  EXPECT_NE(Seen(*answers).find(L"who is not an administrator"), std::wstring::npos) << Seen(*answers);
  EXPECT_EQ(Get(L"AutoBackupEnabled"), L"1");

  answers.reset();
  EXPECT_EQ(Run({[&](HWND dlg) {
              CheckDlgButton(dlg, IDC_AB_ENABLE, BST_UNCHECKED);
              Click(dlg, IDC_AB_ENABLE);
              Answer(answers);
              Click(dlg, IDOK);
              return true;
            }}),
            IDOK);
  EXPECT_EQ(Get(L"AutoBackupEnabled"), L"0");
  if (answers.has_value()) EXPECT_EQ(Seen(*answers).find(warning), std::wstring::npos) << Seen(*answers);
  std::filesystem::remove(ini);
}

TEST_F(AutoBackupDialog, AFailedWriteIsShownAndTheDialogStaysOpen) {
  // A folder in place of the file: no key can be written.
  std::filesystem::create_directories(ini);
  std::optional<wintest::ModalResponder> answers;
  bool stillOpen = false;
  Run({[&](HWND dlg) {
         Type(dlg, IDC_AB_FOLDER, L"C:\\Backups");
         Answer(answers);
         Click(dlg, IDOK);
         return true;
       },
       [&](HWND dlg) {
         stillOpen = IsWindowVisible(dlg) != FALSE;
         Click(dlg, IDCANCEL);
         return true;
       }});
  std::filesystem::remove(ini);
  EXPECT_TRUE(stillOpen);
  ASSERT_TRUE(answers.has_value());
  EXPECT_NE(Seen(*answers).find(L"The automatic backup settings could not be saved in"), std::wstring::npos)
      << Seen(*answers);
}

// The scheduler of this process waits for 2030; the dialog moves the next
// execution into the past of the scheduler's test clock, and OK makes it read
// the settings again and run.
TEST_F(AutoBackupDialog, OkMakesTheSchedulerReadTheSettingsAgain) {
  ini = AutoBackupIniPath();
  std::filesystem::remove(ini);
  WriteFixture();
  Set(L"AutoBackupDateY", L"2030");
  Set(L"AutoBackupTestClock", L"2025-03-05 14:07:00");
  // A report's extension is refused before any machine is asked, so the run
  // ends at once and only its record of the run is left.
  Set(L"AutoBackupFileSpec", L"%SVR.csv");
  const std::string scratch = z4test::ScratchDir();
  Set(L"AutoBackupPath", std::wstring(scratch.begin(), scratch.end()));
  ASSERT_TRUE(StartAutoBackupThread(nullptr));
  Sleep(1500);
  EXPECT_EQ(Get(L"AutoBackupLastTimeH"), L"<none>");
  Run({[&](HWND dlg) {
    Pick(dlg, IDC_AB_DATE, 2025, 3, 5, 0, 0);
    Pick(dlg, IDC_AB_TIME, 2025, 3, 5, 10, 30);
    Click(dlg, IDOK);
    return true;
  }});
  // Watched through the profile's file lock while the scheduler writes: a
  // read beside it can meet the file being replaced and fail that write.
  bool ran = false;
  for (int i = 0; i < 100 && !ran; ++i) {
    ran = z4::CProfile(ini.wstring()).GetInt(L"AutoBackup", L"AutoBackupLastTimeH", 0) == 14;
    if (!ran) Sleep(100);
  }
  EXPECT_TRUE(StopAutoBackupThread());
  EXPECT_TRUE(ran);
  EXPECT_EQ(Get(L"AutoBackupLastTimeM"), L"30");
  EXPECT_EQ(Get(L"AutoBackupLastDateY"), L"2025");
  std::filesystem::remove(ini);
}

}  // namespace
