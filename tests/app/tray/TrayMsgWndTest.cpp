// Server notices on the screen: their places, titles and texts as the
// windows report them, stacking, sliding into a gap, ageing, the cap on
// open notices and blocks that are dropped.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tray/TrayMsgWnd.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

std::vector<uint8_t> Block(const std::wstring& caption, const std::wstring& text) {
  std::vector<uint8_t> out;
  for (const std::wstring* s : {&caption, &text}) {
    for (wchar_t c : *s) {
      out.push_back(uint8_t(c & 0xFF));
      out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

void Show(const std::wstring& caption, const std::wstring& text) {
  std::vector<uint8_t> b = Block(caption, text);
  z4::ShowTrayMessage(b.data(), b.size());
}

std::vector<HWND> Open() {
  HWND windows[32];
  size_t n = z4::OpenTrayMessages(windows, 32);
  return std::vector<HWND>(windows, windows + n);
}

// Waits (the notices live on threads of their own) until `done` holds.
template <class F>
bool WaitFor(F done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

RECT Rect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

std::wstring Text(HWND w) {
  wchar_t t[512] = {};
  GetWindowTextW(w, t, 512);
  return t;
}

RECT WorkArea() {
  MONITORINFO info{sizeof(info)};
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

class TrayMessages : public testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"Z4TOOL_NOTICE_AGE_MS", nullptr); }
  void TearDown() override {
    z4::CloseAllTrayMessages();
    // The windows are gone once no top-level window of that title is left.
    WaitFor([] { return !wintest::FindOwnWindow(nullptr, L"Z4Tool Server", false) && Open().empty(); });
    SetEnvironmentVariableW(L"Z4TOOL_NOTICE_AGE_MS", nullptr);
  }
};

TEST_F(TrayMessages, NoticesStackFromTheCornerAndSlideIntoAGap) {
  Show(L"", L"First notice");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 1; }));
  Show(L"COM3", L"Second notice");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 2; }));
  Show(L"", L"Third notice");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 3; }));
  std::vector<HWND> w = Open();
  const RECT work = WorkArea();
  RECT r[3] = {Rect(w[0]), Rect(w[1]), Rect(w[2])};
  EXPECT_EQ(r[0].right, work.right);
  EXPECT_EQ(r[0].bottom, work.bottom);
  EXPECT_EQ(r[1].bottom, r[0].top);
  EXPECT_EQ(r[2].bottom, r[1].top);
  EXPECT_EQ(r[1].right, work.right);
  EXPECT_EQ(Text(w[0]), L"Z4Tool Server");
  EXPECT_EQ(Text(w[1]), L"COM3 - Z4Tool Server");
  EXPECT_EQ(Text(GetDlgItem(w[1], 0xFFFF)), L"Second notice");
  EXPECT_TRUE(GetWindowLongW(w[0], GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongW(w[0], GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  Sleep(300);
  wintest::SavePng(wintest::CaptureWindow(w[1]), z4test::BinaryPath("test-results/tray-notice.png"));
  // A click on the lowest: the two above slide down by its height.
  const int height = r[0].bottom - r[0].top;
  PostMessageW(w[0], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  ASSERT_TRUE(WaitFor([&] { return Open().size() == 2 && Rect(w[1]).bottom == work.bottom; }));
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(w[0]); }));
  EXPECT_EQ(Rect(w[1]).top, r[1].top + height);
  EXPECT_EQ(Rect(w[2]).top, r[2].top + height);
  EXPECT_EQ(Rect(w[2]).bottom, Rect(w[1]).top);
}

