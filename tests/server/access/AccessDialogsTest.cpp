// The logon and password dialogs, shown for real and driven by messages:
// the rights check's prompt with a logon seam (Wine's LogonUserW accepts any
// password, so the real call never counts), the account list from a member
// source, the pictures, the short password's capitals and limit.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "resources/ids/access.h"
#include "server/access/AccessRights.h"
#include "server/access/Logon.h"
#include "server/access/LogonDlg.h"
#include "server/access/PasswordDlg.h"
#include "server/access/SecureObject.h"
#include "server/access/StoredRights.h"
#include "tests/server/access/AccessTestHelpers.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/win/WindowSheetHost.h"

using namespace rights;
using accesstest::Scratch;
using accesstest::SidFromString;
using accesstest::UserOnlyToken;

namespace {

// Runs one step for each dialog of this thread that comes up, from a thread
// timer that the dialog's own modal loop dispatches. A step ends its dialog
// (a click sent, not posted), so the next tick sees the next dialog.
class DialogDriver {
 public:
  using Step = std::function<void(HWND dlg)>;
  // A timer without a window posts to this thread's queue, so Tick runs inside whatever modal loop
  // is dispatching. Tick is static and finds its object through s_self, so one driver may live at
  // a time.
  DialogDriver() {
    s_self = this;
    m_timer = SetTimer(nullptr, 0, 30, Tick);
  }
  // The timer goes first; a tick dispatched after that finds s_self null and returns.
  ~DialogDriver() {
    KillTimer(nullptr, m_timer);
    s_self = nullptr;
  }
  // Steps are used up in order, one for each dialog. Queue them before the call that opens the
  // dialog, because that call does not return until a step has closed it.
  void Then(Step step) { m_steps.push_back(std::move(step)); }
  size_t Pending() const { return m_steps.size(); }
  // Counts the dialogs a step was run for. A dialog that appears while no step is queued is not
  // counted, since Tick returns before looking for it.
  int shown = 0;

 private:
  static BOOL CALLBACK FindDialog(HWND h, LPARAM l) {
    wchar_t cls[16] = {};
    GetClassNameW(h, cls, 16);
    // #32770 is the window class of dialogs and of message boxes alike, so a step can drive
    // either. The "driven" property skips a dialog whose step is still running.
    if (!lstrcmpW(cls, L"#32770") && IsWindowVisible(h) && !GetPropW(h, L"driven")) {
      *reinterpret_cast<HWND*>(l) = h;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = s_self;
    if (!self || self->m_steps.empty()) return;
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dlg));
    if (!dlg) return;
    // Marked before the step runs: a step that pumps messages, as SaveShot does, lets the timer
    // tick again, and the nested Tick must not take the same dialog for the next step.
    SetPropW(dlg, L"driven", (HANDLE)1);
    ++self->shown;
    // Taken out of the queue before it runs, so a nested Tick sees the step after it and the
    // running function object is not destroyed under itself.
    Step step = std::move(self->m_steps.front());
    self->m_steps.pop_front();
    step(dlg);
  }
  static inline DialogDriver* s_self = nullptr;
  UINT_PTR m_timer = 0;
  std::deque<Step> m_steps;
};

std::wstring Text(HWND dlg, int id) {
  return CWnd::WindowText(GetDlgItem(dlg, id));
}

HWND UserEdit(HWND dlg) {
  // The account box is a ComboBoxEx, whose edit field is a child with its own handle. Typing has
  // to go to that child, not to the box.
  return (HWND)SendDlgItemMessageW(dlg, IDC_LOGON_USER, CBEM_GETEDITCONTROL, 0, 0);
}

// Types into a control as the keyboard would: one WM_CHAR per character.
void Type(HWND control, const std::wstring& text) {
  SetFocus(control);
  // Typed characters are subject to the edit's length limit, which setting the text directly
  // bypasses. The password test for the seventh character depends on this.
  for (wchar_t c : text) SendMessageW(control, WM_CHAR, c, 1);
}

