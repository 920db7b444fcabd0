// The welding sheet's messages in the real program's status bar: a part
// whose program runs after itself, pasted into the part pool and so shown,
// is corrected on the sheet and the correction is told in the main window's
// status bar and kept in its list of errors, read as a user copies it out.
// An edit that ends stops the flashing error; a name that another part of
// the pool has is refused with its warning.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/RoleRunner.h"
#include "tests/app/frame/TreeReader.h"

namespace {

using namespace roles;

constexpr UINT kReadOnly = 34078, kPaste = 57637, kListCopy = 57634;
constexpr UINT kStatusBarId = 59393, kPaneId = 59648, kRecordViewId = 59700, kEditorId = 999;

bool PutPart(const std::vector<uint8_t>& record) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, record.size());
  memcpy(GlobalLock(block), record.data(), record.size());
  GlobalUnlock(block);
  const bool ok =
      SetClipboardData(RegisterClipboardFormatW(L"Z4TOOL_Z4_PART_CLIPBOARD_FORMAT"), block) != nullptr;
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(block))) text = p;
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

struct Owned {
  HWND owner;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<Owned*>(p);
  if (GetWindow(h, GW_OWNER) == s->owner && (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
    s->found.push_back(h);
  return TRUE;
}

// The lists of the main window's pop-ups (the status bar's errors and infos
// among them), each copied to the clipboard as its Copy command does.
std::vector<std::wstring> StatusListTexts(HWND window) {
  Owned search{window, {}};
  EnumWindows(CollectOwned, LPARAM(&search));
  std::vector<std::wstring> texts;
  for (HWND list : search.found) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    SendMessageW(list, WM_COMMAND, kListCopy, 0);
    texts.push_back(ClipboardText());
  }
  return texts;
}

// A part of process 1 in mode "Timer" with all seven programs, P3 followed
// by itself, which the sheet corrects when it shows it.
std::vector<uint8_t> LoopingPart(const char* name20) {
  std::vector<uint8_t> record(256, 0);
  record[14] = 1;
  record[15] = 0;
  record[167] = 0x7F;
  record[175] = 0x80;
  record[39 + 3] = 3;
  memcpy(record.data() + 176, name20, 20);
  return record;
}

// How many pixels of the left half of the main window's status bar, where
// its first pane is, show the highlight of a flashing error, read from the
// screen. The bar is looked up each time: the frame may make it anew.
int FlashPixels(HWND window) {
  RECT r;
  HWND status = GetDlgItem(window, kStatusBarId);
  if (!status || !GetWindowRect(status, &r)) return -1;
  const int w = (r.right - r.left) / 2, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return 0;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const COLORREF c = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t highlight = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  int n = 0;
  for (int i = 0; i < w * h; ++i) n += (static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF) == highlight;
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return n;
}

// The in-place editor of the sheet's cell at the point, or null: a click
// there gives the view the focus and, when short enough, edits the cell;
// else the cell under the mouse is highlighted and Tab edits it.
HWND ClickForEditor(HWND view, int x, int y) {
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  if (HWND e = GetDlgItem(view, kEditorId)) return e;
  SendMessageW(view, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  SendMessageW(view, WM_KEYDOWN, VK_TAB, 0);
  return GetDlgItem(view, kEditorId);
}

bool IsPlainEdit(HWND editor) {
  wchar_t name[32] = {};
  GetClassNameW(editor, name, 32);
  return _wcsicmp(name, L"Edit") == 0;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{sizeof info};
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// A plain edit of the sheet at the point that keeps the focus a moment: a
// window that the program activates while it starts takes the focus back
// to its tree, and an editor that loses the focus ends. Null when none
// came; the view places its sheet as it paints.
HWND EditorAt(HWND view, POINT at) {
  for (int i = 0; i < 100; ++i) {
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HWND e = ClickForEditor(view, at.x, at.y);
    if (e && IsPlainEdit(e)) {
      Sleep(300);
      if (IsWindow(e) && FocusOf(e) == e) return e;
    } else if (e) {
      SendMessageW(GetWindow(e, GW_CHILD) ? GetWindow(e, GW_CHILD) : e, WM_CHAR, VK_ESCAPE, 0);
    }
    Sleep(100);
  }
  return nullptr;
}

// Where the sheet's first text cell from the top is (the part's name): the
// first point of a top-down scan whose click opens a plain edit.
bool FindTextCell(HWND view, POINT* at) {
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT client;
  GetClientRect(view, &client);
  for (int y = 2; y < client.bottom; y += 3) {
    const int x = client.right * 35 / 100;
    HWND e = ClickForEditor(view, x, y);
    if (e && IsPlainEdit(e)) {
      *at = {x, y};
      SendMessageW(e, WM_CHAR, VK_ESCAPE, 0);
      return true;
    }
    if (e) SendMessageW(GetWindow(e, GW_CHILD) ? GetWindow(e, GW_CHILD) : e, WM_CHAR, VK_ESCAPE, 0);
  }
  return false;
}

// The edit's own text (GetWindowText of another process's window gives
// only its caption).
std::wstring TextOf(HWND editor) {
  wchar_t text[64] = {};
  SendMessageW(editor, WM_GETTEXT, 64, LPARAM(text));
  return text;
}

void Type(HWND editor, const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) SendMessageW(editor, WM_CHAR, *p, 0);
}

bool ListsHold(HWND window, const std::wstring& text) {
  for (int i = 0; i < 300; ++i) {
    for (const std::wstring& t : StatusListTexts(window))
      if (t.find(text) != std::wstring::npos) return true;
    Sleep(200);
  }
  return false;
}

TEST(SheetStatus, ACorrectionOfTheShownPartIsToldInTheStatusBar) {
  StartClean();
  WritePrivateProfileStringW(L"MAIN_WINDOW", L"ReadOnly", L"1", ProfilePath().c_str());
  ASSERT_TRUE(PutPart(LoopingPart("Looping seam        ")));

  HANDLE process = StartZ4Tool(L"");
  ASSERT_TRUE(process);
  HWND window = WaitForMainWindow(process, 90000);
  ASSERT_TRUE(window) << Messages();
  Sleep(1000);  // the bars come 250 ms after the window
  HWND tree = WorkspaceTree(window);
  ASSERT_TRUE(tree);
  SendMessageW(window, WM_COMMAND, kReadOnly, 0);
  HTREEITEM pool = TopItem(process, tree, L"Part-Pool");
  ASSERT_TRUE(pool);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)pool);
  SendMessageW(window, WM_COMMAND, kPaste, 0);
  HTREEITEM pasted = Next(tree, nullptr, TVGN_CARET);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(ItemText(process, tree, pasted), L"Looping seam");

