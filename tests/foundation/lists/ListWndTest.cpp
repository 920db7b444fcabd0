// The line-list window as a real window under Wine: paging over 100 000
// lines, scrolling, marks, the mouse, the keys, command forwarding, refresh
// from other threads, copy to the clipboard (read back by a second process)
// and the exports (read back by Python's csv module and html.parser).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/lists/ListHost.h"
#include "foundation/lists/ListWnd.h"
#include "foundation/lists/LogWnd.h"
#include "foundation/logfile/LogFile.h"
#include "resources/ids/lists.h"
#include "tests/foundation/lists/ListTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using liststest::CountingList;
using liststest::PageLines;
using liststest::TestFrame;

std::string PeerDir() {
  const std::string dir = z4test::BinaryPath("test-results/peer/lists");
  ::CreateDirectoryA(z4test::BinaryPath("test-results/peer").c_str(), nullptr);
  ::CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A frame with a list filling its client area.
struct ListFixture {
  TestFrame frame;
  CountingList list;
  explicit ListFixture(int lines, int width = 420, int height = 300) : list(lines) {
    EXPECT_TRUE(frame.CreateFrame(width, height));
    EXPECT_TRUE(list.CreateList(WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 100));
    frame.child = &list;
    RECT r;
    ::GetClientRect(frame.m_hWnd, &r);
    ::SendMessageW(frame.m_hWnd, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    ::UpdateWindow(list.m_hWnd);
    wintest::Pump(30);
  }
  ~ListFixture() {
    frame.child = nullptr;
    list.DestroyWindow();
    frame.DestroyWindow();
  }
  CPoint LinePoint(int line) const {
    return CPoint(30, list.HeaderHeight() + (line - list.VerticalPosition() / list.LineHeight()) * list.LineHeight() +
                          list.LineHeight() / 2);
  }
};

TEST(Paging, HundredThousandLinesFetchOnlyWhatComesIntoView) {
  ListFixture f(100000);
  CountingList& list = f.list;
  const int page = PageLines(list);
  ASSERT_GT(page, 4);
  EXPECT_LE(list.fetched, page);
  EXPECT_EQ(list.FirstCachedLine(), 0);
  EXPECT_EQ(list.CachedCount(), page);
  EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ::GetScrollInfo(list.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 100001 * list.LineHeight() - 1);

  // One line down: one new line is fetched, the overlap is kept.
  long long before = list.fetched;
  list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.VerticalPosition(), list.LineHeight());
  EXPECT_EQ(list.FirstCachedLine(), 1);
  EXPECT_EQ(list.fetched - before, 1);

  // Half a page down.
  before = list.fetched;
  const int pos = list.VerticalPosition();
  list.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(list.VerticalPosition(), pos + (int)si.nPage / 2);
  EXPECT_LE(list.fetched - before, si.nPage / 2 / list.LineHeight() + 2);

  // The end: the last line is cached, only a page was read for it.
  before = list.fetched;
  list.SendMessage(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(list.FirstCachedLine() + list.CachedCount(), 100000);
  EXPECT_EQ(std::wstring(list.CachedLine(99999)), list.LineAt(99999));
  EXPECT_LE(list.fetched - before, page);

  // The wheel posts line steps; back to the top.
  const int atEnd = list.VerticalPosition();
  list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  wintest::Pump(20);
  UINT wheel = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheel, 0);
  EXPECT_EQ(list.VerticalPosition(), atEnd - (int)wheel * list.LineHeight());
  list.SendMessage(WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(list.VerticalPosition(), 0);
  EXPECT_EQ(std::wstring(list.CachedLine(0)), list.LineAt(0));

  // Whole walk: a few hundred lines read, not 100 000.
  EXPECT_LT(list.fetched, 10 * page);
  ::UpdateWindow(list.m_hWnd);
  wintest::SavePng(wintest::CaptureWindow(f.frame.m_hWnd), z4test::BinaryPath("test-results/list-window.png"));
}

TEST(Paging, EmptyListHasNoHeightAndDisablesItsCommands) {
  ListFixture f(0);
  EXPECT_EQ(f.list.GetTotalHeight(), 0);
  EXPECT_FALSE(f.list.GetStyle() & WS_VSCROLL);
  for (UINT id : {ID_LIST_COPY, ID_LIST_CUT, ID_LIST_DELETE}) {
    CTestCmdUI state;
    state.m_nID = id;
    EXPECT_TRUE(f.list.OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &state, nullptr));
    EXPECT_FALSE(state.m_bEnabled) << id;
  }
  f.list.SetLines(3);
  f.list.Refresh();
  EXPECT_GT(f.list.GetTotalHeight(), 0);
  for (UINT id : {ID_LIST_COPY, ID_LIST_CUT, ID_LIST_DELETE}) {
    CTestCmdUI state;
    state.m_nID = id;
    f.list.OnCmdMsg(id, (int)CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_TRUE(state.m_bEnabled) << id;
  }
  // Only the header band is drawn: window colour below it.
  ::UpdateWindow(f.list.m_hWnd);
  f.list.SetLines(0);
  f.list.Reset();
  ::UpdateWindow(f.list.m_hWnd);
  wintest::Pixels p = wintest::CaptureClient(f.list.m_hWnd);
  EXPECT_EQ(p.At(5, f.list.HeaderHeight() + 5), ::GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(p.At(p.width - 5, p.height - 5), ::GetSysColor(COLOR_WINDOW));
}

TEST(Marks, ClickableLinesColoursAndTheHotLine) {
  ListFixture f(6);
  CountingList& list = f.list;
  list.special = {L"clickable\x01", L"red because of its tab\t", L"plain line", L"green\x10", L"bold blue\x06"};
  list.CListWnd::Reset();  // the cache and widths only; the lines stay
  ::UpdateWindow(list.m_hWnd);
  wintest::Pump(20);

  for (int line : {0, 1, 2, 3}) {
    const CPoint pt = f.LinePoint(line);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  }
  EXPECT_EQ(list.clicked, (std::vector<int>{0, 1}));

  // Colours of the marks, read back from the screen.
  ::SetFocus(nullptr);
  list.Invalidate();
  ::UpdateWindow(list.m_hWnd);
  wintest::Pixels p = wintest::CaptureClient(list.m_hWnd);
  auto rowHas = [&](int line, COLORREF colour) {
    const int top = list.HeaderHeight() + line * list.LineHeight();
    for (int y = top; y < top + list.LineHeight() && y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.At(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(rowHas(1, RGB(255, 0, 0)));
  EXPECT_TRUE(rowHas(3, RGB(0, 192, 0)));
  EXPECT_TRUE(rowHas(4, RGB(0, 0, 192)));
  EXPECT_FALSE(rowHas(2, RGB(255, 0, 0)));

  // Below the last line the hot line is the last line; it is drawn highlighted.
  ::SetFocus(list.m_hWnd);
  RECT client;
  ::GetClientRect(list.m_hWnd, &client);
  list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(40, client.bottom - 4));
  EXPECT_EQ(list.HotLine(), 5);
  p = wintest::CaptureClient(list.m_hWnd);
  EXPECT_TRUE(rowHas(5, ::GetSysColor(COLOR_HIGHLIGHT)));
  const CPoint two = f.LinePoint(2);
  list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(two.x, two.y));
  EXPECT_EQ(list.HotLine(), 2);
}

TEST(Columns, AWiderLineWithMoreColumnsIsMeasuredAgain) {
  ListFixture f(3, 600);
  CountingList& list = f.list;
  ::UpdateWindow(list.m_hWnd);
  EXPECT_EQ(list.ColumnCount(), 3);
  const int firstWidth = list.ColumnWidth(0);
  EXPECT_GT(firstWidth, 12);
  list.special = {L"a\tb\tc\td\ta much longer fifth column text"};
  list.CListWnd::Reset();
  ::UpdateWindow(list.m_hWnd);
  wintest::Pump(20);
  ::UpdateWindow(list.m_hWnd);
  EXPECT_EQ(list.ColumnCount(), 5);
  EXPECT_GT(list.ColumnWidth(4), list.ColumnWidth(3));
  // The widths only grow while drawing: the total covers every column.
  int sum = 0;
  for (int c = 0; c < 5; ++c) sum += list.ColumnWidth(c);
  EXPECT_EQ(list.GetTotalWidth(), sum);
}

TEST(Mouse, DraggingPastTheEndLeavesThePointerWhereTheContentStopped) {
  ListFixture f(100000);
  CountingList& list = f.list;
  ASSERT_EQ(list.VerticalPosition(), 0);
  CPoint start(60, 100);
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  ASSERT_EQ(::GetCapture(), list.m_hWnd);
  // Down at the top: the content cannot follow, the pointer goes back.
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x, start.y + 50));
  EXPECT_EQ(list.VerticalPosition(), 0);
  CPoint screen = start;
  ::ClientToScreen(list.m_hWnd, &screen);
  POINT cursor;
  ::GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, screen.x);
  EXPECT_EQ(cursor.y, screen.y);
  // Up: the content follows the mouse.
  list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x, start.y - 40));
  EXPECT_EQ(list.VerticalPosition(), 40);
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(start.x, start.y - 40));
  EXPECT_EQ(::GetCapture(), (HWND) nullptr);
  EXPECT_TRUE(list.clicked.empty());
}