void ClearAndType(HWND control, const std::wstring& text) {
  // The box may already hold a name, and Type adds to what is there, so the old text goes first.
  SetWindowTextW(control, L"");
  Type(control, text);
}

void Click(HWND dlg, int id) {
  // Sent, so the dialog's handler has finished when this returns and a step can look at its
  // effects at once. The control's handle goes along as it does with a real button click.
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

// Fills the logon dialog and presses OK.
DialogDriver::Step LogOn(std::wstring user, std::wstring password,
                         std::vector<std::wstring>* texts = nullptr) {
  // The step runs long after LogOn has returned, so user and password are captured by value. Only
  // the pointer to texts is copied: the vector must outlive the dialog.
  return [=](HWND dlg) {
    // Title and prompt text are joined by a bar, so one comparison checks both, and the number of
    // entries tells how often a dialog was answered.
    if (texts) texts->push_back(CWnd::WindowText(dlg) + L"|" + Text(dlg, IDC_LOGON_TEXT));
    ClearAndType(UserEdit(dlg), user);
    Type(GetDlgItem(dlg, IDC_LOGON_PASSWORD), password);
    Click(dlg, IDOK);
  };
}

DialogDriver::Step Cancel(std::vector<std::wstring>* texts = nullptr) {
  return [=](HWND dlg) {
    // Recorded in the same form as in LogOn, so a cancelled prompt can be compared with an
    // answered one.
    if (texts) texts->push_back(CWnd::WindowText(dlg) + L"|" + Text(dlg, IDC_LOGON_TEXT));
    Click(dlg, IDCANCEL);
  };
}

void SaveShot(HWND dlg, const char* name) {
  // Lets pending messages through first, then forces the dialog and its children to paint at once,
  // so that the capture does not catch controls still undrawn. The pumping can also dispatch the
  // driver's timer.
  wintest::Pump(100);
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath(std::string("test-results/") + name));
}

}  // namespace

TEST(LogonDialog, PromptsForTheMissingRightAsksAgainAfterAWrongPasswordAndCancelRefuses) {
  const CString path = Scratch(L"dialog.BIN");
  // Users may change the log settings and nothing else; Administrators hold all sixteen bits. In
  // the token from UserOnlyToken the Administrators group can only deny, so just the first entry
  // grants it something.
  ASSERT_TRUE(WriteStoredRights(
      path, WriteDescriptor({{kAceAllowed, 0, kRightLogSettings, SidFromString(L"S-1-5-32-545")},
                             {kAceAllowed, 0, 0xFFFF, SidFromString(L"S-1-5-32-544")}})));
  CSecureObject object(L"Z4Tool", path);
  object.SetPrompt(AskLogonCredentials);
  std::vector<std::wstring> passwords;
  // Stands in for the logon call and notes each password it is given. A fresh token handle means
  // success and null means a refused logon, which makes the object prompt again.
  object.SetLogon([&](LPCWSTR, LPCWSTR, LPCWSTR password) -> HANDLE {
    passwords.push_back(password);
    return std::wstring(password) == L"right" ? OpenOwnProcessToken() : nullptr;
  });
  HANDLE user = UserOnlyToken();
  ASSERT_NE(user, nullptr);
  DialogDriver driver;
  std::vector<std::wstring> texts;

  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLogSettings));
  EXPECT_EQ(driver.shown, 0) << "a held right asks nothing";

  // The first dialog is inspected and pictured before it is answered.
  driver.Then([&](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_LOGON_PASSWORD, EM_GETPASSWORDCHAR, 0, 0), L'*');
    Type(GetDlgItem(dlg, IDC_LOGON_PASSWORD), L"secret");
    SaveShot(dlg, "logon-dialog.png");
    // LogOn adds its password to what the edit holds, so without this the logon would get
    // "secretwrong".
    SetDlgItemTextW(dlg, IDC_LOGON_PASSWORD, L"");
    // LogOn returns a step; here it is called at once on the same dialog.
    LogOn(L"boss", L"wrong", &texts)(dlg);
  });
  driver.Then(LogOn(L"boss", L"right", &texts));
  // One check, two dialogs: "wrong" yields no token and the prompt returns, then "right" yields
  // the process token, which the Administrators entry lets through.
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLoggingOnOff));
  ASSERT_EQ(texts.size(), 2u) << "a wrong password asks again";
  EXPECT_EQ(texts[0], L"Authorisation required|Authorisation required for: \"Turn logging on/off\"");
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(passwords, (std::vector<std::wstring>{L"wrong", L"right"}));

  // The logon that passed the last check is not reused, so this check has to prompt again and the
  // Cancel decides it.
  driver.Then(Cancel(&texts));
  EXPECT_FALSE(object.CheckTokenAccess(user, kRightConnectServer))
      << "another's logon grants one check; Cancel";
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2],
            L"Authorisation required|Authorisation required for: \"Connect to/Disconnect from Server\"");
  EXPECT_EQ(passwords.size(), 2u) << "a cancelled prompt logs nobody on";
  CloseHandle(user);
}

