// The status bar in a test frame: flashing error texts read back as pixels,
// info texts and their expiry as pane texts of the control, the two pop-up
// histories, and texts still on their way when the bar goes.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "foundation/status/StatusTexts.h"
#include "foundation/statusbar/StatBar.h"
#include "foundation/ui/WaitDlg.h"
#include "resources/ids/lists.h"
#include "resources/ids/windowkit.h"
#include "tests/foundation/lists/ListTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using liststest::TestFrame;

std::wstring ControlText(HWND bar, int pane) {
  wchar_t buf[512] = {};
  const LRESULT r = ::SendMessageW(bar, SB_GETTEXTLENGTHW, pane, 0);
  if (LOWORD(r) >= 511) return L"(too long)";
  ::SendMessageW(bar, SB_GETTEXTW, pane, (LPARAM)buf);
  return buf;
}

struct BarFixture {
  TestFrame frame;
  CStatBar bar;
  DWORD now = 100000;
  BarFixture() {
    SetStatusTarget(nullptr);
    EXPECT_TRUE(frame.CreateFrame(640, 400));
    wndlib::SetMainWnd(&frame);
    bar.SetClock([this] { return now; });
    EXPECT_TRUE(bar.Create(&frame));
    const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR, ID_SEPARATOR};
    bar.SetIndicators(panes, 3);
    bar.SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, 220);
    bar.SetPaneInfo(2, ID_SEPARATOR, SBPS_NORMAL, 60);
    bar.SetPaneText(0, L"Ready");
    bar.SetPaneText(2, L"NUM");
    frame.bar = &bar;
    RECT r;
    ::GetClientRect(frame.m_hWnd, &r);
    ::SendMessageW(frame.m_hWnd, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    ::UpdateWindow(frame.m_hWnd);
    wintest::Pump(20);
  }
  ~BarFixture() {
    frame.bar = nullptr;
    bar.DestroyWindow();
    frame.DestroyWindow();
    wndlib::SetMainWnd(nullptr);
  }
  CRect Pane(int i) {
    CRect r;
    bar.GetItemRect(i, &r);
    return r;
  }
  // Pixels of the first pane, inside its border.
  bool PaneHas(int pane, COLORREF colour) {
    ::UpdateWindow(bar.m_hWnd);
    wintest::Pixels p = wintest::CaptureClient(bar.m_hWnd);
    CRect r = Pane(pane);
    for (int y = r.top + 3; y < r.bottom - 3; ++y)
      for (int x = r.left + 3; x < r.right - 3; ++x)
        if (p.At(x, y) == colour) return true;
    return false;
  }
  void Blink() { bar.SendMessage(WM_TIMER, CStatBar::kBlinkTimer, 0); }
};

TEST(StatusBar, BecomesTheTargetAndShowsInfoTextsThatExpire) {
  BarFixture f;
  EXPECT_EQ(GetStatusTarget(), f.bar.m_hWnd);
  // From another thread, as the port threads send them.
  std::thread sender([] {
    for (int i = 0; i < 10; ++i) SetStatusBarInfo(0, L"%s %d", L"Reading block", 12);
  });
  sender.join();
  wintest::Pump(30);
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"Reading block 12");
  EXPECT_EQ(PendingStatusTexts(), 0u);
  // A different text replaces it at once, within the repeat time.
  SetStatusBarInfo(0, L"%s", L"Writing block 3");
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"Writing block 3");
  // The expiry timer empties the pane; the info list keeps texts sent to it.
  f.bar.SendMessage(WM_TIMER, CStatBar::kInfoTimer, 0);
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"");
  SetStatusBarInfo(kStatusAlsoList, L"%s", L"Backup done");
  EXPECT_EQ(f.bar.InfoList().GetLineCount(), 1);
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"Backup done");
  ::SendNotifyMessageW(f.bar.m_hWnd, StatusInfoMessage(), 0, 0);
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"");
}