TEST(Keys, EscapeGoesToTheParentDeleteAndCutEmptyTheList) {
  ListFixture f(50);
  CountingList& list = f.list;
  list.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  wintest::Pump(10);
  EXPECT_EQ(f.frame.keys, (std::vector<UINT>{VK_ESCAPE}));
  list.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(list.GetLineCount(), 0);
  EXPECT_EQ(list.CachedCount(), 0);
  list.SetLines(5);
  list.Refresh();
  list.SendMessage(WM_COMMAND, MAKEWPARAM(ID_LIST_CUT, 0), 0);
  EXPECT_EQ(list.GetLineCount(), 0);
}

// Run-time class records: each class names itself and its base.
TEST(RuntimeClasses, NamesAndKinds) {
  CLogFile log;
  CLWStrArr lines;
  CountingList list(1);
  CLogWnd logWnd(&log);
  struct Case { const CObject* object; const char* name; const CRuntimeClass* kind; } cases[] = {
      {&log, "CLogFile", RUNTIME_CLASS(CObject)},
      {&lines, "CLWStrArr", RUNTIME_CLASS(CStringArray)},
      {&list, "CListWnd", RUNTIME_CLASS(CWnd)},
      {&logWnd, "CLogWnd", RUNTIME_CLASS(CListWnd)},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.object->GetRuntimeClass()->m_lpszClassName, c.name);
    EXPECT_TRUE(c.object->IsKindOf(c.kind)) << c.name;
    EXPECT_FALSE(c.object->IsKindOf(RUNTIME_CLASS(CDialog))) << c.name;
  }
}