TEST(LogonDialog, WithoutRightsTextItAsksPlainlyAndHandsBackWhatWasTyped) {
  DialogDriver driver;
  driver.Then([](HWND dlg) {
    EXPECT_EQ(Text(dlg, IDC_LOGON_TEXT), L"Identify yourself as authorized person");
    ClearAndType(UserEdit(dlg), L"admin");
    Type(GetDlgItem(dlg, IDC_LOGON_PASSWORD), L"pa55");
    Type(GetDlgItem(dlg, IDC_LOGON_DOMAIN), L"PLANT");
    Click(dlg, IDOK);
    // The click was sent, so the OK handler is done, while the window still exists until the modal
    // loop ends. That is why the emptied edit can still be read here.
    EXPECT_EQ(Text(dlg, IDC_LOGON_PASSWORD), L"") << "the edit keeps no copy";
  });
  LogonCredentials typed;
  // An empty list of right names selects the plain sentence. The password typed must reach the
  // caller although the edit itself has been emptied by then.
  ASSERT_TRUE(AskLogonCredentials(CString(), typed));
  EXPECT_EQ(std::wstring(typed.user), L"admin");
  EXPECT_EQ(std::wstring(typed.domain), L"PLANT");
  EXPECT_EQ(std::wstring(typed.password), L"pa55");
}

namespace {

// A 4 x 4 24-bit BMP of one colour.
void WriteBmp(const std::wstring& path, COLORREF colour) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = 4;
  info.biHeight = 4;
  info.biPlanes = 1;
  info.biBitCount = 24;
  // A row is 4 x 3 = 12 bytes, already a multiple of four as BMP rows must be, so no padding is
  // written. A width such as 5 would need it.
  std::vector<BYTE> pixels(4 * 4 * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) {
    // BMP stores a pixel as blue, green, red, the reverse of the order in RGB().
    pixels[i] = GetBValue(colour);
    pixels[i + 1] = GetGValue(colour);
    pixels[i + 2] = GetRValue(colour);
  }
  // Stored low byte first, this gives the letters BM that open a BMP file.
  file.bfType = 0x4D42;
  // The pixels follow both headers: 14 + 40 = 54 bytes, so with 48 bytes of pixels the file is 102
  // bytes long.
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + (DWORD)pixels.size();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // A failed ASSERT leaves this helper only; the calling test carries on.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written;
  WriteFile(h, &file, sizeof file, &written, nullptr);
  WriteFile(h, &info, sizeof info, &written, nullptr);
  WriteFile(h, pixels.data(), (DWORD)pixels.size(), &written, nullptr);
  CloseHandle(h);
}

bool ShowsBitmap(HWND dlg) {
  // Both halves count: the style says what kind of picture the control draws, the message says
  // whether it has one. A control switched to bitmaps but given none would pass on the style
  // alone.
  const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(dlg, IDC_LOGON_PICTURE), GWL_STYLE);
  return (style & SS_TYPEMASK) == SS_BITMAP &&
         SendDlgItemMessageW(dlg, IDC_LOGON_PICTURE, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
}

