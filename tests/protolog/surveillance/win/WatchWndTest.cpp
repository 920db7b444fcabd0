// The surveillance log window under Wine and Xvfb: its lines with and
// without groups, their colours on the screen, a click that opens the values
// (also after the index was deleted), clearing, Cut, and the exports left
// for the Python readers (check_watchexports.py).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "foundation/profile/DataPaths.h"
#include "protolog/surveillance/win/WatchFiles.h"
#include "protolog/surveillance/win/WatchWnd.h"
#include "tests/protolog/surveillance/WatchRecs.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "workspace/views/win/MeasureWnd.h"

using namespace watchrec;

namespace {

// 2024/03/05 06:07:08 UTC.
constexpr uint64_t kTime = 133540924280000000ull;

// Gives all records the same fixed time, so the title of the values window can be worked out from
// kTime.
WATCHREC Rec(const char* name, uint8_t flags, uint32_t message, uint8_t group, uint8_t part, uint16_t code) {
  return watchtest::Rec(name, flags, message, group, part, code, kTime);
}

// Line 0 an event without marker, 1 an alarm (red), 2 values (blue, with
// details), 3 surveillance started (blue).
void AppendLines() {
  // The part name lies at offset 176, 20 characters padded with blanks. The window title shows it
  // without the padding.
  uint8_t part[256] = {};
  std::memcpy(part + 176, "Fillet seam 4       ", 20);
  uint8_t samples[5 * 8];
  // The bytes run from 1 to 40, so none of the five samples is zero and none is dropped from the
  // end.
  for (size_t i = 0; i < sizeof samples; ++i) samples[i] = uint8_t(i + 1);
  ASSERT_TRUE(AppendWatchRecord(Rec("Cell \"A\" <1>", kEvent, 61605, 1, 3, 0), nullptr, 0, nullptr));
  ASSERT_TRUE(
      AppendWatchRecord(Rec("Cell \"A\" <1>", kAlarmCertain, 61508, 2, 5, 0x0002), nullptr, 0, nullptr));
  ASSERT_TRUE(AppendWatchRecord(Rec("Cell \"A\" <1>", kText | kHasData, 64111, 3, 2, 0), part, 5, samples));
  ASSERT_TRUE(AppendWatchRecord(Rec("Robot 9", kText, 64106, 21, 1, 0), nullptr, 0, nullptr));
}

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// A plain top-level window as the parent of the list, created through the Windows API and wrapped
// in a CWnd because CreateList takes one.
struct Frame {
  HWND hwnd = nullptr;
  CWnd wrapper;
  Frame() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"WatchWndFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    // Each test builds a Frame. In one process the later registrations fail because the class
    // exists already, and the window is then created from that class.
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"Surveillance log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           1100, 260, nullptr, nullptr, wc.hInstance, nullptr);
    wrapper.Attach(hwnd);
  }
  ~Frame() {
    // Detach comes first so that the wrapper no longer holds the handle when the window is
    // destroyed.
    wrapper.Detach();
    DestroyWindow(hwnd);
  }
};