// A text longer than its pane widens the pane to the text's width in the
// bar's font, up to two thirds of the bar; the pane keeps that width for
// the shorter texts that follow.
TEST(StatusBar, APaneGrowsToTheTextItIsGiven) {
  BarFixture f;
  auto textWidth = [&](const std::wstring& text) {
    HDC dc = ::GetDC(f.bar.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, (HFONT)f.bar.SendMessage(WM_GETFONT));
    SIZE s{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
    ::SelectObject(dc, old);
    ::ReleaseDC(f.bar.m_hWnd, dc);
    return int(s.cx);
  };
  const std::wstring longer = L"COM5: Companion part on COM5 of the simulated cell";
  ASSERT_GT(textWidth(longer), f.Pane(1).Width());
  SetStatusBarInfo(0, L"%s", longer.c_str());
  wintest::Pump(30);
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), longer);
  EXPECT_GE(f.Pane(1).Width(), textWidth(longer));
  // The panes still follow one another, the stretching one first.
  EXPECT_LE(f.Pane(0).right, f.Pane(1).left);
  EXPECT_LE(f.Pane(1).right, f.Pane(2).left);
  EXPECT_GT(f.Pane(0).Width(), 0);
  const int grown = f.Pane(1).Width();
  SetStatusBarInfo(0, L"%s", L"COM5: Ready");
  wintest::Pump(30);
  EXPECT_EQ(f.Pane(1).Width(), grown);
  // No wider than two thirds of the bar, however long the text.
  const std::wstring longest(400, L'W');
  SetStatusBarInfo(0, L"%s", longest.c_str());
  wintest::Pump(30);
  CRect bar;
  f.bar.GetClientRect(&bar);
  EXPECT_LE(f.Pane(1).Width(), bar.Width() * 2 / 3);
  EXPECT_GT(f.Pane(0).Width(), 0);
}

TEST(StatusBar, ErrorTextFlashesBlinksAndEndsAfterTenSeconds) {
  BarFixture f;
  const COLORREF on = ::GetSysColor(COLOR_ACTIVECAPTION);
  ASSERT_FALSE(f.PaneHas(0, on));
  FlashStatusBarErrorStr(0, L"%s", L"COM3: the machine does not answer");
  ASSERT_TRUE(f.bar.Flashing());
  EXPECT_TRUE(f.bar.Highlight());
  EXPECT_TRUE(f.PaneHas(0, on));
  wintest::SavePng(wintest::CaptureWindow(f.frame.m_hWnd),
                   z4test::BinaryPath("test-results/status-bar-flash.png"));

  std::vector<bool> highlight;
  for (int step = 1; step <= 6; ++step) {
    f.now += 200;
    f.Blink();
    highlight.push_back(f.PaneHas(0, on));
  }
  EXPECT_EQ(highlight, (std::vector<bool>{false, true, false, true, true, true}));
  // Off is drawn in the button colours.
  f.bar.SendMessage(WM_TIMER, CStatBar::kBlinkTimer, 0);
  EXPECT_TRUE(f.bar.Flashing());
  f.now += 10000;
  f.Blink();
  EXPECT_FALSE(f.bar.Flashing());
  EXPECT_FALSE(f.PaneHas(0, on));
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 0), L"Ready");
}