bool ShowsIcon(HWND dlg) {
  // The counterpart of ShowsBitmap: the dialog falls back to an icon when the name has no picture
  // of its own, and the control's style has to change with it.
  const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(dlg, IDC_LOGON_PICTURE), GWL_STYLE);
  return (style & SS_TYPEMASK) == SS_ICON &&
         SendDlgItemMessageW(dlg, IDC_LOGON_PICTURE, STM_GETICON, 0, 0) != 0;
}

}  // namespace

TEST(LogonDialog, ListsEnabledUserAccountsSortedOnceWithTheirPictures) {
  std::string dir = z4test::ScratchDir() + "\\pictures";
  const std::wstring folder(dir.begin(), dir.end());
  CreateDirectoryW(folder.c_str(), nullptr);
  WriteBmp(folder + L"\\carl.bmp", RGB(200, 30, 30));
  // One inner list for each group, and the folder in which the account's picture is looked for. Of
  // the entries below, the group "Domain Admins" and the disabled anna and Guest drop out, bob and
  // Bob count as one, and sorting without regard to case leaves bob, carl, Zed.
  CLogonDlg::SetAccountSource(
      [] {
        return std::vector<std::vector<LocalGroupMember>>{
            {{L"Zed"}, {L"bob"}, {L"Domain Admins", false}},  // Administrators
            {},                                               // Power Users
            {{L"Bob"}, {L"carl"}, {L"anna", true, true}},     // Users: bob again, anna disabled
            {{L"Guest", true, true}},                         // Guests
        };
      },
      folder);
  std::vector<std::wstring> listed;
  bool carlPicture = false, unknownIcon = false, listedPicture = false;
  DialogDriver driver;
  bool ownIcon = false;
  driver.Then([&](HWND dlg) {
    ownIcon = ShowsIcon(dlg);  // the logged-on user is not among the accounts
    HWND box = GetDlgItem(dlg, IDC_LOGON_USER);
    const int count = (int)SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      wchar_t text[64] = {};
      COMBOBOXEXITEMW item{};
      item.mask = CBEIF_TEXT;
      item.iItem = i;
      // The control copies the item's text into this buffer, at most cchTextMax characters with
      // the terminating null.
      item.pszText = text;
      item.cchTextMax = 64;
      SendMessageW(box, CBEM_GETITEMW, 0, (LPARAM)&item);
      listed.push_back(text);
    }
    // No notification is sent by hand here: typing into the edit must itself make the dialog look
    // for the picture. The file is carl.bmp, so the match has to ignore case.
    ClearAndType(UserEdit(dlg), L"CARL");  // another letter case
    carlPicture = ShowsBitmap(dlg);
    SaveShot(dlg, "logon-dialog-picture.png");
    ClearAndType(UserEdit(dlg), L"nobody");
    unknownIcon = ShowsIcon(dlg);
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's pick would cause
    // is sent after it. Index 1 is carl in the sorted list.
    SendMessageW(box, CB_SETCURSEL, 1, 0);  // carl picked from the list
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGON_USER, CBN_SELCHANGE), (LPARAM)box);
    listedPicture = ShowsBitmap(dlg);
    Click(dlg, IDCANCEL);
  });
  CLogonDlg dlg(nullptr, L"Edit security");
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The source is static and would otherwise serve every later logon dialog of this test program.
  CLogonDlg::SetAccountSource(nullptr, L"");
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"bob", L"carl", L"Zed"}));
  EXPECT_TRUE(ownIcon);
  EXPECT_TRUE(carlPicture) << "a listed name in another case shows its picture";
  EXPECT_TRUE(unknownIcon) << "an unknown name shows the default picture";
  EXPECT_TRUE(listedPicture);
}

