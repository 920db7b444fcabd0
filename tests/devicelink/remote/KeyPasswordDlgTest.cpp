// The machine unlock's password dialog from the program's own resources, as
// a port task thread shows it: owned by the main window, the prompt in the
// kit's dialog font, drawn on screen, the entry handed back on "Unlock".
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "classlib/window/WindowLib.h"
#include "devicelink/remote/KeyPasswordDlg.h"
#include "tests/window/WindowHarness.h"

namespace {

// The dialog of this process that holds the password edit, waited for.
HWND WaitForDialog(DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 50) {
    HWND h = wintest::FindOwnWindow(L"#32770", nullptr);
    if (h && GetDlgItem(h, kKeyPasswordEditId)) return h;
    wintest::Pump(50);
  }
  return nullptr;
}

std::wstring ItemText(HWND dlg, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dlg, id, text, 256);
  return text;
}

TEST(UnlockDialog, APortThreadsPromptIsOwnedByTheMainWindow) {
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"Unlock owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            RECT{40, 40, 640, 440}, nullptr, 0));
  wndlib::SetMainWnd(&main);
  std::atomic<INT_PTR> result{-2};
  wchar_t entry[257] = {};
  const wchar_t prompt[] = L"Press 7 (ID 12), enter your password to unlock this machine.";
  std::thread port([&] { result = ShowKeyPasswordDialog(nullptr, prompt, entry, 257); });

  HWND dlg = WaitForDialog(10000);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), main.m_hWnd);
  EXPECT_FALSE(IsWindowEnabled(main.m_hWnd));  // modal to the main window
  EXPECT_EQ(ItemText(dlg, kKeyPasswordPromptId), prompt);
  EXPECT_EQ(ItemText(dlg, IDOK), L"Unlock");
  EXPECT_EQ(ItemText(dlg, IDCANCEL), L"Cancel");
  EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, kKeyPasswordEditId), GWL_STYLE) & ES_PASSWORD);
  // The kit's template font.
  LOGFONTW font{};
  GetObjectW((HFONT)SendMessageW(dlg, WM_GETFONT, 0, 0), sizeof(font), &font);
  EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg");

  // On its pixels: the prompt's text stands on the dialog's face.
  wintest::Pump(300);
  RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  wintest::Pump(300);
  wintest::Pixels p = wintest::CaptureClient(GetDlgItem(dlg, kKeyPasswordPromptId));
  ASSERT_GT(p.width, 0);
  const COLORREF face = p.At(0, 0);
  int ink = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) ink += p.At(x, y) != face;
  EXPECT_GT(ink, 50) << "no text drawn";
  wintest::SavePng(p, "unlock_prompt.png");

  SetDlgItemTextW(dlg, kKeyPasswordEditId, L"Geheim");
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 200 && result == -2; ++i) wintest::Pump(50);
  port.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(entry, L"Geheim");
  EXPECT_TRUE(IsWindowEnabled(main.m_hWnd));
  wndlib::SetMainWnd(nullptr);
  main.DestroyWindow();
}

}  // namespace
