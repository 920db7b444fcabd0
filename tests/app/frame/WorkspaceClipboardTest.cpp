// The clipboard commands of the real program's workspace, from another
// process as a user's other program sees them: a part this process puts on
// the clipboard is pasted into the part pool through the main window's Edit
// commands, and cut again into the recycle bin, its bytes back on the
// clipboard.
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

constexpr UINT kPaneId = 59648, kReadOnly = 34078, kCut = 57635, kPaste = 57637;
constexpr size_t kPartSize = 256, kNameAt = 176, kNameLength = 20;

UINT PartFormat() {
  return RegisterClipboardFormatW(L"Z4TOOL_Z4_PART_CLIPBOARD_FORMAT");
}

bool PutPart(const std::vector<uint8_t>& record) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, record.size());
  memcpy(GlobalLock(block), record.data(), record.size());
  GlobalUnlock(block);
  bool ok = SetClipboardData(PartFormat(), block) != nullptr;
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

std::vector<uint8_t> TakePart() {
  std::vector<uint8_t> out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE block = GetClipboardData(PartFormat())) {
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(block));
    if (p) out.assign(p, p + GlobalSize(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

int Count(const std::vector<std::wstring>& texts, const std::wstring& text) {
  int n = 0;
  for (const auto& t : texts) n += t == text;
  return n;
}

TEST(WorkspaceClipboard, APartFromAnotherProgramIsPastedAndCutThroughTheEditCommands) {
  StartClean();
  // Read-only, as at the first start; the user switches that off below.
  WritePrivateProfileStringW(L"MAIN_WINDOW", L"ReadOnly", L"1", ProfilePath().c_str());
  std::vector<uint8_t> record(kPartSize, 0);
  record[14] = 1;
  const char name[] = "Pasted seam         ";
  memcpy(record.data() + kNameAt, name, kNameLength);
  ASSERT_TRUE(PutPart(record));

  HANDLE process = StartZ4Tool(L"");
  ASSERT_TRUE(process);
  HWND window = WaitForMainWindow(process, 90000);
  ASSERT_TRUE(window) << Messages();
  Sleep(1000);
  HWND pane = GetDlgItem(window, kPaneId);
  HWND tree = pane ? FindWindowExW(pane, nullptr, WC_TREEVIEWW, nullptr) : nullptr;
  ASSERT_TRUE(tree);
  SendMessageW(window, WM_COMMAND, kReadOnly, 0);
  HTREEITEM pool = TopItem(process, tree, L"Part-Pool");
  ASSERT_TRUE(pool);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)pool);
  int before = Count(ChildTexts(process, tree, pool), L"Pasted seam");

  SendMessageW(window, WM_COMMAND, kPaste, 0);
  EXPECT_EQ(Count(ChildTexts(process, tree, pool), L"Pasted seam"), before + 1);
  HTREEITEM pasted = Next(tree, nullptr, TVGN_CARET);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(ItemText(process, tree, pasted), L"Pasted seam");

  // Cut: the part goes into the recycle bin, its bytes onto the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr) && EmptyClipboard() && CloseClipboard());
  SendMessageW(window, WM_COMMAND, kCut, 0);
  EXPECT_EQ(Count(ChildTexts(process, tree, pool), L"Pasted seam"), before);
  HTREEITEM bin = TopItem(process, tree, L"Recycle Bin");
  ASSERT_TRUE(bin);
  EXPECT_GE(Count(ChildTexts(process, tree, bin), L"Pasted seam"), 1);
  std::vector<uint8_t> cut = TakePart();
  ASSERT_EQ(cut.size(), kPartSize);
  EXPECT_EQ(std::string(cut.begin() + kNameAt, cut.begin() + kNameAt + kNameLength),
            std::string(name, kNameLength));

  EXPECT_EQ(CloseGui(process, window, 60000), 0u) << Messages();
  CloseHandle(process);
  RemoveService();
}

// New machine from the main window's "&New" commands: made in the device
// pool and named at once in the tree's label editor.
TEST(WorkspaceCommands, ANewMachineIsNamedInTheTreeAtOnce) {
  constexpr UINT kNewZ4 = 34023;
  StartClean();
  WritePrivateProfileStringW(L"MAIN_WINDOW", L"ReadOnly", L"0", ProfilePath().c_str());
  HANDLE process = StartZ4Tool(L"");
  ASSERT_TRUE(process);
  HWND window = WaitForMainWindow(process, 90000);
  ASSERT_TRUE(window) << Messages();
  Sleep(1000);
  HWND pane = GetDlgItem(window, kPaneId);
  HWND tree = pane ? FindWindowExW(pane, nullptr, WC_TREEVIEWW, nullptr) : nullptr;
  ASSERT_TRUE(tree);
  HTREEITEM pool = TopItem(process, tree, L"Z4 pool");
  ASSERT_TRUE(pool);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)pool);
  const int before = int(ChildTexts(process, tree, pool).size());
  SendMessageW(window, WM_COMMAND, kNewZ4, 0);
  HWND edit = (HWND)SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0);
  ASSERT_TRUE(edit);
  wchar_t shown[64] = {};
  SendMessageW(edit, WM_GETTEXT, 64, (LPARAM)shown);
  EXPECT_STREQ(shown, L"unknown");
  SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)L"Wired press");
  SendMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
  const std::vector<std::wstring> after = ChildTexts(process, tree, pool);
  EXPECT_EQ(int(after.size()), before + 1);
  EXPECT_EQ(Count(after, L"Wired press"), 1);
  EXPECT_EQ(CloseGui(process, window, 60000), 0u) << Messages();
  CloseHandle(process);
  RemoveService();
}

}  // namespace