TEST(PasswordDialog, TypedLettersArriveAsCapitalsAndASeventhCharacterIsRefused) {
  DialogDriver driver;
  std::wstring shown;
  driver.Then([&](HWND dlg) {
    shown = CWnd::WindowText(dlg);
    EXPECT_EQ(SendDlgItemMessageW(dlg, IDC_LOGON_PASSWORD, EM_GETPASSWORDCHAR, 0, 0), L'*');
    // Seven characters are typed: the letters become capitals, the digit stays, and the final d
    // exceeds the limit of six, leaving QJ1ABC.
    Type(GetDlgItem(dlg, IDC_LOGON_PASSWORD), L"qj1abcd");
    SaveShot(dlg, "password-dialog.png");
    Click(dlg, IDOK);
  });
  driver.Then([](HWND dlg) { SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0); });  // Escape
  // The data sheet's hosts ask through the dialog when they have no prompt
  // of their own, as the program sets it up.
  CWindowSheetHost::SetDefaultPasswordPrompt(AskShortPassword);
  CWindowSheetHost host;
  std::wstring entered;
  // Runs the dialog's modal loop, in which the first step answers; the second step is left for the
  // call that is cancelled.
  ASSERT_TRUE(host.AskServicePassword(entered));
  EXPECT_EQ(shown, L"Please enter the password");
  EXPECT_EQ(entered, L"QJ1ABC");
  EXPECT_FALSE(host.AskServicePassword(entered)) << "Escape cancels";
  // The default prompt is shared by all hosts of the process, so it is taken back for the tests
  // that follow.
  CWindowSheetHost::SetDefaultPasswordPrompt(nullptr);
}

// Appends the texts of a window's static controls to the std::wstring at l.
static BOOL CALLBACK CollectStaticTexts(HWND child, LPARAM l) {
  wchar_t cls[16] = {};
  GetClassNameW(child, cls, 16);
  // The text of a message box sits in a Static child. Several texts run together without a
  // separator, so look for a part of the result and do not compare it whole.
  if (!lstrcmpiW(cls, L"Static")) *reinterpret_cast<std::wstring*>(l) += CWnd::WindowText(child);
  return TRUE;
}

// Operator level 2 of the data sheet, asked with the real dialog: a wrong
// password says "Invalid password!" and keeps the level, the right one
// (typed in lower case) sets it.
TEST(PasswordDialog, OperatorLevelTwoOpensWithTheRightPasswordOnly) {
  CWindowSheetHost::SetDefaultPasswordPrompt(AskShortPassword);
  CWindowSheetHost host;
  Rec r = PlausiblePart(0);
  SchweissDaten sheet(&host);
  sheet.SetData(r.b);
  const int level = FindCell(sheet, 11, Off::Level);
  EditDescriptor d;
  ASSERT_TRUE(sheet.GetEditInfo(level, d, false));
  // Choosing level 2 is what makes ApplyEdit ask for the password.
  d.selected = 2;
  std::wstring message;
  DialogDriver driver;
  // Two steps for one ApplyEdit: the password dialog comes first, and the wrong entry then brings
  // up a message box, which the driver finds because it shares the dialog class.
  driver.Then([](HWND dlg) {
    Type(GetDlgItem(dlg, IDC_LOGON_PASSWORD), L"qz");
    Click(dlg, IDOK);
  });
  driver.Then([&](HWND box) {
    // The texts are gathered before the click, since the box is gone once its loop ends.
    EnumChildWindows(
        box,
        CollectStaticTexts,
        reinterpret_cast<LPARAM>(&message));
    Click(box, IDOK);
  });
  // The refused edit must leave the record as it was, at level 1, and not merely return false.
  EXPECT_FALSE(sheet.ApplyEdit(level, d, true));
  EXPECT_EQ(sheet.Record()[Off::Level], 1);
  EXPECT_NE(message.find(L"Invalid password!"), std::wstring::npos)
      << std::string(message.begin(), message.end());

  driver.Then([](HWND dlg) {
    Type(GetDlgItem(dlg, IDC_LOGON_PASSWORD), L"qj");
    Click(dlg, IDOK);
  });
  // The same descriptor is applied again, so the password alone makes the difference between the
  // two attempts. The result is judged by the level in the record.
  sheet.ApplyEdit(level, d, true);
  EXPECT_EQ(sheet.Record()[Off::Level], 2);
  // An empty queue shows that all three dialogs came up, the message box among them.
  EXPECT_EQ(driver.Pending(), 0u);
  CWindowSheetHost::SetDefaultPasswordPrompt(nullptr);
}