// The notice's class cursor is the program's own hand: black at the tip
// of the finger (its hotspot), clear in the corners.
TEST_F(TrayMessages, NoticesShowTheProgramsHandCursor) {
  Show(L"", L"Pointed at");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 1; }));
  HCURSOR own = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1311));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(Open()[0], GCLP_HCURSOR)), own);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(own, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 0u);
  // A two-colour cursor keeps both masks in one bitmap: AND above XOR.
  BITMAP bm{};
  GetObjectW(info.hbmMask, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 64);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  auto andBit = [&](int x, int y) { return GetPixel(dc, x, y) != RGB(0, 0, 0); };
  auto xorBit = [&](int x, int y) { return GetPixel(dc, x, 32 + y) != RGB(0, 0, 0); };
  EXPECT_FALSE(andBit(5, 0));   // the tip: drawn ...
  EXPECT_FALSE(xorBit(5, 0));   // ... black
  EXPECT_FALSE(andBit(6, 3));   // the finger: drawn ...
  EXPECT_TRUE(xorBit(6, 3));    // ... white
  EXPECT_TRUE(andBit(0, 0));    // the corners: clear
  EXPECT_TRUE(andBit(31, 31));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
}

TEST_F(TrayMessages, ALongTextMakesTheNoticeTallerNotWider) {
  Show(L"", L"Short");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 1; }));
  std::wstring longText;
  for (int i = 0; i < 30; ++i) longText += L"A notice of many words ";
  Show(L"", longText);
  ASSERT_TRUE(WaitFor([] { return Open().size() == 2; }));
  std::vector<HWND> w = Open();
  RECT a = Rect(w[0]), b = Rect(w[1]);
  EXPECT_EQ(a.right - a.left, b.right - b.left);
  EXPECT_GT(b.bottom - b.top, 2 * (a.bottom - a.top));
}

TEST_F(TrayMessages, OlderNoticesAgeOutAndTheNewestStays) {
  SetEnvironmentVariableW(L"Z4TOOL_NOTICE_AGE_MS", L"700");
  Show(L"", L"One");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 1; }));
  Sleep(1500);  // alone, the first outlives its age
  ASSERT_EQ(Open().size(), 1u);
  HWND first = Open()[0];
  Show(L"", L"Two");
  // Each notice has its own thread: Three is shown once Two stands, so that
  // Three is surely the newest.
  ASSERT_TRUE(WaitFor([] {
    std::vector<HWND> w = Open();
    return !w.empty() && Text(GetDlgItem(w.back(), 0xFFFF)) == L"Two";
  }));
  Show(L"", L"Three");
  ASSERT_TRUE(WaitFor([] { return Open().size() == 1 && Text(GetDlgItem(Open()[0], 0xFFFF)) == L"Three"; }));
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(first); }));
}

TEST_F(TrayMessages, BrokenBlocksAreDroppedAndOpenNoticesAreCapped) {
  std::vector<uint8_t> b = Block(L"Caption", L"Text");
  z4::ShowTrayMessage(b.data(), b.size() - 2);  // the text's terminator cut off
  z4::ShowTrayMessage(b.data(), 8);
  z4::ShowTrayMessage(nullptr, 0);
  Sleep(500);
  EXPECT_TRUE(Open().empty());
  // One after the other: the oldest make room for the newest.
  for (int i = 0; i < 12; ++i) {
    Show(L"", L"Notice " + std::to_wstring(i));
    ASSERT_TRUE(WaitFor([i] {
      std::vector<HWND> w = Open();
      return !w.empty() && Text(GetDlgItem(w.back(), 0xFFFF)) == L"Notice " + std::to_wstring(i);
    }));
  }
  EXPECT_EQ(Open().size(), z4::CTrayMsgWnd::kMaxOpen);
  EXPECT_EQ(Text(GetDlgItem(Open()[0], 0xFFFF)), L"Notice 2");
  // A flood at once: never more than the cap open.
  for (int i = 0; i < 40; ++i) Show(L"", L"Flood " + std::to_wstring(i));
  size_t most = 0;
  for (int i = 0; i < 100; ++i, Sleep(20)) most = std::max(most, Open().size());
  EXPECT_EQ(most, z4::CTrayMsgWnd::kMaxOpen);
  z4::CloseAllTrayMessages();
  EXPECT_TRUE(Open().empty());
  EXPECT_TRUE(WaitFor([] { return !wintest::FindOwnWindow(nullptr, L"Z4Tool Server", false); }));
}

}  // namespace
