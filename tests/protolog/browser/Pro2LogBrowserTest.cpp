// The log browser as the system's open dialog under Wine: started with a
// log file it opens in its folder with the file selected and its header and
// lines shown; Enter does not close it; it lists log files, or all files as
// the type list chooses; a file that is no log file, named in the name box,
// empties labels and preview and says why; the preview keeps its margins
// when the window grows;
// the next browser opens in the folder of the last one; its menu keeps its
// entries enabled and checks the display in force; the process's client is
// linked again while it has no pipe. A timer of the
// dialog's own thread drives each run step by step.
#include <winsock2.h>
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/Profile.h"
#include "protolog/browser/Pro2LogBrowser.h"
#include "resources/ids/logbrowser.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "welddata/object/WeldSettings.h"

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

std::wstring Text(HWND wnd, int id) {
  wchar_t text[512] = {};
  ::GetDlgItemTextW(wnd, id, text, 512);
  return text;
}

struct ClassSearch {
  LPCWSTR name;
  HWND found;
};

BOOL CALLBACK MatchClass(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<ClassSearch*>(l);
  wchar_t c[64];
  if (::GetClassNameW(w, c, 64) && ::lstrcmpiW(c, s->name) == 0) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindByClass(HWND parent, LPCWSTR name) {
  ClassSearch s{name, nullptr};
  ::EnumChildWindows(parent, MatchClass, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

bool Lists(HWND list, const wchar_t* name) {
  LVFINDINFOW find{};
  find.flags = LVFI_PARTIAL | LVFI_STRING;
  find.psz = name;
  return ::SendMessageW(list, LVM_FINDITEMW, WPARAM(-1), reinterpret_cast<LPARAM>(&find)) >= 0;
}

// A name typed into the dialog's name box, then Enter.
void EnterName(HWND frame, const wchar_t* name) {
  for (int id : {1148, 1152}) ::SendMessageW(frame, CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(name));
  ::SendMessageW(frame, WM_COMMAND, IDOK, 0);
}

// A file type chosen in the dialog's type list, as the user chooses it (the
// dialog takes the choice when the list closes on it).
void ChooseType(HWND frame, int index) {
  HWND types = ::GetDlgItem(frame, 1136);
  ::SendMessageW(types, CB_SETCURSEL, index, 0);
  ::SendMessageW(frame, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
}

const std::wstring kNotALog =
    L"not_a_log.txt is not a protocol log: it does not begin with the header of a log file.";

std::wstring SelectedItem(HWND list) {
  const int item = int(::SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (item < 0) return L"";
  wchar_t text[260] = {};
  LVITEMW lv{};
  lv.iSubItem = 0;
  lv.pszText = text;
  lv.cchTextMax = 260;
  ::SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lv));
  return text;
}

// Steps run one after the other on the dialog's thread; a step that returns
// false is tried again at the next tick (every 100 ms, at most 15 s in all).
class CScript {
 public:
  using Step = std::function<bool()>;
  void Add(Step step) { m_steps.push_back(std::move(step)); }
  void Start() {
    s_current = this;
    m_timer = ::SetTimer(nullptr, 0, 100, &CScript::Tick);
  }
  bool Finished() const { return m_next == m_steps.size(); }
  size_t Reached() const { return m_next; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    CScript* s = s_current;
    if (!s) return;
    if (++s->m_ticks > 150 || s->Finished()) {
      ::KillTimer(nullptr, s->m_timer);
      s_current = nullptr;
      if (!s->Finished()) s->m_onTimeout();
      return;
    }
    if (s->m_steps[s->m_next]()) ++s->m_next;
  }
  static inline CScript* s_current = nullptr;
  std::vector<Step> m_steps;
  size_t m_next = 0;
  int m_ticks = 0;
  UINT_PTR m_timer = 0;

 public:
  std::function<void()> m_onTimeout;
};

struct BrowserFixture {
  std::string dir = z4test::ScratchDir();
  z4::CProfile profile{Wide(z4test::ScratchDir() + "/../browser_profile.ini")};
  DefaultWeldSettings settings;
  BrowserFixture() {
    SetWeldSettings(&settings);
    const std::string peer = z4test::BinaryPath("test-results/peer/protolog_logwnd/");
    CopyFile(peer + "every_kind.log", dir + "/every_kind.log");
    CopyFile(peer + "header_only.log", dir + "/header_only.log");
    CopyFile(peer + "not_a_log.txt", dir + "/not_a_log.txt");
    ::DeleteFileW(profile.Path().c_str());
  }
  ~BrowserFixture() { SetWeldSettings(nullptr); }
};

// Fails the test and closes the browser when the script stops short.
void CloseOnTimeout(CScript& script, const HWND& frame) {
  script.m_onTimeout = [&script, &frame] {
    ADD_FAILURE() << "script stopped at step " << script.Reached();
    if (frame) ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  };
}

// Shows the browser while the script runs; only Cancel ends it.
void RunScript(CPro2LogBrowser& browser, CScript& script) {
  script.Start();
  EXPECT_EQ(browser.DoModal(), IDCANCEL);
  EXPECT_TRUE(script.Finished());
}

std::wstring WinPath(const std::string& unixLike) {
  std::wstring w = Wide(unixLike);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

}  // namespace

TEST(Pro2LogBrowser, OpensWithTheFileSelectedAndShowsItsHeaderAndLines) {
  BrowserFixture f;
  const std::wstring file = WinPath(f.dir + "/every_kind.log");
  LogBrowserHost host;
  host.profile = &f.profile;
  CPro2LogBrowser browser(host, file.c_str());
  HWND frame = nullptr, list = nullptr;
  int rightMargin = 0, bottomMargin = 0;
  auto margins = [&](int* right, int* bottom) {
    RECT client, preview;
    ::GetClientRect(frame, &client);
    ::GetWindowRect(browser.Preview().m_hWnd, &preview);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&preview), 2);
    *right = client.right - preview.right;
    *bottom = client.bottom - preview.bottom;
  };
  CScript script;
  CloseOnTimeout(script, frame);
  script.Add([&] {
    frame = browser.GetFrame();
    return frame && !browser.ShownPath().IsEmpty() && !browser.Preselecting();
  });
  script.Add([&] {
    // What the system's dialog is made of under this system, for the record.
    HWND view = ::GetDlgItem(frame, 1121);
    HWND defView = FindByClass(frame, L"SHELLDLL_DefView");
    list = defView ? FindByClass(defView, WC_LISTVIEWW) : nullptr;
    std::printf("shell view by id 1121: %s; by class: %s (id %d); list id %d\n", view ? "yes" : "no",
                defView ? "yes" : "no", defView ? ::GetDlgCtrlID(defView) : 0,
                list ? ::GetDlgCtrlID(list) : 0);
    EXPECT_TRUE(list != nullptr);
    EXPECT_EQ(SelectedItem(list).substr(0, 9), L"every_kin");
    EXPECT_EQ(std::wstring(browser.ShownPath()), file);
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_DEVICE), L"Z4-CELL 3");
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_FIRMWARE), L"6.05");
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_VERSION), L"3.2.0.0");
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_COM), L"4");
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_DATE).size(), 19u);
    EXPECT_EQ(browser.Preview().GetLineCount(), 8);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(frame, IDOK)));
    EXPECT_EQ(::GetParent(frame), nullptr);
    margins(&rightMargin, &bottomMargin);
    ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    wintest::SavePng(wintest::CaptureWindow(frame), z4test::BinaryPath("test-results/log-browser.png"));
    // Enter, as the Open button would: the file is refused, the browser stays.
    ::SendMessageW(frame, WM_COMMAND, IDOK, 0);
    return true;
  });
  script.Add([&] {
    EXPECT_TRUE(::IsWindow(frame));
    EXPECT_EQ(std::wstring(browser.ShownPath()), file);
    RECT r;
    ::GetWindowRect(frame, &r);
    ::SetWindowPos(frame, nullptr, 0, 0, r.right - r.left + 120, r.bottom - r.top + 90,
                   SWP_NOMOVE | SWP_NOZORDER);
    return true;
  });
  script.Add([&] {
    int right = 0, bottom = 0;
    margins(&right, &bottom);
    EXPECT_EQ(right, rightMargin);
    EXPECT_EQ(bottom, bottomMargin);
    // Log files listed, the name box and the type list shown.
    HWND types = ::GetDlgItem(frame, 1136);
    EXPECT_TRUE(::IsWindowVisible(types));
    EXPECT_EQ(::SendMessageW(types, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(::SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(frame, 1148)) || ::IsWindowVisible(::GetDlgItem(frame, 1152)));
    if (list) {
      EXPECT_TRUE(Lists(list, L"header_only"));
      EXPECT_FALSE(Lists(list, L"not_a_log"));
    }
    // Another file, no log file, named in the name box.
    EnterName(frame, L"not_a_log.txt");
    return true;
  });
  script.Add([&] {
    if (!browser.ShownPath().IsEmpty() || browser.Answer().IsEmpty()) return false;
    EXPECT_TRUE(::IsWindow(frame));
    EXPECT_EQ(std::wstring(browser.Answer()), kNotALog);
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_ANSWER), kNotALog);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(browser.m_hWnd, IDC_LOG_BROWSER_ANSWER)));
    EXPECT_FALSE(::IsWindowVisible(browser.Preview().m_hWnd));
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_DEVICE), L"");
    EXPECT_EQ(Text(browser.m_hWnd, IDC_LOG_BROWSER_FIRMWARE), L"");
    EXPECT_EQ(browser.Preview().GetLineCount(), 0);
    ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    wintest::SavePng(wintest::CaptureWindow(frame),
                     z4test::BinaryPath("test-results/log-browser-not-a-log.png"));
    // All files: the other file is listed too.
    ChooseType(frame, 1);
    return true;
  });
  script.Add([&] {
    if (!list || !Lists(list, L"not_a_log")) return false;
    EXPECT_TRUE(Lists(list, L"every_kin"));
    // A log file again: its lines in place of the answer.
    EnterName(frame, L"every_kind.log");
    return true;
  });
  script.Add([&] {
    if (browser.ShownPath().IsEmpty()) return false;
    EXPECT_TRUE(browser.Answer().IsEmpty());
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(browser.m_hWnd, IDC_LOG_BROWSER_ANSWER)));
    EXPECT_TRUE(::IsWindowVisible(browser.Preview().m_hWnd));
    EXPECT_EQ(browser.Preview().GetLineCount(), 8);
    ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  RunScript(browser, script);
  // The folder it was in is the next browser's.
  EXPECT_EQ(f.profile.GetString(L"Paths", L"Pro2LogBrowserPath", L""), WinPath(f.dir));
}

