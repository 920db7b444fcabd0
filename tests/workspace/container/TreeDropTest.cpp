// Copying and moving items of the workspace tree as drops do, in the real
// window: the name-clash question answered as a user would (its texts read
// from the dialog), moves within a pool, copies with Ctrl, parts taking the
// free number of a group, and drops into the recycle bin. The pool files
// the cases leave are read back by the independent pool reader.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/Texts.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/PoolWindowTest.h"
#include "tests/workspace/container/TreeReading.h"
#include "tests/workspace/files/Fixtures.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/win/StoreFile.h"
#include "devicelink/protocol/PortTask.h"
#include "resources/ids/frame.h"
#include "resources/ids/treedrag.h"
#include "welddata/view/SchweissView.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

namespace {

using namespace pooltest;

using Texts = std::vector<std::wstring>;

class TreeDrop : public PoolWindowTest {
 protected:
  Texts ChildTexts(const Texts& path) const { return treetest::ChildTexts(Tree(), Find(path)); }
  uint32_t Item(const Texts& path) const {
    HTREEITEM h = Find(path);
    EXPECT_NE(h, nullptr) << testing::PrintToString(path);
    return h ? m_container->StoreItemOf(h) : kTreeItemNone;
  }
  HWND OpenEditor() const { return (HWND)SendMessageW(Tree(), TVM_GETEDITCONTROL, 0, 0); }
  // Waits for the label editor the copy's forced rename opens, and gives the name.
  bool RenameInEditor(const wchar_t* name) {
    HWND edit = nullptr;
    for (int i = 0; i < 100 && !(edit = OpenEditor()); ++i) wintest::Pump(20);
    if (!edit) return false;
    SetWindowTextW(edit, name);
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    wintest::Pump(30);
    return true;
  }
  POINT Centre(HTREEITEM h) const {
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = h;
    SendMessageW(Tree(), TVM_ENSUREVISIBLE, 0, (LPARAM)h);
    EXPECT_TRUE(SendMessageW(Tree(), TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The press and a move on the tree start a drag; the moves and the
  // release then reach the window that took the mouse.
  void StartDrag(HTREEITEM from) {
    ASSERT_TRUE(from);
    SetFocus(Tree());
    POINT a = Centre(from);
    PostMessageW(Tree(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
    PostMessageW(Tree(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(a.x + 12, a.y + 12));
    for (int i = 0; i < 100 && GetCapture() != m_container->m_hWnd; ++i) wintest::Pump(20);
    ASSERT_EQ(GetCapture(), m_container->m_hWnd) << "no drag started";
  }
  // The mouse of a running drag at a point of the tree.
  void MoveTo(POINT inTree, bool ctrl = false, int pumpMs = 50) {
    MapWindowPoints(Tree(), m_container->m_hWnd, &inTree, 1);
    PostMessageW(m_container->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON | (ctrl ? MK_CONTROL : 0),
                 MAKELPARAM(inTree.x, inTree.y));
    wintest::Pump(pumpMs);
  }
  void Release(POINT inTree, bool ctrl) {
    MapWindowPoints(Tree(), m_container->m_hWnd, &inTree, 1);
    PostMessageW(m_container->m_hWnd, WM_LBUTTONUP, ctrl ? MK_CONTROL : 0, MAKELPARAM(inTree.x, inTree.y));
    for (int i = 0; i < 100 && GetCapture() == m_container->m_hWnd; ++i) wintest::Pump(20);
    wintest::Pump(50);
  }
  void CancelDrag() {
    PostMessageW(m_container->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    for (int i = 0; i < 100 && GetCapture() == m_container->m_hWnd; ++i) wintest::Pump(20);
  }
  // A drag of one row onto another as the mouse gives it.
  void Drag(HTREEITEM from, HTREEITEM to, bool ctrl = false) {
    ASSERT_TRUE(from && to);
    StartDrag(from);
    POINT b = Centre(to);
    MoveTo(b, ctrl, 0);
    Release(b, ctrl);
  }
  HTREEITEM FirstVisible() const { return treetest::Next(Tree(), nullptr, TVGN_FIRSTVISIBLE); }
  // The shown record, as the sheet holds it.
  std::vector<uint8_t> ShownRecord(uint32_t item) {
    PartRecord record{};
    EXPECT_TRUE(m_container->Model().GetPartRecord(item, record));
    return {record.record.bytes, record.record.bytes + 256};
  }
  // The shown part's record as the sheet holds it, brought into a
  // consistent state (what a change of the user's stores).
  std::vector<uint8_t> SheetRecord() {
    auto* sheet = dynamic_cast<CSchweissView*>(m_container->View());
    EXPECT_NE(sheet, nullptr);
    if (!sheet) return {};
    return {sheet->Sheet().Record(), sheet->Sheet().Record() + 256};
  }
  // The offsets where two records differ, with both bytes, for a failure.
  static std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::string out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) out += std::to_string(i) + ":" + std::to_string(a[i]) + "/" + std::to_string(b[i]) + " ";
    return out;
  }
  // Undo as the Edit menu gives it, with the sheet focused.
  void UndoInSheet(bool expected = true) {
    ASSERT_NE(m_container->View(), nullptr);
    auto* sheet = dynamic_cast<CSchweissView*>(m_container->View());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->CanUndo(), expected);
    SetFocus(m_container->View()->m_hWnd);
    EXPECT_EQ(GetFocus(), m_container->View()->m_hWnd);
    SendMessageW(m_container->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);
    wintest::Pump(30);
  }
};

const Texts kLine{L"Z4 pool", L"Hall 7", L"Line B"};
Texts Below(Texts path, const Texts& more) {
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

TEST_F(TreeDrop, ACopyMeetingAnItemOfItsNameIsRenamedReplacesItOrGoes) {
  // Line B's machine gets the name of the machine that is copied there.
  ASSERT_TRUE(m_container->RenameItem(Item(Below(kLine, {L"Cell 2"})), L"Cell 1"));
  const Texts cell{L"Z4 pool", L"Cell 1"};
  wintest::ModalResponder answers;

  // Cancel: the copy goes again.
  answers.Queue(IDCANCEL);
  Drag(Find(cell), Find(kLine), true);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_EQ(answers.seen[0],
            L"Warning: Identical name|Cell 1\n\n An Object of that name already exists.\n\tNow what?");
  std::vector<int> ids;
  for (const auto& b : answers.lastButtons) ids.push_back(b.first);
  EXPECT_EQ(ids, (std::vector<int>{IDOK, 34011, IDCANCEL}));
  EXPECT_EQ(ChildTexts(kLine), Texts{L"Cell 1"});
  EXPECT_NE(Find(Below(kLine, {L"Cell 1", L"Group1", L"02: Cell 2 G1P2"})), nullptr);

  // Rename: the copy stays and the label editor opens on it.
  answers.Queue(IDOK);
  Drag(Find(cell), Find(kLine), true);
  ASSERT_TRUE(RenameInEditor(L"Cell 3"));
  EXPECT_EQ(ChildTexts(kLine), (Texts{L"Cell 1", L"Cell 3"}));
  EXPECT_NE(Find(Below(kLine, {L"Cell 3", L"Group0", L"05: Cell 1 G0P5"})), nullptr);

  // Replace: the machine that had the name takes the copy's data.
  answers.Queue(34011);
  Drag(Find(cell), Find(kLine), true);
  EXPECT_EQ(answers.seen.size(), 3u);
  EXPECT_EQ(answers.Pending(), 0u);
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(ChildTexts(kLine), (Texts{L"Cell 1", L"Cell 3"}));
  EXPECT_NE(Find(Below(kLine, {L"Cell 1", L"Group0", L"05: Cell 1 G0P5"})), nullptr);
  EXPECT_EQ(Find(Below(kLine, {L"Cell 1", L"Group1", L"02: Cell 2 G1P2"})), nullptr);
  // The source stays where it was.
  EXPECT_NE(Find({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}), nullptr);
  // Moved (no Ctrl) and replacing, the source lives on in the replaced
  // machine only.
  answers.Queue(34011);
  Drag(Find(cell), Find(kLine));
  EXPECT_EQ(answers.seen.size(), 4u);
  EXPECT_EQ(ChildTexts({L"Z4 pool"}), (Texts{L"Empty", L"Hall 7"}));
  EXPECT_EQ(ChildTexts(kLine), (Texts{L"Cell 1", L"Cell 3"}));
  EXPECT_NE(Find(Below(kLine, {L"Cell 1", L"Group2", L"31: Cell 1 G2P31"})), nullptr);

  std::string log = LogText();
  for (const char* line_ : {"0032 - <\"Z4 pool\\Cell 1\"> has been copied to <\"Z4 pool\\Hall 7\\Line B\">",
                            "0045 - Item <\"Z4 pool\\Cell 1\"> was forced to be renamed!",
                            "0031 - <\"Z4 pool\\Hall 7\\Line B\\Cell 1\"> has been replaced with "
                            "<\"Z4 pool\\Hall 7\\Line B\\Cell 1\">",
                            "0030 - <\"Z4 pool\\Cell 1\"> has been deleted"})
    EXPECT_NE(log.find(line_), std::string::npos) << line_ << "\n" << log;

  Close();
  const std::string cell1Parts =
      R"("parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 5, "Cell 1 G0P5"], [0, 2, 31, "Cell 1 G2P31"]], )";
  LeaveForPoolReader(m_paths.devicePool, "clash_devices",
                     R"([{"folder": "Hall 7", "items": [{"folder": "Line B", "items": [)"
                     R"({"machine": "Cell 1", "banks": 1, )" +
                         cell1Parts + R"("alarms": 2, "measures": 0}, {"machine": "Cell 3", "banks": 1, )" +
                         cell1Parts +
                         R"("alarms": 2, "measures": 0}]}]}, {"folder": "Empty", "items": []}])");
}

TEST_F(TreeDrop, DraggedItemsMoveWithinAPoolAndCopyWithCtrlIntoGroupsAndTheBin) {
  const Texts pool{L"Part-Pool"}, steel{L"Part-Pool", L"Steel"}, group{L"Z4 pool", L"Cell 1", L"Group0"};
  // Within one pool a drag moves.
  Drag(Find(Below(steel, {L"Fill"})), Find(pool));
  EXPECT_EQ(ChildTexts(pool), (Texts{L"Steel", L"Fill", L"Root pass"}));
  EXPECT_EQ(ChildTexts(steel), Texts{L"Thin"});
  // With Ctrl it copies.
  Drag(Find(Below(steel, {L"Thin", L"Cap"})), Find(steel), true);
  EXPECT_EQ(ChildTexts(steel), (Texts{L"Thin", L"Cap"}));
  EXPECT_EQ(ChildTexts(Below(steel, {L"Thin"})), Texts{L"Cap"});
  // A folder dropped into its own subfolder goes nowhere, moved or copied.
  for (bool ctrl : {false, true}) {
    Drag(Find(steel), Find(Below(steel, {L"Thin"})), ctrl);
    EXPECT_EQ(ChildTexts(steel), (Texts{L"Thin", L"Cap"}));
    EXPECT_EQ(ChildTexts(Below(steel, {L"Thin"})), Texts{L"Cap"});
  }

  // A pool part dropped on a machine's group takes its lowest free number
  // after the run that starts at 1: the group holds 1 and 5.
  for (int i = 0; i < 3; ++i) Drag(Find(Below(pool, {L"Root pass"})), Find(group));
  EXPECT_EQ(ChildTexts(group), (Texts{L"01: Cell 1 G0P1", L"02: Root pass", L"03: Root pass",
                                      L"04: Root pass", L"05: Cell 1 G0P5"}));
  // Into the bin only after the question: No keeps it, Yes moves it.
  wintest::ModalResponder answers;
  HTREEITEM bin = Find({L"Recycle Bin"});
  EXPECT_EQ(Image(bin), 64);
  answers.Queue(IDNO);
  Drag(Find(Below(group, {L"03: Root pass"})), bin);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_EQ(answers.seen[0],
            L"Confirm element deletion||Do you want to move 03: Root pass to the recycle bin?");
  EXPECT_EQ(ChildTexts(group).size(), 5u);
  answers.Queue(IDYES);
  Drag(Find(Below(group, {L"03: Root pass"})), bin);
  EXPECT_EQ(answers.seen.size(), 2u);
  EXPECT_EQ(ChildTexts({L"Recycle Bin"}), Texts{L"03: Root pass"});
  EXPECT_EQ(Image(bin), 65);
  // Holding 1, 2, 4 and 5, the group gives the next copy number 3.
  Drag(Find(Below(pool, {L"Root pass"})), Find(group));
  EXPECT_EQ(ChildTexts(group), (Texts{L"01: Cell 1 G0P1", L"02: Root pass", L"03: Root pass",
                                      L"04: Root pass", L"05: Cell 1 G0P5"}));
  EXPECT_EQ(answers.seen.size(), 2u);

  std::string log = LogText();
  for (const char* line :
       {"0032 - <Part-Pool\\Steel\\Fill> has been copied to <Part-Pool>",
        "0030 - <Part-Pool\\Steel\\Fill> has been deleted",
        "0032 - <\"Part-Pool\\Root pass\"> has been copied to <\"Z4 pool\\Cell 1\\Group0\">"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  Close();
  LeaveForPoolReader(
      m_paths.devicePool, "dropped_devices",
      R"([{"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 2, "Root pass"], )"
      R"([0, 0, 3, "Root pass"], [0, 0, 4, "Root pass"], [0, 0, 5, "Cell 1 G0P5"], [0, 2, 31, "Cell 1 G2P31"]], )"
      R"("alarms": 2, "measures": 0}, {"folder": "Hall 7", "items": [{"folder": "Line B", "items": [)"
      R"({"machine": "Cell 2", "banks": 1, "parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]}, )"
      R"({"folder": "Empty", "items": []}])");
  LeaveForPoolReader(
      m_paths.partPool, "dropped_parts",
      R"([{"part": "Root pass"}, {"part": "Fill"}, {"folder": "Steel", "items": [{"folder": "Thin", )"
      R"("items": [{"part": "Cap"}]}, {"part": "Cap"}]}])");
}

