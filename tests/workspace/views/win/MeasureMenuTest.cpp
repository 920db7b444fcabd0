// The stand-alone measurement window's menu: its texts, the checks that
// follow the application's units setting, and what each command does; the
// embedded window leaves the stand-alone commands to the workspace.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/core/ClApp.h"
#include "foundation/lists/ListHost.h"
#include "foundation/ui/PrintPage.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/views/win/MeasureFixtures.h"
#include "workspace/views/win/MeasureWnd.h"

namespace {

// The application's side of the units commands, as the program's object has them.
class CUnitsApp : public CWinApp {
 public:
  // Starts as true, so the Metric item is the checked one when the menu first opens.
  bool metric = true;
  // Counts commands, not real switches: choosing the same unit twice adds two. Zero therefore
  // proves that no units command arrived.
  int changes = 0;
  void OnMetric() { metric = true, ++changes; }
  void OnEnglish() { metric = false, ++changes; }
  void OnUpdateMetric(CCmdUI* ui) { ui->SetCheck(metric); }
  void OnUpdateEnglish(CCmdUI* ui) { ui->SetCheck(!metric); }
  DECLARE_MESSAGE_MAP()
};
// Each id has a command entry and an update entry. The update entry supplies the check mark, so
// exactly one of the two items is checked for either value of metric.
BEGIN_MESSAGE_MAP(CUnitsApp, CWinApp)
ON_COMMAND(34054, OnMetric)
ON_UPDATE_COMMAND_UI(34054, OnUpdateMetric)
ON_COMMAND(34055, OnEnglish)
ON_UPDATE_COMMAND_UI(34055, OnUpdateEnglish)
END_MESSAGE_MAP()

std::vector<int> g_fontChanges;
// Like the list of font changes, this outlives a single test, so a test clears what it compares
// before sending commands.
std::vector<std::wstring> g_helpTopics;
void RecordFontChange(int delta) {
  g_fontChanges.push_back(delta);
}
void RecordHelp(LPCWSTR topic) {
  g_helpTopics.push_back(topic);
}

// Reads by position because separators and submenus have no command id to look up. A separator
// yields an empty string.
std::wstring ItemText(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
  return text;
}
std::vector<std::wstring> Texts(HMENU menu) {
  std::vector<std::wstring> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) out.push_back(ItemText(menu, i));
  return out;
}
// A lookup by command also searches the submenus, so callers can pass the menu bar itself.
bool Checked(HMENU menu, UINT id) {
  return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}
// GetMenuState returns all bits set for an id the menu lacks, so a missing item counts as not
// enabled.
bool Enabled(HMENU menu, UINT id) {
  return !(GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
}

// A printer that is a white bitmap: what a page drew stays readable after
// the print run deleted its context.
constexpr int kPageWidth = 2400, kPageHeight = 3200;
HBITMAP g_page = nullptr;
uint32_t* g_pixels = nullptr;
// The caller owns g_page and deletes it once the print run has deleted the context, since a bitmap
// cannot be deleted while it is selected into one. g_pixels points into that bitmap and is valid
// only as long as it is.
HDC BitmapPrinter(CWnd*) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = kPageWidth;
  bi.bmiHeader.biHeight = -kPageHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  g_page = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  g_pixels = static_cast<uint32_t*>(bits);
  // A new DIB section is all zeros, which is black; without this fill the whole page would count
  // as inked.
  for (int i = 0; i < kPageWidth * kPageHeight; ++i) g_pixels[i] = 0xFFFFFF;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, g_page);
  return dc;
}
// The printed page's coloured pixels (the diagram's curves; the sheet is
// black on white) and its pixels that are not white.
struct Inks {
  size_t coloured = 0, inked = 0;
};
Inks PageInks() {
  Inks out;
  // The mask drops the unused high byte, which GDI may change without changing the colour.
  for (int i = 0; i < kPageWidth * kPageHeight; ++i) {
    uint32_t p = g_pixels[i] & 0xFFFFFF;
    int r = p >> 16, g = (p >> 8) & 255, b = p & 255;
    out.inked += p != 0xFFFFFF;
    // The spread between the largest and smallest component tells colour from grey: (128, 128,
    // 128) gives 0, while (64, 164, 255) gives 191 and counts. The limit of 60 ignores faint
    // tints.
    out.coloured += std::max({r, g, b}) - std::min({r, g, b}) > 60;
  }
  return out;
}

}  // namespace