class WatchWnd : public testing::Test {
 protected:
  void SetUp() override {
    const std::string dir =
        z4test::ScratchDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(dir.c_str(), nullptr);
    z4::SetProgramFolderOverride(Wide(dir));
  }
  void TearDown() override {
    // The window is destroyed before its object is freed. The folder override goes last, when no
    // window of the test is left that could still read the log.
    if (m_wnd) m_wnd->DestroyWindow();
    m_wnd.reset();
    CMeasureWnd::DestroyAll();
    z4::SetProgramFolderOverride(L"");
  }
  void Show(bool groups) {
    // The pointer away from the window: a line under it is drawn as the hot line.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    // Show may be called again within a test: the old list window goes before one with the other
    // grouping takes its place.
    if (m_wnd) m_wnd->DestroyWindow();
    m_wnd = std::make_unique<CWatchWnd>(groups);
    RECT rc;
    GetClientRect(m_frame.hwnd, &rc);
    ASSERT_TRUE(m_wnd->CreateList(WS_CHILD | WS_VISIBLE, rc, &m_frame.wrapper, 100));
    wintest::Pump(200);
  }
  // The colours met in line i's band of the window.
  bool LineHas(int line, COLORREF colour) {
    // Drawn now: on a busy display the first paint may still be queued.
    RedrawWindow(m_wnd->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    wintest::Pixels p = wintest::CaptureClient(m_wnd->m_hWnd);
    // The band is counted from the first line below the header, so it fits line i only while the
    // list is not scrolled. The colour has to match exactly; blended pixels at the edges of
    // letters do not count.
    const int top = m_wnd->HeaderHeight() + line * m_wnd->LineHeight();
    for (int y = top; y < top + m_wnd->LineHeight() && y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.At(x, y) == colour) return true;
    return false;
  }
  std::wstring Line(int i) {
    // A line past the end gives an empty string.
    CStringArray lines;
    m_wnd->GetLines(i, 1, &lines);
    return lines.GetSize() ? std::wstring((LPCWSTR)lines[0]) : std::wstring();
  }
  // Declared before m_wnd, so the frame exists before the list window and is destroyed after it.
  Frame m_frame;
  std::unique_ptr<CWatchWnd> m_wnd;
};

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 192);

}  // namespace

TEST_F(WatchWnd, LinesWithAndWithoutGroupsInTheirColours) {
  AppendLines();
  // With groups, group 2 and part 5 have a column each. Without them they become one seam number,
  // 2 * 31 + 5 = 67, which is why there is one column less.
  struct Case {
    bool groups;
    int columns;
    std::wstring alarmCells;
  } cases[] = {{true, 7, L"\t2\t5\t \t10 = OUT OF GAS"}, {false, 6, L"\t67\t \t10 = OUT OF GAS"}};
  const std::string peer = z4test::BinaryPath("test-results/peer/protolog_watchwnd");
  CreateDirectoryA(z4test::BinaryPath("test-results/peer").c_str(), nullptr);
  CreateDirectoryA(peer.c_str(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups ? "groups" : "seams");
    Show(c.groups);
    EXPECT_EQ(m_wnd->GetLineCount(), 4);
    CStringArray header;
    EXPECT_EQ(m_wnd->GetHeaderColumns(header), c.columns);
    const std::wstring alarm = Line(1);
    EXPECT_NE(alarm.find(L"\tCell \"A\" <1>\tAlarm condition occured" + c.alarmCells + L"\n"),
              std::wstring::npos)
        << std::string(alarm.begin(), alarm.end());
    // After the line break the text ends with one more character that carries the line's look.
    EXPECT_EQ(Line(2).back(), wchar_t(7));  // blue, bold, with details
    // The event line has to be free of both colours; otherwise finding them in the other bands
    // would prove little.
    EXPECT_FALSE(LineHas(0, kRed) || LineHas(0, kBlue));
    EXPECT_TRUE(LineHas(1, kRed));
    EXPECT_FALSE(LineHas(1, kBlue));
    EXPECT_TRUE(LineHas(2, kBlue));
    EXPECT_TRUE(LineHas(3, kBlue));
    const std::string tag = c.groups ? "groups" : "seams";
    EXPECT_TRUE(m_wnd->ExportToFile(Wide(peer + "/" + tag + ".csv").c_str(), CListWnd::ExportKind::Csv, L""));
    EXPECT_TRUE(
        m_wnd->ExportToFile(Wide(peer + "/" + tag + ".html").c_str(), CListWnd::ExportKind::Html, L""));
    if (c.groups) {
      wintest::Pixels shot = wintest::CaptureWindow(m_frame.hwnd);
      EXPECT_TRUE(wintest::SavePng(shot, peer + "/surveillance-log.png"));
    }
  }
}