TEST_F(TreeDrop, ACopyBesideItselfIsRenamedAndAPartDroppedOnAPartReplacesIt) {
  const Texts thin{L"Part-Pool", L"Steel", L"Thin"};
  // Dropped on its own folder, the copy must get another name at once.
  Drag(Find(Below(thin, {L"Cap"})), Find(thin));
  ASSERT_TRUE(RenameInEditor(L"Cap 2"));
  EXPECT_EQ(ChildTexts(thin), (Texts{L"Cap", L"Cap 2"}));
  // A part dropped on another takes its place and keeps the other's name.
  Drag(Find({L"Part-Pool", L"Steel", L"Fill"}), Find({L"Part-Pool", L"Root pass"}));
  EXPECT_EQ(ChildTexts({L"Part-Pool"}), (Texts{L"Steel", L"Fill"}));
  EXPECT_EQ(ChildTexts({L"Part-Pool", L"Steel"}), (Texts{L"Thin", L"Fill"}));
  std::string log = LogText();
  for (const char* line :
       {"0032 - <Part-Pool\\Steel\\Thin\\Cap> has been copied to <Part-Pool\\Steel\\Thin>",
        "0045 - Item <Part-Pool\\Steel\\Thin\\Cap> was forced to be renamed!",
        "0031 - <\"Part-Pool\\Root pass\"> has been replaced with <Part-Pool\\Steel\\Fill>"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The pixels of a bitmap, top-down, 32 bits each (alpha cleared).
std::vector<uint32_t> Pixels(HBITMAP bitmap, int& width, int& height) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  width = info.bmWidth;
  height = info.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> out(size_t(width) * height);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, height, out.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  for (auto& p : out) p &= 0xFFFFFF;
  return out;
}

// Whether the cursor's picture holds the mark bitmap somewhere, pixel for pixel.
bool CursorShowsMark(HCURSOR cursor, int markId) {
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info) || !info.hbmColor) return false;
  HBITMAP mark =
      (HBITMAP)LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(markId), IMAGE_BITMAP, 0, 0, 0);
  int cw = 0, ch = 0, mw = 0, mh = 0;
  const auto image = Pixels(info.hbmColor, cw, ch),
             marks = mark ? Pixels(mark, mw, mh) : std::vector<uint32_t>{};
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (mark) DeleteObject(mark);
  if (marks.empty()) return false;
  for (int y = 0; y + mh <= ch; ++y)
    for (int x = 0; x + mw <= cw; ++x) {
      bool same = true;
      for (int r = 0; r < mh && same; ++r)
        same = std::equal(marks.begin() + r * mw, marks.begin() + (r + 1) * mw,
                          image.begin() + (y + r) * cw + x);
      if (same) return true;
    }
  return false;
}