// Stands in for the device workspace: a window class of its own that counts
// the Delete commands its list windows route to it.
class Workspace : public CWnd {
  DECLARE_DYNAMIC(Workspace)
  DECLARE_MESSAGE_MAP()
 public:
  int deletes = 0;
  void OnDelete() { ++deletes; }
};
class DerivedWorkspace : public Workspace {};
IMPLEMENT_DYNAMIC(Workspace, CWnd)
BEGIN_MESSAGE_MAP(Workspace, CWnd)
  ON_COMMAND(ID_LIST_DELETE, OnDelete)
END_MESSAGE_MAP()

TEST(Commands, DeleteInsideTheWorkspaceGoesToIt) {
  lists::Host host = lists::GetHost();
  host.deviceContainerClass = RUNTIME_CLASS(Workspace);
  lists::SetHost(host);
  DerivedWorkspace workspace;  // a class derived from it is the workspace too
  ASSERT_TRUE(workspace.CreateEx(0, nullptr, L"workspace", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
  CountingList list(20);
  ASSERT_TRUE(list.CreateList(WS_VISIBLE, CRect(0, 0, 280, 180), &workspace, 100));
  list.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  list.SendMessage(WM_COMMAND, MAKEWPARAM(ID_LIST_DELETE, 0), 0);
  EXPECT_EQ(workspace.deletes, 2);
  EXPECT_EQ(list.GetLineCount(), 20) << "the workspace decides what Delete does";
  list.DestroyWindow();
  workspace.DestroyWindow();
  // In any other window Delete empties the list itself.
  ListFixture f(20);
  f.list.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(f.list.GetLineCount(), 0);
  host.deviceContainerClass = nullptr;
  lists::SetHost(host);
}

TEST(Commands, UnhandledCommandsGoToTheMainWindowEachTime) {
  ListFixture f(5);
  wndlib::SetMainWnd(&f.frame);
  const UINT command = 40123;
  f.list.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  f.list.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  EXPECT_EQ(std::count(f.frame.commands.begin(), f.frame.commands.end(), command), 2);
  // A main window that routes commands to its view first: the view does not
  // forward the routed call back again (no endless loop).
  f.frame.commands.clear();
  f.frame.routeToChild = true;
  f.list.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  f.list.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  EXPECT_EQ(std::count(f.frame.commands.begin(), f.frame.commands.end(), command), 2);
  wndlib::SetMainWnd(nullptr);
}

TEST(Refresh, RequestsFromAnotherThreadCauseOneRefresh) {
  ListFixture f(10);
  CountingList& list = f.list;
  const int before = list.RefreshCount();
  std::thread writer([&] {
    list.SetLines(5000);
    for (int i = 0; i < 20; ++i) list.PostRefresh();
  });
  writer.join();
  wintest::Pump(30);
  EXPECT_EQ(list.RefreshCount(), before + 1);
  SCROLLINFO si{sizeof(si), SIF_RANGE};
  ::GetScrollInfo(list.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 5001 * list.LineHeight() - 1);

  // WM_SIZE posted by a writer thread does the same for the scroll range.
  std::thread sizer([&] {
    list.SetLines(20000);
    ::PostMessageW(list.m_hWnd, WM_SIZE, 0, 0);
  });
  sizer.join();
  wintest::Pump(30);
  ::GetScrollInfo(list.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nMax, 20001 * list.LineHeight() - 1);
  // Lines that appear inside the page are fetched without a scroll.
  list.SendMessage(WM_KEYDOWN, VK_HOME, 0);
  list.SetLines(20001);
  list.special.resize(1, L"new first line");
  list.CListWnd::Reset();
  EXPECT_EQ(std::wstring(list.CachedLine(0)), L"new first line");
}

// ---------------------------------------------------------------- clipboard

std::string RunClipboardProbe(const std::string& out) {
  std::wstring cmd = L"\"" + Widen(Z4_CLIPBOARD_PROBE) + L"\" \"" + Widen(out) + L"\"";
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return "cannot start probe";
  ::WaitForSingleObject(pi.hProcess, 60000);
  DWORD rc = 99;
  ::GetExitCodeProcess(pi.hProcess, &rc);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return rc == 0 ? std::string() : "probe exit code " + std::to_string(rc);
}

std::string Ansi(const std::wstring& w) {
  const int n = ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s((size_t)n, '\0');
  ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), (int)w.size(), s.data(), n, nullptr, nullptr);
  return s;
}