TEST_F(WatchWnd, AClickOnValuesOpensThemAlsoWithoutTheIndex) {
  AppendLines();
  Show(true);
  // The second round deletes the index while the window is open, so the click has to find the
  // values through a rebuilt one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "index deleted" : "index as written");
    if (round) {
      ASSERT_TRUE(DeleteFileW(watchfiles::IndexPath().c_str()));
    }
    const int y = m_wnd->HeaderHeight() + 2 * m_wnd->LineHeight() + m_wnd->LineHeight() / 2;
    SendMessageW(m_wnd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, y));
    SendMessageW(m_wnd->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, y));
    // Pumps in short turns until the window is there, 200 at most, so a slow display costs time
    // and a missing window still ends the test.
    for (int i = 0; i < 200 && CMeasureWnd::OpenWindows() == 0; ++i) wintest::Pump(50);
    ASSERT_EQ(CMeasureWnd::OpenWindows(), 1u);
    wchar_t title[256] = {};
    // The stand-alone window's title: part name, local time, group and part.
    FILETIME utc{DWORD(kTime), DWORD(kTime >> 32)}, local;
    SYSTEMTIME st;
    // The title shows local time, so the expected text is worked out in the machine's own time
    // zone and the test does not depend on it.
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &st);
    wchar_t expected[128];
    swprintf(expected, 128, L"Fillet seam 4 - %04d/%02d/%02d %02d:%02d:%02d - G3P02", st.wYear, st.wMonth,
             st.wDay, st.wHour, st.wMinute, st.wSecond);
    HWND values = FindWindowW(nullptr, expected);
    ASSERT_NE(values, nullptr) << "no window titled as expected";
    GetWindowTextW(values, title, 256);
    EXPECT_STREQ(title, expected);
    // The count has to be back at zero, or the next round would take this window for its own.
    CMeasureWnd::DestroyAll();
    wintest::Pump(50);
  }
  // A line without values opens nothing.
  const int y = m_wnd->HeaderHeight() + 1 * m_wnd->LineHeight() + m_wnd->LineHeight() / 2;
  SendMessageW(m_wnd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, y));
  SendMessageW(m_wnd->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, y));
  // There is no event to wait for when nothing should open, so the test allows a fixed time before
  // it counts.
  wintest::Pump(300);
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
}

TEST_F(WatchWnd, ResetLeavesOneRedLineAndCutOnlyCopies) {
  AppendLines();
  Show(true);
  // Emptied first, so that any text found later comes from this Cut.
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  ::SendMessageW(m_wnd->m_hWnd, WM_COMMAND, 57635, 0);  // Cut
  wintest::Pump(100);
  std::wstring copied;
  if (OpenClipboard(nullptr)) {
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      // The clipboard keeps ownership of the memory, so the text is copied before the unlock and
      // the handle is not freed.
      copied = static_cast<const wchar_t*>(GlobalLock(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
  }
  EXPECT_NE(copied.find(L"Alarm condition occured"), std::wstring::npos);
  // Refresh makes the window read the log again: four lines show that Cut took nothing out of the
  // file.
  m_wnd->Refresh();
  EXPECT_EQ(m_wnd->GetLineCount(), 4);
  ASSERT_TRUE(m_wnd->Reset());
  wintest::Pump(100);
  EXPECT_EQ(m_wnd->GetLineCount(), 1);
  const std::wstring line = Line(0);
  EXPECT_NE(line.find(L"deleted Surveillance LOG"), std::wstring::npos);
  // 10 is the ending of a red line, as 7 is that of the blue line with details; the next check
  // looks for the red on the screen.
  EXPECT_EQ(line.back(), wchar_t(10));
  EXPECT_TRUE(LineHas(0, kRed));
  // Resetting the one line again clears again (the log is not empty).
  std::vector<WATCHREC> r;
  // The record is read from disk to show that the log itself was cleared, not just the window.
  ASSERT_TRUE(ReadWatchRecords(0, 1, r));
  EXPECT_EQ(r[0].message, kMsgLogCleared);
}