TEST(StatusBar, ListedSteadyErrorAndThePopUpLists) {
  BarFixture f;
  // A view above the bar, as the workspace has one.
  liststest::CountingList view(40, L"Date\tTime\tUser\tType\tMessage");
  const wchar_t* messages[] = {L"0001 - Program started", L"0012 - Received machine 3 on COM3",
                               L"0014 - Sent part 12 to machine 3", L"0027 - Backup of machine 3 written"};
  for (int i = 0; i < 40; ++i)
    view.special.push_back(L"2026 Dec 15\t06:" + std::to_wstring(10 + i) + L":0" + std::to_wstring(i % 10) +
                           L"\tsetter\t[" + (i % 7 == 6 ? L"WRN" : L"MSG") + L"]\t" + messages[i % 4]);
  ASSERT_TRUE(view.CreateList(WS_VISIBLE, CRect(0, 0, 10, 10), &f.frame, 100));
  f.frame.child = &view;
  RECT client;
  ::GetClientRect(f.frame.m_hWnd, &client);
  ::SendMessageW(f.frame.m_hWnd, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
  // A click on the first pane while the error list is empty shows nothing.
  CPoint inFirst = f.Pane(0).CenterPoint();
  f.bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inFirst.x, inFirst.y));
  EXPECT_FALSE(f.bar.ErrorList().IsWindowVisible());

  FlashStatusBarErrorStr(kStatusAlsoList | kStatusSteady, L"%s", L"Port COM4 is in use");
  EXPECT_FALSE(f.bar.Flashing());
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 0), L"Port COM4 is in use");
  EXPECT_EQ(f.bar.ErrorList().GetLineCount(), 1);
  FlashStatusBarErrorStr(kStatusAlsoList, L"%s", L"Block 7: checksum error");
  SetStatusBarInfo(kStatusAlsoList, L"%s", L"Reading machine 3");
  SetStatusBarInfo(kStatusAlsoList, L"%s", L"Machine 3 read");
  wintest::Pump(20);

  f.bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inFirst.x, inFirst.y));
  CPoint inSecond = f.Pane(1).CenterPoint();
  f.bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inSecond.x, inSecond.y));
  wintest::Pump(600);  // the layout settles on its timer
  CZ4LogWnd& errors = f.bar.ErrorList();
  CZ4LogWnd& infos = f.bar.InfoList();
  ASSERT_TRUE(errors.IsWindowVisible());
  ASSERT_TRUE(infos.IsWindowVisible());
  CRect frameClient, barRect, e, i;
  ::GetClientRect(f.frame.m_hWnd, &frameClient);
  ::MapWindowPoints(f.frame.m_hWnd, nullptr, (LPPOINT)&frameClient, 2);
  f.bar.GetWindowRect(&barRect);
  errors.GetWindowRect(&e);
  infos.GetWindowRect(&i);
  EXPECT_EQ(e.left, frameClient.left);
  EXPECT_EQ(e.bottom, barRect.top);
  EXPECT_EQ(i.right, frameClient.right);
  EXPECT_EQ(i.bottom, barRect.top);
  EXPECT_GE(e.Width(), 100);
  EXPECT_GE(e.Height(), 50);
  // Both lines of the error list are there, stamped.
  EXPECT_EQ(errors.GetLineCount(), 2);
  CStringArray lines;
  errors.GetLines(1, 1, &lines);
  ASSERT_EQ(lines.GetSize(), 1);
  const std::wstring second(static_cast<LPCWSTR>(lines[0]));
  EXPECT_EQ(second.substr(12), L"\tBlock 7: checksum error");
  EXPECT_EQ(second[2], L':');
  FlashStatusBarErrorStr(0, L"%s", L"COM3: the machine does not answer");
  ASSERT_TRUE(f.bar.Highlight());
  ::UpdateWindow(f.frame.m_hWnd);
  ::UpdateWindow(view.m_hWnd);
  ::UpdateWindow(errors.m_hWnd);
  ::UpdateWindow(infos.m_hWnd);

  // The picture for the documentation: the bar flashing with both lists open
  // (the screen is read back once the display has caught up).
  ::KillTimer(f.bar.m_hWnd, CStatBar::kBlinkTimer);  // hold the highlight for the picture
  wintest::Pump(60);
  wintest::Pixels screen = wintest::CaptureWindow(::GetDesktopWindow());
  CRect all;
  f.frame.GetWindowRect(&all);
  wintest::Pixels shot;
  shot.width = all.Width();
  shot.height = all.Height();
  for (int y = all.top; y < all.bottom; ++y)
    for (int x = all.left; x < all.right; ++x)
      shot.bgra.push_back(x >= 0 && y >= 0 && x < screen.width && y < screen.height
                              ? screen.bgra[(size_t)y * screen.width + x]
                              : 0);
  wintest::SavePng(shot, z4test::BinaryPath("test-results/status-bar-lists.png"));

  // A second click hides a list.
  f.bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(inFirst.x, inFirst.y));
  EXPECT_FALSE(errors.IsWindowVisible());
  f.frame.child = nullptr;
  view.DestroyWindow();
}