  const std::wstring told = L"P3 looped in itself and was set to EXTERN";
  std::vector<std::wstring> lists;
  bool found = false;
  for (int i = 0; i < 300 && !found; ++i) {
    lists = StatusListTexts(window);
    for (const std::wstring& t : lists) found = found || t.find(told) != std::wstring::npos;
    if (!found) Sleep(200);
  }
  EXPECT_TRUE(found) << "lists: " << lists.size();

  EXPECT_EQ(CloseGui(process, window, 60000), 0u) << Messages();
  CloseHandle(process);
  RemoveService();
}

// An edit that ends clears the error that flashes in the status bar: a
// correction is told as the part is shown, and the name typed afterwards
// ends its flashing at once. A name that another part of the pool has is
// refused and the warning told in the status bar.
TEST(SheetStatus, AnEndedEditStopsTheErrorAndADuplicateNameIsTold) {
  StartClean();
  WritePrivateProfileStringW(L"MAIN_WINDOW", L"ReadOnly", L"1", ProfilePath().c_str());
  HANDLE process = StartZ4Tool(L"");
  ASSERT_TRUE(process);
  HWND window = WaitForMainWindow(process, 90000);
  ASSERT_TRUE(window) << Messages();
  Sleep(1000);  // the bars come 250 ms after the window
  HWND tree = WorkspaceTree(window);
  HWND pane = GetDlgItem(window, kPaneId);
  ASSERT_TRUE(tree && pane);
  // The workspace takes input once the ports of this computer gave up.
  for (int i = 0; i < 600 && !IsWindowEnabled(pane); ++i) Sleep(100);
  ASSERT_TRUE(IsWindowEnabled(pane));
  SendMessageW(window, WM_COMMAND, kReadOnly, 0);
  HTREEITEM pool = TopItem(process, tree, L"Part-Pool");
  ASSERT_TRUE(pool);
  // Two parts of names of their own in the pool; the second one is shown.
  for (const char* name : {"Name taken          ", "Flashing seam       "}) {
    ASSERT_TRUE(PutPart(LoopingPart(name)));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)pool);
    SendMessageW(window, WM_COMMAND, kPaste, 0);
  }
  ASSERT_EQ(ItemText(process, tree, Next(tree, nullptr, TVGN_CARET)), L"Flashing seam");
  HWND view = GetDlgItem(pane, kRecordViewId);
  ASSERT_TRUE(view);
  POINT name{};
  bool found = false;
  for (int i = 0; i < 10 && !found; ++i) {
    found = FindTextCell(view, &name);
    if (!found) Sleep(500);  // the window may still be taking the focus back
  }
  ASSERT_TRUE(found);

  // Another such part pasted and shown: the correction flashes, and a name
  // is typed while it does. (An editor that lost the focus to a late
  // activation has ended with what it had, and that edit stored the
  // corrected part: then again, with another part.)
  HWND editor = nullptr;
  std::wstring typed;
  bool flashing = false;
  for (int attempt = 0; attempt < 5 && !flashing; ++attempt) {
    char part[21];
    snprintf(part, sizeof part, "Flashing seam %-6d", attempt);
    ASSERT_TRUE(PutPart(LoopingPart(part)));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)pool);
    SendMessageW(window, WM_COMMAND, kPaste, 0);
    view = GetDlgItem(pane, kRecordViewId);  // a new view
    ASSERT_TRUE(view);
    editor = EditorAt(view, name);
    ASSERT_TRUE(editor);
    typed = L"Renamed seam " + std::to_wstring(attempt);
    Type(editor, typed.c_str());
    for (int i = 0; i < 100 && !flashing; ++i) {
      flashing = FlashPixels(window) > 100;
      if (!flashing) Sleep(50);
    }
    flashing = flashing && IsWindow(editor) && FocusOf(editor) == editor && TextOf(editor) == typed;
  }
  ASSERT_TRUE(flashing) << "the correction flashes in the status bar while the name is typed";
  // The edit ends: the flash stops at once.
  SendMessageW(editor, WM_CHAR, VK_RETURN, 0);
  EXPECT_EQ(GetDlgItem(view, kEditorId), nullptr);
  // The screen shows the bar once the program has painted it; from then on
  // it stays plain. (A flash blinks in steps of 200 ms and then stays
  // highlighted: a second of samples would see it go on again.)
  for (int i = 0; i < 300 && FlashPixels(window) != 0; ++i) Sleep(50);
  int seen = 0;
  for (int i = 0; i < 6; ++i) {
    Sleep(200);
    seen = std::max(seen, FlashPixels(window));
  }
  EXPECT_EQ(seen, 0) << "the error still flashes after the edit ended";
  EXPECT_EQ(ItemText(process, tree, Next(tree, nullptr, TVGN_CARET)), typed);
  EXPECT_TRUE(ListsHold(window, L"P3 looped in itself and was set to EXTERN"));

  // The other part's name is refused: the warning is told, the editor
  // opens again on the name and the part keeps its own.
  editor = EditorAt(view, name);
  ASSERT_TRUE(editor);
  Type(editor, L"Name taken");
  SendMessageW(editor, WM_CHAR, VK_RETURN, 0);
  EXPECT_TRUE(ListsHold(window, L"WARNING: Duplicate name"));
  EXPECT_EQ(ItemText(process, tree, Next(tree, nullptr, TVGN_CARET)), typed);
  for (int i = 0; i < 100 && !GetDlgItem(view, kEditorId); ++i) Sleep(50);
  editor = GetDlgItem(view, kEditorId);
  ASSERT_TRUE(editor) << "the refused name is offered again";
  SendMessageW(editor, WM_CHAR, VK_ESCAPE, 0);

  EXPECT_EQ(CloseGui(process, window, 60000), 0u) << Messages();
  CloseHandle(process);
  RemoveService();
}

}  // namespace