TEST(Pro2LogBrowser, StartsInTheLastFolderAndPreselectsNothing) {
  BrowserFixture f;
  f.profile.WriteString(L"Paths", L"Pro2LogBrowserPath", WinPath(f.dir).c_str());
  LogBrowserHost host;
  host.profile = &f.profile;
  CPro2LogBrowser browser(host);
  EXPECT_FALSE(browser.Preselecting());
  HWND frame = nullptr;
  CScript script;
  CloseOnTimeout(script, frame);
  script.Add([&] {
    frame = browser.GetFrame();
    return frame && ::IsWindowVisible(frame);
  });
  script.Add([&] {
    EXPECT_EQ(std::wstring(browser.GetFolderPath()), WinPath(f.dir));
    EXPECT_TRUE(browser.ShownPath().IsEmpty());
    ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  RunScript(browser, script);
}

// Started with a file of no log type: all files listed, the file
// selected, and the answer why it shows nothing.
TEST(Pro2LogBrowser, StartedWithAFileThatIsNoLogSaysWhy) {
  BrowserFixture f;
  const std::wstring file = WinPath(f.dir + "/not_a_log.txt");
  LogBrowserHost host;
  host.profile = &f.profile;
  CPro2LogBrowser browser(host, file.c_str());
  HWND frame = nullptr;
  CScript script;
  CloseOnTimeout(script, frame);
  script.Add([&] {
    frame = browser.GetFrame();
    return frame && !browser.Preselecting() && !browser.Answer().IsEmpty();
  });
  script.Add([&] {
    EXPECT_EQ(::SendMessageW(::GetDlgItem(frame, 1136), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(std::wstring(browser.Answer()), kNotALog);
    EXPECT_TRUE(browser.ShownPath().IsEmpty());
    ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  RunScript(browser, script);
}

namespace {

UINT ItemState(HMENU menu, UINT id) {
  return ::GetMenuState(menu, id, MF_BYCOMMAND);
}

std::vector<UINT> g_updatedLanguages;

}  // namespace

// The context menu's update pass, as when the menu opens: the display
// entries stay enabled with the current one checked, and the language items
// take their state from the application.
TEST(Pro2LogBrowser, ItsMenuKeepsItsEntriesEnabledAndChecksTheDisplayInForce) {
  BrowserFixture f;
  LogBrowserHost host;
  host.profile = &f.profile;
  host.updateLanguage = [](CCmdUI* ui) {
    g_updatedLanguages.push_back(ui->m_nID);
    ui->Enable(ui->m_nID <= 33002);
    ui->SetCheck(ui->m_nID == 33002);
  };
  g_updatedLanguages.clear();
  CPro2LogBrowser browser(host);
  HWND frame = nullptr;
  CScript script;
  CloseOnTimeout(script, frame);
  auto check = [&](bool groups) {
    f.settings.useGroups = groups;
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_LOG_BROWSER_MENU));
    ASSERT_TRUE(menu);
    HMENU popup = ::GetSubMenu(menu, 0);
    HMENU languages = ::GetSubMenu(popup, 0);
    HMENU display = ::GetSubMenu(popup, 1);
    while (::GetMenuItemCount(languages) > 0) ::DeleteMenu(languages, 0, MF_BYPOSITION);
    for (UINT id : {33001u, 33002u, 33003u}) ::AppendMenuW(languages, MF_STRING, id, L"language");
    for (HMENU m : {popup, languages, display})
      ::SendMessageW(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m), 0);
    const UINT on = ItemState(display, ID_LOG_BROWSER_GROUPS), off = ItemState(display, ID_LOG_BROWSER_SEAMS);
    EXPECT_FALSE(on & (MF_GRAYED | MF_DISABLED)) << "groups " << groups;
    EXPECT_FALSE(off & (MF_GRAYED | MF_DISABLED)) << "groups " << groups;
    EXPECT_EQ(bool(on & MF_CHECKED), groups);
    EXPECT_EQ(bool(off & MF_CHECKED), !groups);
    EXPECT_FALSE(ItemState(languages, 33001) & (MF_GRAYED | MF_DISABLED));
    EXPECT_FALSE(ItemState(languages, 33002) & (MF_GRAYED | MF_DISABLED));
    EXPECT_TRUE(ItemState(languages, 33002) & MF_CHECKED);
    EXPECT_TRUE(ItemState(languages, 33003) & MF_GRAYED);
    ::DestroyMenu(menu);
  };
  script.Add([&] {
    frame = browser.GetFrame();
    return frame && ::IsWindowVisible(frame);
  });
  script.Add([&] {
    check(true);
    check(false);
    EXPECT_GE(g_updatedLanguages.size(), 6u);
    ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  RunScript(browser, script);
}

// The process's client without a pipe is linked again once a second: the
// switch refuses the first link, the next tick links it.
TEST(Pro2LogBrowser, LinksTheProcessClientAgainWhileItHasNoPipe) {
  BrowserFixture f;
  FakeSwitch sw([](FakeSwitch&, FakeSwitch::Client&, Z4Packet&) {});
  sw.refuseLinks = 1;
  SetServerPipeName(sw.PipeName().c_str());
  new CZ4ToolClient;
  CZ4ToolClient* client = CZ4ToolClient::Global();
  ASSERT_TRUE(client);
  EXPECT_FALSE(client->IsLinked());
  LogBrowserHost host;
  host.profile = &f.profile;
  CPro2LogBrowser browser(host);
  HWND frame = nullptr;
  CScript script;
  CloseOnTimeout(script, frame);
  script.Add([&] {
    frame = browser.GetFrame();
    return frame && CZ4ToolClient::Global() && CZ4ToolClient::Global()->IsLinked();
  });
  script.Add([&] {
    EXPECT_EQ(sw.Refused(), 1);
    ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  RunScript(browser, script);
  CZ4ToolClient::DestroyGlobal();
  SetServerPipeName(nullptr);
}