TEST(StatusBar, GripFollowsTheFrameBorderThroughANewWindow) {
  BarFixture f;
  f.bar.SetPaneText(2, L"CAP");
  const HWND before = f.bar.m_hWnd;
  ASSERT_TRUE(f.bar.GetStyle() & SBARS_SIZEGRIP);
  // The frame loses its sizing border: the bar is made anew without a grip.
  ::SetWindowLongPtrW(f.frame.m_hWnd, GWL_STYLE, f.frame.GetStyle() & ~WS_THICKFRAME);
  ::SetWindowPos(f.frame.m_hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  f.bar.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  wintest::Pump(200);
  ASSERT_TRUE(::IsWindow(f.bar.m_hWnd));
  EXPECT_NE(f.bar.m_hWnd, before);
  EXPECT_FALSE(::IsWindow(before));
  EXPECT_FALSE(f.bar.GetStyle() & SBARS_SIZEGRIP);
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 2), L"CAP");
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 0), L"Ready");
  EXPECT_EQ(GetStatusTarget(), f.bar.m_hWnd);
  // Texts still reach the same object through the new window.
  SetStatusBarInfo(0, L"%s", L"after the new window");
  EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"after the new window");
}

TEST(StatusBar, TextsStillOnTheirWayWhenTheBarGoesAreFreed) {
  auto f = std::make_unique<BarFixture>();
  const HWND bar = f->bar.m_hWnd;
  // Sent from another thread and not yet delivered: this thread does not
  // pump until the bar is gone.
  std::thread sender([] {
    for (int i = 0; i < 5; ++i) {
      SetStatusBarInfo(kStatusAlsoList, L"%s %d", L"queued", i);
      FlashStatusBarErrorStr(0, L"%s %d", L"queued error", i);
    }
  });
  sender.join();
  EXPECT_EQ(PendingStatusTexts(), 10u);
  f->bar.DestroyWindow();
  EXPECT_EQ(PendingStatusTexts(), 0u);
  EXPECT_EQ(GetStatusTarget(), (HWND) nullptr);
  EXPECT_FALSE(::IsWindow(bar));
  wintest::Pump(20);  // the system drops the undelivered messages
  f.reset();
}

// Live blocks of the C runtime's heap that hold a text with the marker near
// their start: found by walking the heap itself, not through the status
// module's own record of texts in flight.
size_t LiveCopiesOf(const wchar_t* marker) {
  const size_t bytes = wcslen(marker) * sizeof(wchar_t);
  size_t count = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag != _USEDENTRY || entry._size < bytes) continue;
    const char* block = reinterpret_cast<const char*>(entry._pentry);
    const size_t last = std::min<size_t>(64, entry._size - bytes);
    for (size_t at = 0; at <= last; at += 2)
      if (std::memcmp(block + at, marker, bytes) == 0) {
        ++count;
        break;
      }
  }
  return count;
}

