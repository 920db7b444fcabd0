// Resizable dialogs, wait dialogs, the file-error dialog, window placement
// and one-page printing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "classlib/core/ClFile.h"
#include "foundation/imaging/DibWriter.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/ui/UiKit.h"
#include "resources/ids/windowkit.h"
#include "tests/support/TestPaths.h"
#include "tests/window/TestResources.h"
#include "tests/window/WindowHarness.h"

namespace {

// ---------------------------------------------------------------- geometry

TEST(Geometry, RuleTexts) {
  using Geometry::Constraint;
  using Geometry::ParseConstraint;
  using Geometry::CX;
  using Geometry::X;
  using Geometry::Y;
  using Geometry::CenterX;
  using Geometry::CenterY;
  using Geometry::MCX;
  using Geometry::MY;
  const WORD CYf = Geometry::CY;
  // The x and cx columns are the factors in square brackets, 1 when the text gives none. In "x+CX"
  // the centring flag stands alone and the size rule adds nothing; in "MY+y" the later centring
  // letter adds nothing. An M rule also sets the plain flag of its letter, so "MCX" gives both CX
  // and MCX.
  struct Case { const wchar_t* text; WORD flags; float x, cx; } cases[] = {
      {L"CX+CY", WORD(CX | CYf), 1, 1},
      {L"X+Y", X | Y, 1, 1},
      {L"CX[0.5]+X[0.5]", CX | X, 0.5f, 0.5f},
      {L"x+CX", CenterX, 1, 1},
      {L"y+CY+Y", CenterY, 1, 1},
      {L"MCX", CX | MCX, 1, 1},
      {L"MY+y", Y | MY, 1, 1},
      {L"X+CZ+Y", X, 1, 1},          // 'C' + junk ends the reading, no adjustments
      {L"x+CQ", CenterX, 1, 1},
      {L" X[2.25] ", X, 2.25f, 1},    // other characters are passed over
  };
  for (const Case& c : cases) {
    Constraint k = ParseConstraint(c.text);
    EXPECT_EQ(k.flags, c.flags) << "case " << (&c - cases);
    EXPECT_FLOAT_EQ(k.x, c.x);
    EXPECT_FLOAT_EQ(k.cx, c.cx);
  }
  // Locale-independent factors.
  setlocale(LC_ALL, "German");
  // German uses a decimal comma, so a conversion that follows the locale would stop at the point
  // and read 0 instead of 0.5.
  EXPECT_FLOAT_EQ(ParseConstraint(L"X[0.5]").x, 0.5f);
  // The locale belongs to the whole process and must not stay German for later tests.
  setlocale(LC_ALL, "C");
}

TEST(Geometry, ApplyNeverShrinksOrMovesUpLeft) {
  using Geometry::ApplyConstraint;
  using Geometry::Constraint;
  using Geometry::ParseConstraint;
  // A control 50 wide and 20 high, inside a client area designed as 200 by 100. The calls below
  // pass the new client size first, then the designed one.
  RECT init{10, 20, 60, 40};
  Constraint half = ParseConstraint(L"CX[0.5]+X[0.5]");
  // The client area grows by 100 in width; half of that goes to the position, 10 + 50 = 60, and
  // half to the size, 50 + 50 = 100.
  RECT r = ApplyConstraint(init, half, 300, 200, 200, 100);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.right - r.left, 100);
  // The width change is -100 here. It counts as no change, so the control keeps its designed
  // place.
  r = ApplyConstraint(init, half, 100, 50, 200, 100);  // smaller than designed
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 60);
  Constraint centred = ParseConstraint(L"x+CX");
  // Centring moves the control by half the growth, 10 + 100 / 2 = 60, and leaves its width at 50.
  r = ApplyConstraint(init, centred, 300, 100, 200, 100);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.right - r.left, 50);
  Constraint prop = ParseConstraint(L"MCX");
  r = ApplyConstraint(init, prop, 400, 100, 200, 100);  // scaled, then dx added (the M rule)
  // The client width doubles from 200 to 400, so 50 becomes 100, and the growth of 200 comes on
  // top: 300.
  EXPECT_EQ(r.right - r.left, 100 + 200);
}

// The dialog class that CGeometryWnd is put around. The virtual functions are do-nothing stubs, so
// that OnInitDialog can call them here while the bindings come from the template. The list and the
// OK button get no rule in this code; the test expects theirs from the dialog template.
class ResizeBase : public CDialog {
 public:
  ResizeBase() : CDialog(IDD_TEST_GEOMETRY) {}
  virtual bool BindControl(UINT, const Geometry::Constraint&) { return true; }
  virtual void UnbindControl(UINT) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    BindControl(IDC_G_EDIT, Geometry::ParseConstraint(L"CX"));
    BindControl(IDC_G_EDIT, Geometry::ParseConstraint(L"CX[0.5]+Y"));  // the second one holds
    BindControl(IDC_G_CENTER, Geometry::ParseConstraint(L"x+Y"));
    return TRUE;
  }
};