TEST(Clipboard, HundredThousandLinesAsATextTableReachAnotherProcess) {
  ListFixture f(100000);
  CountingList& list = f.list;
  ASSERT_TRUE(list.CopyToClipboard());
  const std::string out = PeerDir() + "/clipboard.txt";
  ASSERT_EQ(RunClipboardProbe(out), "");
  const std::string got = ReadBytes(out);
  EXPECT_EQ(got, Ansi(list.ExportText(CListWnd::ExportKind::Txt, L"")));
  EXPECT_EQ(got.rfind("+------", 0), 0u);
  EXPECT_NE(got.find("|Line 99999|"), std::string::npos);

  // Ctrl+C on a small list replaces it.
  ListFixture small(2);
  ::SetFocus(small.list.m_hWnd);
  BYTE keys[256];
  ::GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  ::SetKeyboardState(keys);
  small.list.SendMessage(WM_KEYDOWN, 'C', 0);
  keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
  const std::string smallOut = PeerDir() + "/clipboard-small.txt";
  ASSERT_EQ(RunClipboardProbe(smallOut), "");
  EXPECT_EQ(ReadBytes(smallOut),
            "+------+------+-----+\r\n"
            "|Number|Name  |Value|\r\n"
            "+------+------+-----+\r\n"
            "|Line 0|name 0|0    |\r\n"
            "|Line 1|name 1|7    |\r\n"
            "+------+------+-----+\r\n");
}