// Prints the same one-seam list three times onto a fresh bitmap page and tells the outputs apart
// by their ink counts alone, so the test doesn't depend on the exact page layout.
TEST(MeasureMenu, ThePrintCommandsPrintThePartTheValuesOrBoth) {
  GdiPlusSession gdiplus;
  SetPrinterContextChooser(BitmapPrinter);
  auto list = MeasureListOf({SeamRecord(1, 0, 12)});
  // Allocated with new and not deleted here, because the stand-alone window deletes itself when it
  // is destroyed.
  auto* wnd = new CMeasureWnd();
  ASSERT_TRUE(wnd->CreateStandAlone(L"Seam"));
  ASSERT_TRUE(wnd->SetData(list.data(), list.size()));
  Inks inks[3];
  const UINT ids[3] = {34032, 34033, 34004};  // Part, Values, Both
  for (int i = 0; i < 3; ++i) {
    SendMessageW(wnd->m_hWnd, WM_COMMAND, ids[i], 0);
    ASSERT_NE(g_page, nullptr);
    inks[i] = PageInks();
    // Deleted only after counting, as the pixels go with the bitmap. The null that follows makes
    // the next pass prove that its own command asked for a printer.
    DeleteObject(g_page);
    g_page = nullptr;
  }
  // The chooser is shared state; resetting it keeps later tests from printing into this bitmap.
  SetPrinterContextChooser(nullptr);
  EXPECT_GT(inks[0].inked, 1000u) << "the sheet is printed";
  EXPECT_LT(inks[0].coloured, 10u) << "the part alone has no curves";
  EXPECT_GT(inks[1].coloured, 500u) << "the values are the diagram's curves";
  EXPECT_GT(inks[2].coloured, 500u) << "both: the curves";
  EXPECT_GT(inks[2].inked, inks[1].inked) << "both: and the sheet";
  EXPECT_TRUE(IsWindowEnabled(wnd->m_hWnd));
  wnd->DestroyWindow();
}

