// The welding sheet's messages in the real program's status bar: a part
// whose program runs after itself, pasted into the part pool and so shown,
// is corrected on the sheet and the correction is told in the main window's
// status bar and kept in its list of errors, read as a user copies it out.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/app/RoleRunner.h"
#include "tests/app/frame/TreeReader.h"

namespace {

using namespace roles;

constexpr UINT kReadOnly = 34078, kPaste = 57637, kListCopy = 57634;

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

TEST(SheetStatus, ACorrectionOfTheShownPartIsToldInTheStatusBar) {
  StartClean();
  WritePrivateProfileStringW(L"MAIN_WINDOW", L"ReadOnly", L"1", ProfilePath().c_str());
  // Process 1 in mode "Timer", all seven programs, P3 followed by itself.
  std::vector<uint8_t> record(256, 0);
  record[14] = 1;
  record[15] = 0;
  record[167] = 0x7F;
  record[175] = 0x80;
  record[39 + 3] = 3;
  memcpy(record.data() + 176, "Looping seam        ", 20);
  ASSERT_TRUE(PutPart(record));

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

}  // namespace