TEST(StatusBar, WaitDialogInFrontPassesEveryTextOnToTheBar) {
  const wchar_t* kMarker = L"Z4MARK-";
  {
    BarFixture f;
    // The counter sees a copy that nobody frees.
    wchar_t* stray = _wcsdup(L"Z4MARK- stray copy");
    ASSERT_EQ(LiveCopiesOf(kMarker), 1u);
    free(stray);
    ASSERT_EQ(LiveCopiesOf(kMarker), 0u);

    auto* wait = new CWaitDlg(&f.frame);
    ASSERT_TRUE(wait->Create(&f.frame));
    CRect frameRect;
    f.frame.GetWindowRect(&frameRect);
    wait->SetWindowPos(nullptr, frameRect.left + 20, frameRect.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    wait->ShowWindow(SW_SHOWNOACTIVATE);
    ASSERT_EQ(GetStatusTarget(), wait->m_hWnd);
    const HWND line = ::GetDlgItem(wait->m_hWnd, IDC_WAITDLG_STATUS);
    const COLORREF highlight = ::GetSysColor(COLOR_ACTIVECAPTION);

    // Mode 0 from another thread, as the port threads send: it flashes in
    // the bar behind the dialog and is not shown in the dialog.
    std::thread([] { FlashStatusBarErrorStr(0, L"%s", L"Z4MARK- COM3: no answer"); }).join();
    wintest::Pump(50);
    EXPECT_TRUE(f.bar.Flashing());
    EXPECT_EQ(f.bar.FlashText(), L"Z4MARK- COM3: no answer");
    EXPECT_TRUE(f.PaneHas(0, highlight));
    EXPECT_EQ(CWnd::WindowText(line), L"");
    // The list bit puts it into the bar's error history (and the dialog's line).
    std::thread([] { FlashStatusBarErrorStr(kStatusAlsoList, L"%s", L"Z4MARK- COM4: in use"); }).join();
    wintest::Pump(50);
    EXPECT_EQ(f.bar.FlashText(), L"Z4MARK- COM4: in use");
    EXPECT_EQ(f.bar.ErrorList().GetLineCount(), 1);
    EXPECT_EQ(CWnd::WindowText(line), L"Z4MARK- COM4: in use");
    // Stopping the flash goes through the dialog as well.
    ClearStatusBarError();
    wintest::Pump(20);
    EXPECT_FALSE(f.bar.Flashing());

    // Mode 2 stays in the first pane and stands in the dialog's line.
    std::thread([] { FlashStatusBarErrorStr(kStatusSteady, L"%s %d", L"Z4MARK- reading block", 7); }).join();
    wintest::Pump(50);
    EXPECT_FALSE(f.bar.Flashing());
    EXPECT_EQ(ControlText(f.bar.m_hWnd, 0), L"Z4MARK- reading block 7");
    EXPECT_EQ(CWnd::WindowText(line), L"Z4MARK- reading block 7");
    // Info texts reach the second pane and the info history.
    SetStatusBarInfo(kStatusAlsoList, L"%s", L"Z4MARK- machine 3 read");
    wintest::Pump(20);
    EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"Z4MARK- machine 3 read");
    EXPECT_EQ(f.bar.InfoList().GetLineCount(), 1);
    EXPECT_EQ(PendingStatusTexts(), 0u);

    delete wait;
    EXPECT_EQ(GetStatusTarget(), f.bar.m_hWnd);
    SetStatusBarInfo(0, L"%s", L"Z4MARK- after the dialog");
    EXPECT_EQ(ControlText(f.bar.m_hWnd, 1), L"Z4MARK- after the dialog");
  }
  // The bar, its histories and the dialog are gone: no copy of any text is
  // left on the heap.
  wintest::Pump(20);
  EXPECT_EQ(LiveCopiesOf(kMarker), 0u);
}

// The clipboard's text as another thread reads it at once, without waiting
// for a holder to let go.
std::wstring ClipboardTextNow() {
  std::wstring text;
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) text = p;
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  return text;
}

// A list copied on the command of another thread (a user's tool, a test)
// tells its progress to the status target of its own thread: the command
// returns once the copy is on the clipboard, with the bar alone and with a
// wait dialog in front of it.
TEST(StatusBar, ACopyCommandOfAnotherThreadReturnsWithTheListOnTheClipboard) {
  for (const bool waitDialog : {false, true}) {
    SCOPED_TRACE(waitDialog ? "wait dialog in front" : "bar alone");
    BarFixture f;
    std::unique_ptr<CWaitDlg> wait;
    if (waitDialog) {
      wait = std::make_unique<CWaitDlg>(&f.frame);
      ASSERT_TRUE(wait->Create(&f.frame));
      ASSERT_EQ(GetStatusTarget(), wait->m_hWnd);
    }
    for (int i = 0; i < 200; ++i)
      FlashStatusBarErrorStr(kStatusAlsoList | kStatusSteady, L"Block %d: checksum error", i);
    ASSERT_EQ(f.bar.ErrorList().GetLineCount(), 200);
    const HWND list = f.bar.ErrorList().m_hWnd;
    std::atomic<bool> done{false};
    std::wstring copied;
    std::thread user([&] {
      if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
      }
      ::SendMessageW(list, WM_COMMAND, ID_LIST_COPY, 0);
      copied = ClipboardTextNow();
      done = true;
    });
    EXPECT_TRUE(wintest::PumpUntil([&] { return done.load(); }, 20000));
    user.join();
    EXPECT_NE(copied.find(L"Block 0: checksum error"), std::wstring::npos);
    EXPECT_NE(copied.find(L"Block 199: checksum error"), std::wstring::npos);
    wait.reset();
    wintest::Pump(20);
  }
}

}  // namespace