TEST_F(TreeDrop, TheDragCursorShowsWhatTheDropWouldDo) {
  const Texts root{L"Part-Pool", L"Root pass"};
  StartDrag(Find(root));
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), no = LoadCursorW(nullptr, IDC_NO);
  struct Case {
    Texts target;
    bool ctrl;
    int mark;  // 0 the arrow, -1 the "no" cursor
  } cases[] = {
      {{L"Part-Pool", L"Steel"}, false, 0},                        // a move within the pool
      {{L"Part-Pool", L"Steel"}, true, IDB_DRAG_COPY},             // Ctrl copies
      {{L"Z4 pool", L"Cell 1", L"Group0"}, false, IDB_DRAG_COPY},  // into a machine's group
      {{L"Part-Pool", L"Steel", L"Fill"}, false, IDB_DRAG_ONTO},   // onto a part
      {{L"Z4 pool"}, false, -1},                                   // parts do not go there
      {root, false, -1},                                           // onto itself
  };
  for (const auto& c : cases) {
    MoveTo(Centre(Find(c.target)), c.ctrl);
    const HCURSOR shown = GetCursor();
    const std::string what = testing::PrintToString(c.target) + (c.ctrl ? " with Ctrl" : "");
    if (c.mark == 0) {
      EXPECT_EQ(shown, arrow) << what;
    } else if (c.mark < 0) {
      EXPECT_EQ(shown, no) << what;
    } else {
      EXPECT_NE(shown, arrow) << what;
      EXPECT_NE(shown, no) << what;
      EXPECT_TRUE(CursorShowsMark(shown, c.mark)) << what;
      for (int other : {IDB_DRAG_APPLY, IDB_DRAG_COPY, IDB_DRAG_ONTO})
        if (other != c.mark) {
          EXPECT_FALSE(CursorShowsMark(shown, other)) << what << " " << other;
        }
    }
  }
  CancelDrag();
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(ChildTexts({L"Part-Pool"}), (Texts{L"Steel", L"Root pass"}));
}

