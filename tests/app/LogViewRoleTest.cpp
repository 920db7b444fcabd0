// "/LOGVIEW file" under Wine: the program shows only the log browser, in the
// file's folder with the file selected and its header shown; "Seam Number"
// in its menu starts it again with seams shown, and the entry already
// checked does nothing; Cancel ends the process. A language of its menu is
// stored for the next start and starts it again.
#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/RoleRunner.h"
#include "tests/support/TestPaths.h"

using namespace roles;

namespace {

constexpr int kDeviceLabel = 1260;
constexpr UINT kSeamDisplay = 34009;

struct Found {
  DWORD pid;
  DWORD notPid;
  HWND wnd;
};

struct ChildSearch {
  int id;
  LPCWSTR cls;  // by class when set, else by id
  HWND found;
};

BOOL CALLBACK MatchChild(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<ChildSearch*>(l);
  wchar_t c[64] = {};
  ::GetClassNameW(w, c, 64);
  if (s->cls ? ::lstrcmpiW(c, s->cls) == 0 : ::GetDlgCtrlID(w) == s->id) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND Descendant(HWND parent, int id, LPCWSTR className = nullptr) {
  ChildSearch s{id, className, nullptr};
  ::EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

BOOL CALLBACK MatchBrowser(HWND wnd, LPARAM l) {
  auto* f = reinterpret_cast<Found*>(l);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(wnd, &owner);
  if ((f->pid && owner != f->pid) || (f->notPid && owner == f->notPid) || !::IsWindowVisible(wnd))
    return TRUE;
  if (!Descendant(wnd, kDeviceLabel)) return TRUE;
  f->wnd = wnd;
  return FALSE;
}

// A visible top-level dialog of a process (or of any process but one) that
// holds the browser's device label.
HWND FindBrowser(DWORD pid, DWORD notPid) {
  Found f{pid, notPid, nullptr};
  ::EnumWindows(MatchBrowser, reinterpret_cast<LPARAM>(&f));
  return f.wnd;
}

std::wstring Text(HWND wnd) {
  wchar_t text[256] = {};
  if (wnd) ::GetWindowTextW(wnd, text, 256);
  return text;
}

HWND WaitForBrowser(DWORD pid, DWORD notPid, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 100) {
    HWND wnd = FindBrowser(pid, notPid);
    if (wnd && Text(Descendant(wnd, kDeviceLabel)) == L"Z4-CELL 3") return wnd;
    ::Sleep(100);
  }
  return nullptr;
}

// A copy of a log file of every kind in the scratch folder, as a Windows path.
std::wstring ScratchLogFile() {
  const std::string folder = z4test::ScratchDir();
  {
    std::ifstream in(z4test::BinaryPath("test-results/peer/protolog_logwnd/every_kind.log"),
                     std::ios::binary);
    std::ofstream out(folder + "/every_kind.log", std::ios::binary);
    out << in.rdbuf();
  }
  std::wstring file = Wide(folder + "/every_kind.log");
  for (auto& c : file)
    if (c == L'/') c = L'\\';
  return file;
}

class LogViewRole : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { RemoveService(); }
};

}  // namespace

TEST_F(LogViewRole, OpensTheFileAndRestartsWithSeamsShown) {
  const std::wstring file = ScratchLogFile();
  ::WritePrivateProfileStringW(L"Setup", L"Z4UseGroups", L"1", ProfilePath().c_str());

  HANDLE process = StartZ4Tool(L"/LOGVIEW \"" + file + L"\"");
  ASSERT_TRUE(process);
  const DWORD pid = ::GetProcessId(process);
  HWND browser = WaitForBrowser(pid, 0, 30000);
  ASSERT_TRUE(browser) << "no browser window";
  EXPECT_EQ(Text(Descendant(browser, 1333)), L"6.05");
  EXPECT_EQ(Text(Descendant(browser, 1334)), L"4");
  HWND list = Descendant(browser, 0, WC_LISTVIEWW);
  ASSERT_TRUE(list);
  // The file is selected once the list is filled.
  for (int waited = 0; waited < 10000 && ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 0; waited += 100)
    ::Sleep(100);
  EXPECT_EQ(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_GE(::SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);

  // "Seam Number": this browser ends, a new one starts on the same file.
  ::PostMessageW(browser, WM_COMMAND, kSeamDisplay, 0);
  EXPECT_EQ(::WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(process, &code);
  EXPECT_EQ(code, 0u);
  ::CloseHandle(process);
  EXPECT_EQ(::GetPrivateProfileIntW(L"Setup", L"Z4UseGroups", 1, ProfilePath().c_str()), 0u);
  HWND again = WaitForBrowser(0, pid, 30000);
  ASSERT_TRUE(again) << "the browser did not start again";
  DWORD againPid = 0;
  ::GetWindowThreadProcessId(again, &againPid);
  HANDLE second = ::OpenProcess(SYNCHRONIZE, FALSE, againPid);
  ASSERT_TRUE(second);
  // The entry already checked does nothing.
  ::PostMessageW(again, WM_COMMAND, kSeamDisplay, 0);
  EXPECT_EQ(::WaitForSingleObject(second, 1500), WAIT_TIMEOUT);
  EXPECT_TRUE(::IsWindow(again));
  ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(::WaitForSingleObject(second, 20000), WAIT_OBJECT_0);
  ::CloseHandle(second);
}

TEST_F(LogViewRole, ALanguageOfItsMenuIsStoredAndStartsItAgain) {
  // A German library beside the program; English in force.
  const std::wstring library = Wide(z4test::ProgramPath()) + L"\\Deutsch.lng";
  struct Undo {
    std::wstring library, profile;
    ~Undo() {
      ::DeleteFileW(library.c_str());
      ::WritePrivateProfileStringW(L"MAIN_WINDOW", L"language", nullptr, profile.c_str());
    }
  } undo{library, ProfilePath()};
  ASSERT_TRUE(
      ::CopyFileW(Wide(z4test::BinaryPath("tests/app/lng/Deutsch.lng")).c_str(), library.c_str(), FALSE));
  ::WritePrivateProfileStringW(L"MAIN_WINDOW", L"language", L"English", ProfilePath().c_str());
  const std::wstring file = ScratchLogFile();

  HANDLE process = StartZ4Tool(L"/LOGVIEW \"" + file + L"\"");
  ASSERT_TRUE(process);
  const DWORD pid = ::GetProcessId(process);
  HWND browser = WaitForBrowser(pid, 0, 30000);
  ASSERT_TRUE(browser) << "no browser window";
  // The language in force (the last item, English) changes nothing.
  ::PostMessageW(browser, WM_COMMAND, 33003, 0);
  EXPECT_EQ(::WaitForSingleObject(process, 1500), WAIT_TIMEOUT);
  // The first item, Deutsch: stored, and the browser starts again.
  ::PostMessageW(browser, WM_COMMAND, 33002, 0);
  EXPECT_EQ(::WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  ::CloseHandle(process);
  wchar_t stored[64] = {};
  ::GetPrivateProfileStringW(L"MAIN_WINDOW", L"language", L"", stored, 64, ProfilePath().c_str());
  EXPECT_STREQ(stored, L"Deutsch");
  HWND again = WaitForBrowser(0, pid, 30000);
  ASSERT_TRUE(again) << "the browser did not start again";
  DWORD againPid = 0;
  ::GetWindowThreadProcessId(again, &againPid);
  HANDLE second = ::OpenProcess(SYNCHRONIZE, FALSE, againPid);
  ASSERT_TRUE(second);
  ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(::WaitForSingleObject(second, 20000), WAIT_OBJECT_0);
  ::CloseHandle(second);
}