// Gives a child's rectangle in client coordinates of the dialog, so positions can be compared
// before and after resizing. Passing two points converts both corners at once.
RECT ChildRect(HWND dlg, int id) {
  RECT r;
  ::GetWindowRect(::GetDlgItem(dlg, id), &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST(Geometry, DialogControlsFollowTheirRules) {
  Geometry::CGeometryWnd<ResizeBase> dlg;
  ASSERT_TRUE(dlg.Create(IDD_TEST_GEOMETRY, nullptr));
  dlg.ShowWindow(SW_SHOW);
  HWND h = dlg.m_hWnd;
  // The starting rectangles have to be read before the first resize, as every expectation below is
  // relative to them.
  RECT list0 = ChildRect(h, IDC_G_LIST), ok0 = ChildRect(h, IDC_G_OK), edit0 = ChildRect(h, IDC_G_EDIT), mid0 = ChildRect(h, IDC_G_CENTER);
  // Two rules were bound to the edit control; the count shows that the second replaced the first
  // instead of being added to it.
  int editBindings = 0;
  for (auto& b : dlg.GeometryCore().Bindings()) editBindings += b->id == IDC_G_EDIT;
  EXPECT_EQ(editBindings, 1);
  RECT w0;
  ::GetWindowRect(h, &w0);
  // The frame keeps its thickness, so growing the window by 100 by 60 grows the client area by the
  // same amount.
  dlg.SetWindowPos(nullptr, 0, 0, (w0.right - w0.left) + 100, (w0.bottom - w0.top) + 60, SWP_NOMOVE | SWP_NOZORDER);
  wintest::Pump(30);
  RECT list = ChildRect(h, IDC_G_LIST), ok = ChildRect(h, IDC_G_OK), edit = ChildRect(h, IDC_G_EDIT), mid = ChildRect(h, IDC_G_CENTER);
  EXPECT_EQ(list.right - list.left, (list0.right - list0.left) + 100);  // box CX+CY
  EXPECT_EQ(list.bottom - list.top, (list0.bottom - list0.top) + 60);
  EXPECT_EQ(ok.left, ok0.left + 100);                                    // box X+Y
  EXPECT_EQ(ok.top, ok0.top + 60);
  EXPECT_EQ(edit.right - edit.left, (edit0.right - edit0.left) + 50);    // code: CX[0.5]+Y
  EXPECT_EQ(edit.top, edit0.top + 60);
  EXPECT_EQ(mid.left, mid0.left + 50);                                   // x centres
  // Smaller than designed: nothing moves up or left, nothing shrinks.
  dlg.SetWindowPos(nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  wintest::Pump(30);
  RECT small = ChildRect(h, IDC_G_LIST);
  EXPECT_GE(small.right - small.left, list0.right - list0.left);
  EXPECT_EQ(ChildRect(h, IDC_G_OK).left, ok0.left);
  // Starts zeroed, so the minimum must come from the dialog's handler. The tracking size covers
  // the whole window with its frame and therefore cannot be less than the initial client size.
  MINMAXINFO mmi{};
  dlg.SendMessage(WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  RECT c0 = dlg.GeometryCore().m_initial;
  EXPECT_GE(mmi.ptMinTrackSize.x, c0.right);
  EXPECT_GE(mmi.ptMinTrackSize.y, c0.bottom);
  dlg.DestroyWindow();
}

// ---------------------------------------------------------------- wait dialogs

// Stands in for the status bar: records each text it gets and frees it.
class StatusSink : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  // Registered message numbers are known only at run time, so the message map refers to these
  // variables instead of constants.
  static UINT info, flash;
  std::vector<std::pair<int, std::wstring>> got;  // mode, text
  // The received text belongs to this window, which frees it after copying. The two markers tell a
  // message that carried no text from one whose parameter was not a known status text.
  LRESULT OnText(WPARAM mode, LPARAM l) {
    wchar_t* text = uikit::TakeReceivedText(l);
    got.push_back({(int)mode, text ? text : l ? L"<not a status text>" : L"<none>"});
    free(text);
    return 1;
  }
};
UINT StatusSink::info = uikit::StatusInfoMessage();
UINT StatusSink::flash = uikit::StatusFlashMessage();
BEGIN_MESSAGE_MAP(StatusSink, CWnd)
  ON_REGISTERED_MESSAGE(info, OnText)
  ON_REGISTERED_MESSAGE(flash, OnText)
END_MESSAGE_MAP()

std::wstring StatusLine(HWND dlg) { return CWnd::WindowText(::GetDlgItem(dlg, IDC_WAITDLG_STATUS)); }

// Follows one status text along a chain of windows: each wait dialog makes itself the target when
// created, remembers the target before it, shows what it gets and passes it on. Deleting a dialog
// puts the remembered target back.
TEST(WaitDialogs, TakeTheStatusTargetPassTextsOnAndHandItBack) {
  StatusSink bar;
  ASSERT_TRUE(bar.CreateEx(0, nullptr, L"bar", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The bar must be the target before the dialog is created, since the dialog records whatever
  // target it finds then.
  uikit::SetStatusTarget(bar.m_hWnd);
  // Both dialogs live on the heap so that the test can choose when each one ends and check the
  // target in between.
  auto* outer = new CWaitDlg(nullptr, 1234);
  ASSERT_TRUE(outer->Create());
  EXPECT_EQ(uikit::GetStatusTarget(), outer->m_hWnd);
  EXPECT_EQ(outer->PreviousTarget(), bar.m_hWnd);
  // The program's icons, small and large, as the window's icons.
  for (auto [which, size] : {std::pair{ICON_SMALL, 16}, std::pair{ICON_BIG, 32}}) {
    HICON icon = (HICON)outer->SendMessage(WM_GETICON, which, 0);
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    // GetIconInfo makes new bitmaps for the colour image and the mask, and the caller has to
    // delete both.
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bm{};
    ::GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
  }

  // From another thread, as port threads send them.
  std::thread sender([] {
    SetStatusBarInfo(2, L"%s", L"progress");
    FlashStatusBarErrorStr(0, L"%s", L"error");
  });
  while (bar.got.size() < 2) wintest::Pump(10);
  // Joined only after this thread has pumped the messages. Waiting first could hang if a send in
  // the other thread waits for a window of this one.
  sender.join();
  EXPECT_EQ(StatusLine(outer->m_hWnd), L"progress") << "mode 0 is not shown in the dialog";
  ASSERT_EQ(bar.got.size(), 2u);
  EXPECT_EQ(bar.got[0], std::make_pair(2, std::wstring(L"progress")));
  EXPECT_EQ(bar.got[1], std::make_pair(0, std::wstring(L"error")));
  outer->SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  outer->ShowWindow(SW_SHOW);
  outer->UpdateWindow();
  wintest::Pump(50);
  wintest::SavePng(wintest::CaptureWindow(outer->m_hWnd), z4test::BinaryPath("test-results/wait-dialog.png"));
  // Leaves 200 ms over the two seconds, so a slightly late timer does not fail the check.
  wintest::Pump(2200);
  EXPECT_EQ(StatusLine(outer->m_hWnd), L"") << "the text goes after 2 s";

  // Nested: the inner one passes on to the outer, which passes on to the bar.
  auto* inner = new CWaitDlg(nullptr);
  ASSERT_TRUE(inner->Create());
  SetStatusBarInfo(1, L"%s", L"deep");
  wintest::Pump(20);
  EXPECT_EQ(StatusLine(inner->m_hWnd), L"deep");
  EXPECT_EQ(StatusLine(outer->m_hWnd), L"deep");
  EXPECT_EQ(bar.got.back().second, L"deep");
  SetStatusBarInfo(1, L"");  // an empty info text clears
  wintest::Pump(20);
  // The cleared text arrives as a null parameter, not as an empty string, which is why the sink
  // records its marker for no text.
  EXPECT_EQ(bar.got.back().second, L"<none>");
  EXPECT_EQ(PendingStatusTexts(), 0u) << "every relayed copy was taken by its receiver";
  // The inner dialog goes first because it restores the outer one as target; the reverse order
  // would hand the target back to a window already gone.
  delete inner;
  EXPECT_EQ(uikit::GetStatusTarget(), outer->m_hWnd);
  delete outer;
  EXPECT_EQ(uikit::GetStatusTarget(), bar.m_hWnd);
  // The bar is destroyed at the end of this test, so the global target must not keep its handle.
  uikit::SetStatusTarget(nullptr);
}

// A wait dialog must stay up until the program removes it. Escape, the close command and Alt+F4
// are posted, the last with bit 29 set, which marks the Alt key as held down.
TEST(WaitDialogs, KeysSystemMenuAndCloseBoxDoNothing) {
  CWaitDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  HWND h = dlg.m_hWnd;
  ::PostMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  ::PostMessageW(h, WM_SYSKEYDOWN, VK_F4, 1 << 29);
  for (int i = 0; i < 5; ++i) {
    wndlib::PumpWaitingMessages(50);
    wintest::Pump(10);
  }
  EXPECT_TRUE(::IsWindow(h));
  // Being a window is not enough: a dialog that merely hid itself would pass the check before this
  // one.
  EXPECT_TRUE(::IsWindowVisible(h));
  // A result of 1 shows that the dialog takes the close command itself; default handling would
  // return 0.
  EXPECT_EQ(dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE), 1);
  EXPECT_TRUE(::IsWindowVisible(h));
}

TEST(WaitDialogs, AbortSetsTheFlagOnce) {
  // Unlike CWaitDlg, this class needs no Create call: its constructor creates the window and shows
  // it, with the text taken from the given string id.
  WaitDlg dlg(nullptr, IDS_FILEOP_LOAD);
  ASSERT_TRUE(dlg.m_hWnd);
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_EQ(CWnd::WindowText(::GetDlgItem(dlg.m_hWnd, IDC_WAITDLG_TEXT)), L"load");
  EXPECT_FALSE(dlg.IsAborted());
  HWND abort = ::GetDlgItem(dlg.m_hWnd, IDABORT);
  ::SendMessageW(abort, BM_CLICK, 0, 0);
  EXPECT_TRUE(dlg.IsAborted());
  // The disabled button cannot be pressed again, so a wait can be aborted only once.
  EXPECT_FALSE(::IsWindowEnabled(abort));
}

// ---------------------------------------------------------------- file errors

int g_exits = 0;
// Takes the place of ending the program, so the Close answer can be counted and the test goes on.
void CountExit() { ++g_exits; }

// Gives each test a scratch folder, a fresh exit count and the counting exit handler. The handler
// is global, so TearDown removes it again.
struct FileErrors : ::testing::Test {
  std::wstring dir;
  void SetUp() override {
    std::string d = z4test::ScratchDir();
    // Widens the path byte by byte, which is right for ASCII paths.
    dir.assign(d.begin(), d.end());
    SetFileErrorExitHandler(CountExit);
    g_exits = 0;
  }
  void TearDown() override { SetFileErrorExitHandler(nullptr); }
  // Writes a one-byte file and returns its path. The temporary stream closes at the end of its
  // statement, so the file is no longer open when a dialog looks for it or deletes it.
  std::wstring Make(const wchar_t* name) {
    std::wstring p = dir + L"\\" + name;
    std::ofstream(std::string(p.begin(), p.end())) << "x";
    return p;
  }
  // True for folders as well as files, which the access-denied case relies on.
  static bool Exists(const std::wstring& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

// Looks up a button in the state recorded from the last answered dialog. An id that was not
// recorded counts as hidden.
bool Visible(const wintest::ModalResponder& r, int id) {
  for (auto& v : r.lastVisible)
    if (v.first == id) return v.second;
  return false;
}
// Gives an empty rectangle for an id that was not recorded.
RECT Rect(const wintest::ModalResponder& r, int id) {
  for (auto& v : r.lastButtons)
    if (v.first == id) return v.second;
  return RECT{};
}

TEST_F(FileErrors, MissingFileWithoutBackupIsNoError) {
  FileErrorInfo e{FileErrorInfo::kFileNotFound, 2, dir + L"\\absent.dat", L"not found"};
  // No answer is queued, because no dialog is expected.
  wintest::ModalResponder answer;
  EXPECT_EQ(ShowFileOpError(e, nullptr, true), kFileErrorIgnore);
  EXPECT_TRUE(answer.seen.empty());
}

TEST_F(FileErrors, RetryBackupAndCloseAnswers) {
  std::wstring data = Make(L"store.dat");
  // The backup carries the same name with the extension replaced: "store.dat" is backed up by
  // "store.bak".
  Make(L"store.bak");
  FileErrorInfo e{FileErrorInfo::kFileNotFound, 2, data, L"The file was not found."};
  {
    wintest::ModalResponder answer;
    answer.Queue(IDOK);
    EXPECT_EQ(ShowFileOpError(e, nullptr, true), kFileErrorRetry);
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_NE(answer.seen[0].find(L"could not load a file"), std::wstring::npos);
    EXPECT_NE(answer.seen[0].find(L"A backup of the file was found"), std::wstring::npos);
    EXPECT_TRUE(Visible(answer, IDC_FILEOPDLG_BACKUP));
  }
  {
    wintest::ModalResponder answer;
    answer.Queue(IDC_FILEOPDLG_BACKUP);
    EXPECT_EQ(ShowFileOpError(e, nullptr, true), kFileErrorBackup);
  }
  {
    // Close, No: the dialog comes again; then close, Yes ends the program.
    wintest::ModalResponder answer;
    // Answers are used up in order, one per dialog: Close on the error dialog, No on the
    // confirmation, then Ignore on the error dialog when it returns. That makes the three dialogs
    // counted below.
    answer.Queue(IDC_FILEOPDLG_CLOSE);
    answer.Queue(IDNO);
    answer.Queue(IDCANCEL);
    EXPECT_EQ(ShowFileOpError(e, nullptr, true), kFileErrorIgnore);
    EXPECT_EQ(answer.seen.size(), 3u);
    EXPECT_NE(answer.seen[1].find(L"No data will be saved!"), std::wstring::npos);
    // Declining the confirmation must not reach the exit handler.
    EXPECT_EQ(g_exits, 0);
    answer.Queue(IDC_FILEOPDLG_CLOSE);
    answer.Queue(IDYES);
    // The handler comes back in this test, so the call goes on to return its Close result.
    EXPECT_EQ(ShowFileOpError(e, nullptr, true), kFileErrorClose);
    EXPECT_EQ(g_exits, 1);
  }
}

TEST_F(FileErrors, ButtonLayoutPerMode) {
  std::wstring lone = Make(L"lone.dat");
  // For a generic error the number can be the id of a program string, here the one that reads
  // "save".
  FileErrorInfo e{FileErrorInfo::kGeneric, IDS_FILEOP_SAVE, lone, L""};
  wintest::ModalResponder answer;
  answer.Queue(IDCANCEL);
  EXPECT_EQ(ShowFileOpError(e, nullptr, false), kFileErrorIgnore);
  EXPECT_FALSE(Visible(answer, IDC_FILEOPDLG_BACKUP));
  RECT retry = Rect(answer, IDOK), ignore = Rect(answer, IDCANCEL), close = Rect(answer, IDC_FILEOPDLG_CLOSE);
  // With no backup to offer, three buttons remain and Ignore is centred between the outer edges of
  // Retry and Close. One pixel is allowed for halving whole numbers.
  EXPECT_NEAR((ignore.left + ignore.right) / 2, (retry.left + close.right) / 2, 1) << "Ignore moves to the middle";
  EXPECT_EQ(ignore.top, retry.top);
  // A generic error shows the file name and the text of its number.
  EXPECT_NE(answer.seen[0].find(lone + L"\nsave"), std::wstring::npos);

  answer.Queue(IDCANCEL);
  // A save error offers neither a backup nor Close, leaving only Retry and Ignore.
  EXPECT_EQ(ShowFileSaveError(e, nullptr), kFileErrorIgnore);
  EXPECT_FALSE(Visible(answer, IDC_FILEOPDLG_BACKUP));
  EXPECT_FALSE(Visible(answer, IDC_FILEOPDLG_CLOSE));
  EXPECT_NE(answer.seen[1].find(L"could not save a file"), std::wstring::npos);
}

TEST_F(FileErrors, SaveErrorDeletesOnlyThePartialFile) {
  std::wstring live = Make(L"live.log");
  std::wstring partial = Make(L"live.log.tmp");
  // The error names the live file, while the partial file is passed separately. Only the separate
  // path may be deleted, or a failed save would cost the user the good copy.
  FileErrorInfo e{FileErrorInfo::kNone, 112, live, L"There is not enough space on the disk."};
  wintest::ModalResponder answer;
  answer.Queue(IDCANCEL);
  EXPECT_EQ(ShowFileSaveError(e, nullptr, partial.c_str()), kFileErrorIgnore);
  EXPECT_TRUE(Exists(live)) << "the live file named in the error stays";
  EXPECT_FALSE(Exists(partial));
  answer.Queue(IDOK);
  // Without a partial path nothing is deleted, whatever the answer.
  EXPECT_EQ(ShowFileSaveError(e, nullptr), kFileErrorRetry);
  EXPECT_TRUE(Exists(live));
}

// A real file exception, as the loaders and savers catch it from the file
// wrapper, goes to the dialog with its cause, name and message.
TEST_F(FileErrors, CaughtFileExceptionsReachTheDialog) {
  std::wstring gone = dir + L"\\gone.dat";
  CFile file;
  CFileException missing;
  // With an exception object passed in, a failed Open fills it and returns FALSE instead of
  // throwing.
  ASSERT_FALSE(file.Open(gone.c_str(), CFile::modeRead, &missing));
  ASSERT_EQ(missing.m_cause, CFileException::fileNotFound);
  {
    wintest::ModalResponder answer;
    EXPECT_EQ(ShowFileOpError(&missing, nullptr, true), kFileErrorIgnore);  // no backup: no dialog
    EXPECT_TRUE(answer.seen.empty());
  }
  // The same exception object is used again. Only the folder has changed, which shows that the
  // backup is looked for on each call and not when the error arises.
  Make(L"gone.bak");
  {
    wintest::ModalResponder answer;
    answer.Queue(IDC_FILEOPDLG_BACKUP);
    EXPECT_EQ(ShowFileOpError(&missing, nullptr, true), kFileErrorBackup);
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_NE(answer.seen[0].find(std::wstring(missing.m_strFileName.GetString()) + L" was not found."), std::wstring::npos) << "the exception's own message: " << answer.seen[0];
    EXPECT_NE(answer.seen[0].find(L"A backup of the file was found"), std::wstring::npos);
  }
  {
    // Writing over a folder fails with access denied; only the partial file goes.
    std::wstring partial = Make(L"save.dat.tmp");
    CFileException denied;
    ASSERT_FALSE(file.Open(dir.c_str(), CFile::modeCreate | CFile::modeWrite, &denied));
    wintest::ModalResponder answer;
    answer.Queue(IDOK);
    // The partial file goes on Retry as well as on Ignore, so the next attempt starts without it.
    EXPECT_EQ(ShowFileSaveError(&denied, nullptr, partial.c_str()), kFileErrorRetry);
    EXPECT_FALSE(Exists(partial));
    EXPECT_TRUE(Exists(dir));
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_NE(answer.seen[0].find(L"could not save a file"), std::wstring::npos);
    EXPECT_NE(answer.seen[0].find(L"Access to " + std::wstring(denied.m_strFileName.GetString()) + L" was denied."), std::wstring::npos) << answer.seen[0];
  }
  {
    // A generic error whose number names no program text shows the
    // system's text for it after the file name.
    std::wstring lone = Make(L"generic.dat");
    CFileException generic(CFileException::genericException, ERROR_ACCESS_DENIED, lone.c_str());
    wintest::ModalResponder answer;
    answer.Queue(IDCANCEL);
    EXPECT_EQ(ShowFileOpError(&generic, nullptr, false), kFileErrorIgnore);
    ASSERT_EQ(answer.seen.size(), 1u);
    size_t at = answer.seen[0].find(lone + L"\n");
    ASSERT_NE(at, std::wstring::npos);
    // Skips the file name and its line break to reach the first character of the system's text. A
    // second line break there would mean that the text was empty.
    wchar_t next = answer.seen[0][at + lone.size() + 1];
    EXPECT_NE(next, L'\n') << "a text follows the file name";
  }
}

// The dialog offers a backup only under the program's one backup-name rule:
// a ".bak" file is not its own backup, and a path too long for a backup name
// has none, even when a file of the old rule's name is there.
TEST_F(FileErrors, BackupOnlyUnderTheOneNameRule) {
  // Replacing the extension would give this very path again, and offering a file as its own backup
  // would only load the bad data once more.
  std::wstring bak = Make(L"pool.bak");
  FileErrorInfo bad{FileErrorInfo::kGeneric, 0, bak, L""};
  {
    wintest::ModalResponder answer;
    answer.Queue(IDCANCEL);
    EXPECT_EQ(ShowFileOpError(bad, nullptr, true), kFileErrorIgnore);
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].find(L"A backup of the file was found"), std::wstring::npos);
    EXPECT_FALSE(Visible(answer, IDC_FILEOPDLG_BACKUP));
  }
  // 259 characters without an extension: no room left for ".bak".
  std::wstring folder = dir + L"\\" + std::wstring(120, L'd');  // each name within 255 characters
  // A folder left by an earlier run is accepted, so the test can be repeated.
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) << ::GetLastError();
  // Pads the name so that folder, separator and name make exactly 259 characters, the longest path
  // that fits in MAX_PATH with its terminating null.
  std::wstring longPath = folder + L"\\" + std::wstring(259 - folder.size() - 1, L'n');
  ASSERT_EQ(longPath.size(), 259u);
  std::wstring oldRuleName = longPath + L".bak";
  // This name has 263 characters, beyond MAX_PATH, so creating the file depends on long-path
  // support.
  HANDLE h = ::CreateFileW(oldRuleName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::CloseHandle(h);
  FileErrorInfo missing{FileErrorInfo::kFileNotFound, 2, longPath, L"not found"};
  {
    wintest::ModalResponder answer;
    // The appended name exists on disk, yet no dialog may appear: the rule allows no backup for
    // this path, whatever files are there.
    EXPECT_EQ(ShowFileOpError(missing, nullptr, true), kFileErrorIgnore);
    EXPECT_TRUE(answer.seen.empty()) << "no backup name, so a missing file is no error";
  }
  ::DeleteFileW(oldRuleName.c_str());
}

// A language library that lacks a text of the kit: that text comes from the
// program file, the others from the library.
TEST_F(FileErrors, TextsMissingInTheLanguageComeFromTheProgram) {
  // The empty wide literal joins with the macro's string and makes the whole path a wide string.
  HMODULE language = ::LoadLibraryW(L"" Z4_KIT_LANGUAGE_LIB);
  ASSERT_NE(language, nullptr);
  AfxSetResourceHandle(language);
  std::wstring data = Make(L"texts.dat");
  Make(L"texts.bak");
  FileErrorInfo e{FileErrorInfo::kFileNotFound, 2, data, L"The file was not found."};
  wintest::ModalResponder answer;
  answer.Queue(IDC_FILEOPDLG_CLOSE);
  answer.Queue(IDNO);
  answer.Queue(IDCANCEL);
  EXPECT_EQ(ShowFileOpError(e, nullptr, true), kFileErrorIgnore);
  // Reset before the library is freed and before the checks, because a failing ASSERT leaves the
  // test at once and the global handle would then point at an unloaded library.
  AfxSetResourceHandle(nullptr);
  ::FreeLibrary(language);
  ASSERT_EQ(answer.seen.size(), 3u);
  // One message mixes both sources: "laden" comes from the library and the English sentences from
  // the program, so the fallback works for each text and not for the dialog as a whole.
  EXPECT_NE(answer.seen[0].find(L"Z4Tool could not laden a file"), std::wstring::npos) << answer.seen[0];
  EXPECT_NE(answer.seen[0].find(L"A backup of the file was found"), std::wstring::npos);
  EXPECT_NE(answer.seen[0].find(L"How do you want to continue?"), std::wstring::npos);
  EXPECT_NE(answer.seen[1].find(L"No data will be saved!"), std::wstring::npos) << answer.seen[1];
}

// The bitmap writer's file errors come to the same dialog; Retry writes
// again, Ignore gives up.
TEST_F(FileErrors, BitmapSaveErrorsAskThroughTheDialog) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, 4, 4);
  ::ReleaseDC(nullptr, screen);
  // The folder does not exist, so every attempt to write fails and leads back to the dialog.
  std::wstring bad = dir + L"\\no such folder\\pic.bmp";
  wintest::ModalResponder answer;
  answer.Queue(IDOK);
  answer.Queue(IDCANCEL);
  EXPECT_FALSE(SaveBitmapAsBmp(bmp, bad.c_str()));
  // Retry brings a second failure and a second dialog; Ignore then ends the loop and the save
  // returns FALSE.
  ASSERT_EQ(answer.seen.size(), 2u);
  EXPECT_NE(answer.seen[0].find(L"could not save a file"), std::wstring::npos);
  EXPECT_NE(answer.seen[1].find(L"pic.bmp"), std::wstring::npos);
  EXPECT_EQ(answer.Pending(), 0u);
  ::DeleteObject(bmp);
}

// ---------------------------------------------------------------- placement

bool Same(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

TEST(Placement, SnapTables) {
  const RECT W{0, 0, 1000, 700};
  // The distance must be below the limit of 7: 5 pixels snap and exactly 7 do not. An edge also
  // attracts only a window moving toward it, so going from 1 to 3 on the left is left alone. In
  // the corner row both axes shift by 5, and the size stays 290 by 290.
  struct Move { RECT cur, prop, expect; } moves[] = {
      {{20, 100, 220, 300}, {5, 100, 205, 300}, {0, 100, 200, 300}},      // 5 px from the left edge: snaps
      {{20, 100, 220, 300}, {7, 100, 207, 300}, {7, 100, 207, 300}},      // 7 px: stays
      {{1, 100, 201, 300}, {3, 100, 203, 300}, {3, 100, 203, 300}},       // moving right near the left: no pull back
      {{700, 400, 990, 690}, {705, 405, 995, 695}, {710, 410, 1000, 700}},  // toward the bottom-right corner
      {{100, 3, 300, 203}, {95, 4, 295, 204}, {95, 4, 295, 204}},         // moving left, not toward the top
  };
  for (const Move& m : moves) {
    RECT n = m.prop;
    SnapMovingInArea(W, m.cur, &n, 7);
    EXPECT_TRUE(::EqualRect(&n, &m.expect)) << n.left << "," << n.top << " case " << (&m - moves);
  }
  RECT n{5, 5, 995, 696};
  // Sizing moves only the dragged edges: right goes from 995 to 1000 and bottom from 696 to 700,
  // while left and top stay at 5.
  SnapSizingInArea(W, WMSZ_BOTTOMRIGHT, &n, 7);
  EXPECT_TRUE((Same(n, RECT{5, 5, 1000, 700})));
  n = RECT{5, 5, 990, 696};
  // The right edge is 10 away and stays; the bottom edge is 4 away and snaps.
  SnapSizingInArea(W, WMSZ_BOTTOMRIGHT, &n, 7);
  EXPECT_TRUE((Same(n, RECT{5, 5, 990, 700}))) << "each edge on its own";
  n = RECT{5, 5, 995, 696};
  // A limit of 0 turns snapping off, even for the edge being dragged.
  SnapSizingInArea(W, WMSZ_LEFT, &n, 0);
  EXPECT_EQ(n.left, 5);
  RECT r{-500, 100, -300, 200};
  // The rectangle is shifted, not cut: it keeps its width of 200 and moves right until its left
  // edge is at 0.
  ClipOrCenterRectToArea(&r, W, false);
  EXPECT_TRUE((Same(r, RECT{0, 100, 200, 200})));
  ClipOrCenterRectToArea(&r, W, true);
  // Centred from the free space: (1000 - 200) / 2 = 400 and (700 - 100) / 2 = 300.
  EXPECT_TRUE((Same(r, RECT{400, 300, 600, 400})));
}

// Two monitors side by side, the second one gone: a table of work areas.
bool OneMonitor(const RECT&, bool, RECT* out) {
  *out = RECT{0, 0, 800, 560};
  return true;
}

// Saves and restores window positions through an ini file. A table with one work area of 800 by
// 560 stands in for the real monitors, so the clamping results do not depend on the machine.
TEST(Placement, StoredAndRestoredThroughTheProfile) {
  std::string ini = z4test::ScratchDir() + "\\profile.ini";
  std::wstring wini(ini.begin(), ini.end());
  CIniPlacementProfile profile(wini.c_str());
  SetPlacementProfile(&profile);
  SetMonitorAreaProvider(OneMonitor);

  CWnd sizable;
  ASSERT_TRUE(sizable.CreateEx(0, nullptr, L"s", WS_OVERLAPPEDWINDOW, 40, 50, 300, 200, nullptr, nullptr));
  // With nothing stored, restoring reports failure and leaves the window where it was created.
  EXPECT_FALSE(RestoreWindowPlacement(&sizable, L"Setup", L"MeasureWndPos"));
  RECT before;
  sizable.GetWindowRect(&before);
  EXPECT_EQ(before.left, 40);
  ASSERT_TRUE(SaveWindowPlacement(&sizable, L"Setup", L"MeasureWndPos"));
  // Moves the window away first, so that a restore which did nothing could not pass.
  sizable.MoveWindow(200, 220, 350, 250);
  EXPECT_TRUE(RestoreWindowPlacement(&sizable, L"Setup", L"MeasureWndPos"));
  RECT after;
  sizable.GetWindowRect(&after);
  EXPECT_TRUE(::EqualRect(&before, &after));

  // A fixed-size window keeps its size even when the stored one is larger.
  CWnd fixed;
  // Without a sizing frame, only the stored position applies: left becomes 40 from the other
  // window's entry, while the width stays 120 and not the stored 300.
  ASSERT_TRUE(fixed.CreateEx(0, nullptr, L"f", WS_POPUP | WS_CAPTION, 10, 10, 120, 80, nullptr, nullptr));
  EXPECT_TRUE(RestoreWindowPlacement(&fixed, L"Setup", L"MeasureWndPos"));
  fixed.GetWindowRect(&after);
  EXPECT_EQ(after.right - after.left, 120);
  EXPECT_EQ(after.left, 40);

  // Stored on a monitor that is gone: back fully on the work area.
  WINDOWPLACEMENT wp{sizeof(wp)};
  sizable.GetWindowPlacement(&wp);
  wp.rcNormalPosition = RECT{5000, 100, 5300, 300};
  profile.WriteProfileBinary(L"Setup", L"Z4ConnectDlgPos", reinterpret_cast<BYTE*>(&wp), sizeof(wp));
  EXPECT_TRUE(RestoreWindowPlacement(&sizable, L"Setup", L"Z4ConnectDlgPos"));
  sizable.GetWindowRect(&after);
  // Compared with the whole virtual desktop, so the check holds for whatever monitors are
  // attached.
  EXPECT_GE(after.left, ::GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_LE(after.right, ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
  // The clamp onto the nearest work area, against the table.
  sizable.MoveWindow(5000, 100, 300, 200);
  ClipOrCenterWindowToMonitor(sizable.m_hWnd, kMonitorWorkArea);
  sizable.GetWindowRect(&after);
  // The window is pushed back by its full width: the right edge meets 800, so left is 800 - 300 =
  // 500.
  EXPECT_EQ(after.right, 800);
  EXPECT_EQ(after.left, 500);
  ClipOrCenterWindowToMonitor(sizable.m_hWnd, kMonitorWorkArea | kMonitorCenter);
  sizable.GetWindowRect(&after);
  // Centred in 800 by 560 with a size of 300 by 200: (800 - 300) / 2 = 250 and (560 - 200) / 2 =
  // 180.
  EXPECT_EQ(after.left, 250);
  EXPECT_EQ(after.top, 180);
  // A value of another size counts as none.
  profile.WriteProfileBinary(L"Setup", L"Bad", reinterpret_cast<BYTE*>(&wp), 40);
  EXPECT_FALSE(RestoreWindowPlacement(&sizable, L"Setup", L"Bad"));

  SetMonitorAreaProvider(nullptr);
  // The setter was given a pointer to a local object, so it must be cleared before that object
  // goes out of scope.
  SetPlacementProfile(nullptr);
}

// ---------------------------------------------------------------- printing

struct Drawing {
  int passes = 0;
  // Factor applied to the drawing after each pass: 1.0 draws the same size each time, a larger
  // value gives a drawing whose size never settles.
  double growth = 1.0;
  int cx = 400, cy = 300;
};
// Returns the size drawn in this pass and only then scales it for the next, so the first pass
// reports 400 by 300 whatever the growth is.
SIZE DrawPage(HDC dc, void* ctx) {
  auto* d = static_cast<Drawing*>(ctx);
  ++d->passes;
  ::Rectangle(dc, 0, 0, d->cx, d->cy);
  SIZE s{d->cx, d->cy};
  d->cx = (int)(d->cx * d->growth);
  d->cy = (int)(d->cy * d->growth);
  return s;
}

TEST(Printing, FitPassesOnAMetafileContext) {
  // A metafile context can be drawn on without any printer.
  HDC emf = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Drawing steady;
  SIZE ext{};
  int passes = 0;
  EXPECT_TRUE(FitPrintExtent(emf, DrawPage, &steady, &ext, nullptr, &passes));
  EXPECT_EQ(passes, 2) << "the first pass gives the size, the second confirms it";
  EXPECT_EQ(ext.cx, 400);
  EXPECT_EQ(ext.cy, 300);

  Drawing growing;
  growing.growth = 1.1;
  EXPECT_TRUE(FitPrintExtent(emf, DrawPage, &growing, &ext, nullptr, &passes));
  // A drawing that keeps growing never confirms its size, so the loop stops after ten passes and
  // still reports success.
  EXPECT_EQ(passes, 10);
  int cx = 400;
  // The first pass reports 400 and each later one a tenth more, cut to whole units: 440, 484, 532
  // and so on. Eight steps lead to the ninth pass.
  for (int i = 1; i < 9; ++i) cx = (int)(cx * 1.1);
  EXPECT_EQ(ext.cx, cx) << "printed with the ninth extent";

  Drawing empty;
  empty.cx = empty.cy = 0;
  // A drawing without any extent cannot be fitted, and the call says so by failing.
  EXPECT_FALSE(FitPrintExtent(emf, DrawPage, &empty, &ext, nullptr, &passes));
  Drawing aborted;
  aborted.growth = 2;
  // The abort callback says yes at once, so the run fails after a single pass and does not look
  // for a matching size.
  EXPECT_FALSE(FitPrintExtent(emf, DrawPage, &aborted, &ext, [] { return true; }, &passes));
  EXPECT_EQ(passes, 1);
  ::DeleteEnhMetaFile(::CloseEnhMetaFile(emf));
}

TEST(Printing, PageMappingOnLetterAt600Dpi) {
  // The page is 5100 by 6600 dots at 600 dpi, or 8.5 by 11 inches. The expected origin equals 600
  // less the last two values: 600 - 75 = 525 and 600 - 60 = 540.
  PrintPageCaps letter{5100, 6600, 600, 600, 75, 60};
  PrintPageMapping m;
  ASSERT_TRUE(ComputePrintPageMapping(letter, 4200, 5400, &m));
  EXPECT_EQ(m.viewportCx, 4200);
  EXPECT_EQ(m.viewportCy, 5400);
  EXPECT_EQ(m.viewportX, 525);
  EXPECT_EQ(m.viewportY, 540);
  // The smaller of the two scales is used so that the drawing keeps its shape: 4200 / 1000 = 4.2
  // against 5400 / 1000 = 5.4, giving 4200 by 4200.
  ASSERT_TRUE(ComputePrintPageMapping(letter, 1000, 1000, &m));  // square: width limits
  EXPECT_EQ(m.viewportCx, 4200);
  EXPECT_EQ(m.viewportCy, 4200);
  // Here the height gives the smaller scale, 5400 / 2000 = 2.7, so the width becomes 1000 * 2.7 =
  // 2700.
  ASSERT_TRUE(ComputePrintPageMapping(letter, 1000, 2000, &m));  // tall: height limits
  EXPECT_EQ(m.viewportCx, 2700);
  EXPECT_EQ(m.viewportCy, 5400);
  // An empty drawing has no scale, so it is refused instead of dividing by zero.
  EXPECT_FALSE(ComputePrintPageMapping(letter, 0, 0, &m));
}

HDC g_memPrinter = nullptr;
HDC MemoryPrinter(CWnd*) { return g_memPrinter = ::CreateCompatibleDC(nullptr); }
// A null context is what the chooser returns when the user picks no printer.
HDC NoPrinter(CWnd*) { return nullptr; }

TEST(Printing, OnePageRunWithItsWaitDialog) {
  SetPrinterContextChooser(NoPrinter);
  Drawing none;
  PrintWithCallback(DrawPage, &none, nullptr);
  EXPECT_EQ(none.passes, 0) << "no printer chosen: nothing drawn";
  SetPrinterContextChooser(MemoryPrinter);
  Drawing page;
  PrintWithCallback(DrawPage, &page, nullptr);
  // A steady drawing needs one pass for its size and one to confirm it before the page itself is
  // drawn.
  EXPECT_EQ(page.passes, 3) << "two fit passes and the printed page";
  // Looks for the wait dialog by the standard dialog class and its title; it must be gone once
  // printing returns.
  EXPECT_EQ(wintest::FindOwnWindow(L"#32770", L"Please stand by...", false), nullptr);
  // The chooser is global, so the test's replacement is removed at the end.
  SetPrinterContextChooser(nullptr);
}

}  // namespace