// ---------------------------------------------------------------- exports

// The same lines as check_list_exports.py expects.
const std::vector<std::wstring> kExportLines = {
    L"10:00:00.250\tSays \"hello\"\tplain",
    L"10:00:01.000\t<b>bold</b> & more\t ",  // a single blank field
    L"10:00:02.500\tshort line\x01",        // a short line with a mark
    L"10:00:03.000\tcomma, inside\t\"\"",
    L"10:00:04.000\tÄrger über Öl\tµ",
};

TEST(Exports, FilesForPythonsParsers) {
  ListFixture f(static_cast<int>(kExportLines.size()));
  f.list.special = kExportLines;
  const std::string dir = PeerDir();
  // Whole files with the byte-order mark.
  EXPECT_TRUE(f.list.ExportToFile(Widen(dir + "/list.csv").c_str(), CListWnd::ExportKind::Csv, L""));
  EXPECT_TRUE(f.list.ExportToFile(Widen(dir + "/list.html").c_str(), CListWnd::ExportKind::Html, L""));
  EXPECT_TRUE(f.list.ExportToFile(Widen(dir + "/list.txt").c_str(), CListWnd::ExportKind::Txt, L""));
  // Into a stream a report opened and started itself, with the report's prefix.
  FILE* stream = _wfopen(Widen(dir + "/report.csv").c_str(), L"wb");
  ASSERT_NE(stream, nullptr);
  fwrite("\xFF\xFE", 1, 2, stream);
  f.list.ExportCsv(stream, L",");
  fclose(stream);

  const std::string csv = ReadBytes(dir + "/list.csv");
  ASSERT_GE(csv.size(), 2u);
  EXPECT_EQ(csv.substr(0, 2), "\xFF\xFE");
  // The header line as UTF-16: every field quoted with a trailing comma.
  const std::wstring head = L"\"Number\",\"Name\",\"Value\",\r\n";
  EXPECT_EQ(csv.compare(2, head.size() * 2, std::string(reinterpret_cast<const char*>(head.data()), head.size() * 2)), 0);
}

TEST(Exports, HeaderOnlyGivesTheHeaderRowAndFrames) {
  ListFixture f(0);
  EXPECT_EQ(f.list.ExportText(CListWnd::ExportKind::Csv, L""), L"\"Number\",\"Name\",\"Value\",\r\n");
  EXPECT_EQ(f.list.ExportText(CListWnd::ExportKind::Txt, L""),
            L"+------+----+-----+\r\n|Number|Name|Value|\r\n+------+----+-----+\r\n+------+----+-----+\r\n");
  const std::wstring html = f.list.ExportText(CListWnd::ExportKind::Html, L"");
  const std::wstring tail = L"</TR>\r\n</TABLE>\r\n";
  ASSERT_GE(html.size(), tail.size());
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
}

}  // namespace