// The keys of a running drag come from the keyboard to the focused tree,
// while the workspace window holds the mouse: Ctrl pressed or released
// changes the cursor at once, without a move of the mouse, and Escape ends
// the drag with nothing dropped.
TEST_F(TreeDrop, CtrlAndEscapeFromTheKeyboardReachTheDrag) {
  const Texts root{L"Part-Pool", L"Root pass"};
  StartDrag(Find(root));
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  MoveTo(Centre(Find({L"Part-Pool", L"Steel"})));
  ASSERT_EQ(GetCursor(), arrow) << "a move within the pool";
  HWND focus = GetFocus();
  ASSERT_EQ(focus, Tree());
  auto key = [&](UINT msg, WPARAM vk) {
    const UINT scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC);
    PostMessageW(focus, msg, vk, 1 | (scan << 16) | (msg == WM_KEYUP ? 0xC0000000 : 0));
    wintest::Pump(30);
  };
  key(WM_KEYDOWN, VK_CONTROL);
  EXPECT_TRUE(CursorShowsMark(GetCursor(), IDB_DRAG_COPY)) << "Ctrl copies";
  key(WM_KEYUP, VK_CONTROL);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(GetCapture(), m_container->m_hWnd) << "the drag goes on";
  key(WM_KEYDOWN, VK_ESCAPE);
  key(WM_KEYUP, VK_ESCAPE);
  EXPECT_NE(GetCapture(), m_container->m_hWnd);
  EXPECT_EQ(GetCursor(), arrow);
  // A release after Escape drops nothing.
  POINT steel = Centre(Find({L"Part-Pool", L"Steel"}));
  PostMessageW(Tree(), WM_LBUTTONUP, 0, MAKELPARAM(steel.x, steel.y));
  wintest::Pump(50);
  EXPECT_EQ(ChildTexts({L"Part-Pool"}), (Texts{L"Steel", L"Root pass"}));
  EXPECT_EQ(GetFocus(), Tree());
}