TEST(MeasureMenu, StandAloneMenuTextsChecksAndCommands) {
  CUnitsApp app;
  lists::Host host;
  host.changeFontSize = RecordFontChange;
  host.openHelpTopic = RecordHelp;
  lists::SetHost(host);
  g_fontChanges.clear();
  g_helpTopics.clear();
  auto list = MeasureListOf({SeamRecord(1, 0, 12)});
  auto* wnd = new CMeasureWnd();
  ASSERT_TRUE(wnd->CreateStandAlone(L"Seam"));
  ASSERT_TRUE(wnd->SetData(list.data(), list.size()));
  HWND h = wnd->m_hWnd;
  HMENU menu = GetMenu(h);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Texts(menu), (std::vector<std::wstring>{L"&File", L"&Configuration", L"&View", L"&Help"}));
  HMENU file = GetSubMenu(menu, 0), print = GetSubMenu(file, 1);
  EXPECT_EQ(Texts(file), (std::vector<std::wstring>{L"&Export...\tCtrl+E", L"&Print", L"", L"&Close\tESC"}));
  EXPECT_EQ(Texts(print), (std::vector<std::wstring>{L"P&art", L"&Values", L"&Both"}));
  HMENU measures = GetSubMenu(GetSubMenu(menu, 1), 0);
  EXPECT_EQ(ItemText(GetSubMenu(menu, 1), 0), L"Measures");
  EXPECT_EQ(Texts(measures), (std::vector<std::wstring>{L"Metric", L"English"}));
  HMENU view = GetSubMenu(menu, 2);
  EXPECT_EQ(Texts(view), (std::vector<std::wstring>{L"Font size&+\tCtrl++", L"Font size&-\tCtrl+-"}));

  // Opening a menu sets its items from the window's commands.
  SendMessageW(h, WM_INITMENUPOPUP, WPARAM(file), MAKELPARAM(0, FALSE));
  // The low word is the popup's index in its parent: Print is item 1 of File.
  SendMessageW(h, WM_INITMENUPOPUP, WPARAM(print), MAKELPARAM(1, FALSE));
  for (UINT id : {34074u, 34032u, 34033u, 34004u, 57665u}) EXPECT_TRUE(Enabled(menu, id)) << id;
  SendMessageW(h, WM_INITMENUPOPUP, WPARAM(measures), MAKELPARAM(0, FALSE));
  EXPECT_TRUE(Checked(menu, 34054));
  EXPECT_FALSE(Checked(menu, 34055));
  // "English" goes to the application, and the checks follow its setting.
  SendMessageW(h, WM_COMMAND, 34055, 0);
  EXPECT_FALSE(app.metric);
  // Sent again because the check marks are refreshed when the popup opens, not when the command
  // runs.
  SendMessageW(h, WM_INITMENUPOPUP, WPARAM(measures), MAKELPARAM(0, FALSE));
  EXPECT_FALSE(Checked(menu, 34054));
  EXPECT_TRUE(Checked(menu, 34055));
  SendMessageW(h, WM_COMMAND, 34054, 0);
  EXPECT_TRUE(app.metric);
  EXPECT_EQ(app.changes, 2);

  SendMessageW(h, WM_COMMAND, 34020, 0);
  SendMessageW(h, WM_COMMAND, 34021, 0);
  EXPECT_EQ(g_fontChanges, (std::vector<int>{10, -10}));
  SendMessageW(h, WM_COMMAND, 57670, 0);
  EXPECT_EQ(g_helpTopics, (std::vector<std::wstring>{L"3.9"}));
  // Ctrl and the numeric pad's plus and minus change the size too.
  BYTE keys[256] = {};
  // SendMessage leaves the thread's key table alone, so Ctrl is set there by hand; 0x80 is the bit
  // for a key held down.
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(h, WM_KEYDOWN, VK_ADD, 0);
  SendMessageW(h, WM_KEYDOWN, VK_SUBTRACT, 0);
  // Ctrl is released again, or later key messages on this thread would still see it held.
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(g_fontChanges, (std::vector<int>{10, -10, 10, -10}));

  // Close ends the window, which deletes itself.
  SendMessageW(h, WM_COMMAND, 57665, 0);
  wintest::Pump(100);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
  // Puts back a default host, so the recording callbacks don't stay installed for the next test.
  lists::SetHost(lists::Host{});
}

TEST(MeasureMenu, TheEmbeddedWindowLeavesTheStandAloneCommandsToTheWorkspace) {
  CUnitsApp app;
  lists::Host host;
  host.changeFontSize = RecordFontChange;
  lists::SetHost(host);
  g_fontChanges.clear();
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 7));
  // A false result means the window did not handle the id, which lets the command routing go on to
  // another target. Both the update and the command itself are tried.
  for (UINT id : {34074u, 34032u, 34033u, 34004u, 57665u, 34054u, 34055u}) {
    CTestCmdUI state;
    state.m_nID = id;
    EXPECT_FALSE(wnd.OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &state, nullptr)) << id;
    EXPECT_FALSE(wnd.OnCmdMsg(id, (int)CN_COMMAND, nullptr, nullptr)) << id;
  }
  // The units ids are in this application's map, so zero shows that the embedded window did not
  // pass them on to it either.
  EXPECT_EQ(app.changes, 0);
  // Font size is the contrast: the embedded window handles that command itself.
  EXPECT_TRUE(wnd.OnCmdMsg(34020, (int)CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(g_fontChanges, (std::vector<int>{10}));
  wnd.DestroyWindow();
  lists::SetHost(lists::Host{});
}