TEST_F(TreeDrop, ADragOpensAFolderItRestsOnAndScrollsAtTheEdges) {
  // A closed folder under the mouse opens after a second, its image with it.
  const HTREEITEM hall = Find({L"Z4 pool", L"Hall 7"});
  ASSERT_TRUE(hall);
  SendMessageW(Tree(), TVM_EXPAND, TVE_COLLAPSE, (LPARAM)hall);
  m_container->Model().SetImage(StoreItem(hall), 12);
  SendMessageW(Tree(), TVM_ENSUREVISIBLE, 0, (LPARAM)hall);
  auto expanded = [&] {
    return (SendMessageW(Tree(), TVM_GETITEMSTATE, (WPARAM)hall, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  };
  StartDrag(Find({L"Part-Pool", L"Root pass"}));
  MoveTo(Centre(hall), false, 500);
  EXPECT_FALSE(expanded()) << "opened before its time";
  wintest::Pump(800);
  EXPECT_TRUE(expanded());
  EXPECT_EQ(Image(hall), 13);
  CancelDrag();

  // In a short tree the drag scrolls down at the bottom edge and up at the top.
  m_container->MoveWindow(0, 0, 880, 120);
  wintest::Pump(50);
  for (const Texts& open :
       {Texts{L"Z4 pool", L"Cell 1"}, Texts{L"Z4 pool", L"Cell 1", L"Group0"}, Texts{L"Part-Pool", L"Steel"}})
    SendMessageW(Tree(), TVM_EXPAND, TVE_EXPAND, (LPARAM)Find(open));
  const HTREEITEM top = treetest::Next(Tree(), nullptr, TVGN_ROOT);
  RECT client{};
  GetClientRect(Tree(), &client);
  StartDrag(Find({L"Part-Pool", L"Root pass"}));
  SendMessageW(Tree(), TVM_ENSUREVISIBLE, 0, (LPARAM)top);
  const HTREEITEM before = FirstVisible();
  ASSERT_EQ(before, top);
  MoveTo({client.right / 2, client.bottom / 2}, false, 300);
  EXPECT_EQ(FirstVisible(), before) << "scrolled away from the edges";
  MoveTo({client.right / 2, client.bottom - 4}, false, 400);
  const HTREEITEM scrolled = FirstVisible();
  EXPECT_NE(scrolled, before);
  MoveTo({client.right / 2, 4}, false, 1500);
  EXPECT_EQ(FirstVisible(), top);
  CancelDrag();
}

TEST_F(TreeDrop, UndoInTheSheetTakesACopyBack) {
  // A pool part copied into a machine's group: its rebuilt text lines are
  // one step, and Undo gives the source's record again.
  const uint32_t source = Item({L"Part-Pool", L"Root pass"});
  // Showing stores nothing: the pool keeps the source as it was written.
  for (uint32_t item : {source, Item({L"Part-Pool", L"Steel"}), source}) {
    ASSERT_TRUE(m_container->SelectItem(item));
    wintest::Pump(30);
  }
  // Undo is a change of the user's: it stores the source's record as the
  // sheet holds it.
  const std::vector<uint8_t> original = SheetRecord();
  const Texts group{L"Z4 pool", L"Cell 1", L"Group0"};
  Drag(Find({L"Part-Pool", L"Root pass"}), Find(group));
  const uint32_t copy = Item(Below(group, {L"02: Root pass"}));
  ASSERT_TRUE(m_container->SelectItem(copy));
  wintest::Pump(30);
  EXPECT_NE(ShownRecord(copy), original);
  UndoInSheet();
  EXPECT_EQ(ShownRecord(copy), original) << Differences(ShownRecord(copy), original);
  UndoInSheet(false);  // nothing older
}

TEST_F(TreeDrop, UndoInTheSheetGivesAPartDroppedOntoItsRecordBack) {
  // The pool as the program wrote it, its part shown once.
  ASSERT_TRUE(m_container->SelectItem(Item({L"Part-Pool", L"Root pass"})));
  wintest::Pump(30);
  Close();
  Open();
  // A part dropped onto it: Undo gives it its own record and name again.
  const uint32_t root = Item({L"Part-Pool", L"Root pass"});
  PartRecord before{};
  ASSERT_TRUE(m_container->Model().GetPartRecord(root, before));
  // The user's Undo stores the old record as the sheet holds it.
  ASSERT_TRUE(m_container->SelectItem(root));
  wintest::Pump(30);
  const std::vector<uint8_t> old = SheetRecord();
  ASSERT_TRUE(m_container->SelectItem(Item({L"Part-Pool", L"Steel"})));
  wintest::Pump(30);
  Drag(Find({L"Part-Pool", L"Steel", L"Fill"}), Find({L"Part-Pool", L"Root pass"}));
  EXPECT_EQ(ChildTexts({L"Part-Pool"}), (Texts{L"Steel", L"Fill"}));
  ASSERT_TRUE(m_container->SelectItem(root));
  wintest::Pump(30);
  EXPECT_NE(ShownRecord(root), std::vector<uint8_t>(before.record.bytes, before.record.bytes + 256));
  UndoInSheet();
  EXPECT_EQ(ShownRecord(root), old) << Differences(ShownRecord(root), old);
  ASSERT_TRUE(m_container->SelectItem(Item({L"Part-Pool", L"Steel"})));
  wintest::Pump(30);
  EXPECT_EQ(ChildTexts({L"Part-Pool"}), (Texts{L"Steel", L"Root pass"}));
  Close();
}

TEST_F(TreeDrop, AMachineGoingWithItsShownPartLeavesNoSheetOfIt) {
  const uint32_t part = Item({L"Z4 pool", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"});
  ASSERT_TRUE(m_container->SelectItem(part));
  wintest::Pump(30);
  ASSERT_EQ(m_container->Selection(), part);
  ASSERT_EQ(GetDlgCtrlID(m_container->View()->m_hWnd), 59700);  // the sheet
  // The machine dragged into the bin: its part's sheet goes with it.
  wintest::ModalResponder answers;
  answers.Queue(IDYES);
  Drag(Find({L"Z4 pool", L"Cell 1"}), Find({L"Recycle Bin"}));
  EXPECT_EQ(answers.seen.size(), 1u);
  EXPECT_EQ(Find({L"Z4 pool", L"Cell 1"}), nullptr);
  EXPECT_NE(Find({L"Recycle Bin", L"Cell 1", L"Group0", L"05: Cell 1 G0P5"}), nullptr);
  // What the pane shows now is an item that exists, if any.
  const uint32_t shown = m_container->Selection();
  EXPECT_NE(shown, part);
  EXPECT_TRUE(shown == kTreeItemNone || m_container->Model().Flags(shown) != 0) << shown;
}

// A finished task as the port's thread hands it over: a heap copy the
// window frees.
void Finish(HWND window, uint16_t code, uint32_t item, uint16_t version, const uint8_t* block,
            const std::vector<uint8_t>& data) {
  auto* copy = static_cast<uint8_t*>(calloc(1, porttask::kHeaderSize + data.size()));
  auto* task = reinterpret_cast<Z4_COM_TASK*>(copy);
  task->code = code;
  task->success = 1;
  task->version = version;
  task->param1 = item;
  if (block) memcpy(task->block, block, 256);
  if (!data.empty()) memcpy(copy + porttask::kHeaderSize, data.data(), data.size());
  SendMessageW(window, porttask::kMsgDeviceData, 0, (LPARAM)copy);
}

const wchar_t kOlderDataWarning[] =
    L"WARNING!\n\nYou received data made by R4i-Vivevero.\nThis may lead to invalid material and gas "
    L"parameters!\nYou should ALWAYS use Z4Tool's import functionality to import old data directly from the "
    L"R4i-Vivevero installation directory.\n\nDo you want to read the Documentation on this?";

TEST_F(TreeDrop, ReceivedDataOfTheOlderSoftwareIsWarnedAboutOnce) {
  wintest::ModalResponder answers;
  auto warnings = [&] {
    for (int i = 0; i < 20; ++i) wintest::Pump(20);
    size_t n = 0;
    for (const auto& seen : answers.seen) n += seen.find(kOlderDataWarning) != std::wstring::npos;
    return n;
  };
  // A part: bit 7 of byte 175 marks this program's data.
  const uint32_t part = Item({L"Part-Pool", L"Root pass"});
  PartRecord record{};
  ASSERT_TRUE(m_container->Model().GetPartRecord(part, record));
  record.record.bytes[175] |= 0x80;
  Finish(m_container->m_hWnd, porttask::kReceivePart, part, 0, record.record.bytes, {0, 0, 0});
  EXPECT_EQ(warnings(), 0u);
  record.record.bytes[175] &= 0x7F;
  answers.Queue(IDNO);
  Finish(m_container->m_hWnd, porttask::kReceivePart, part, 0, record.record.bytes, {0, 0, 0});
  EXPECT_EQ(warnings(), 1u);
  EXPECT_EQ(answers.Pending(), 0u);

  // A whole machine: only with data version 0, once for all its old parts.
  std::vector<uint8_t> image(machineimage::kSize, 0);
  ASSERT_TRUE(BuildDeviceImage(m_container->Model(), Item({L"Z4 pool", L"Cell 1"}), image.data()));
  for (unsigned g = 0; g < 4; ++g)
    for (unsigned n = 0; n < 31; ++n) image[machineimage::PartOffset(0, g, n) + 175] &= 0x7F;
  Finish(m_container->m_hWnd, porttask::kReceiveDevice, Item(Below(kLine, {L"Cell 2"})), 600, nullptr, image);
  EXPECT_EQ(warnings(), 1u);
  answers.Queue(IDNO);
  Finish(m_container->m_hWnd, porttask::kReceiveDevice, Item(Below(kLine, {L"Cell 1"})), 0, nullptr, image);
  EXPECT_EQ(warnings(), 2u);
  EXPECT_EQ(answers.seen.size(), 2u);
}

}  // namespace
