// The activity protocol window over a real protocol file, and the
// time-stamped message list.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/lists/LineText.h"
#include "foundation/lists/LogWnd.h"
#include "foundation/lists/Z4LogWnd.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "resources/ids/lists.h"
#include "tests/foundation/lists/ListTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using liststest::PageLines;
using liststest::TestFrame;

std::wstring Widen(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}
std::wstring Text(const CString& s) {
  return std::wstring(static_cast<LPCWSTR>(s), s.GetLength());
}

// A protocol of n entries as the program writes them, without the index,
// which the protocol builds when it is opened.
std::string WriteProtocol(const std::string& name, int n) {
  const std::string path = z4test::ScratchDir() + "/" + name;
  std::remove(path.c_str());
  std::remove((path + ".NDX").c_str());
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < n; ++i) out << "2026 Dec 15\t10:00:00\tsetter\t[MSG]\t0001 - entry " << i << "\r\n";
  return path;
}

template <class W>
struct Framed {
  TestFrame frame;
  W& wnd;
  explicit Framed(W& w, int width = 560, int height = 320) : wnd(w) {
    EXPECT_TRUE(frame.CreateFrame(width, height));
    EXPECT_TRUE(wnd.CreateList(WS_VISIBLE, CRect(0, 0, 10, 10), &frame, 100));
    frame.child = &wnd;
    RECT r;
    ::GetClientRect(frame.m_hWnd, &r);
    ::SendMessageW(frame.m_hWnd, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    ::UpdateWindow(wnd.m_hWnd);
    wintest::Pump(20);
  }
  ~Framed() {
    frame.child = nullptr;
    wnd.DestroyWindow();
    frame.DestroyWindow();
  }
};

TEST(ActivityWindow, HundredThousandEntriesOpenFollowGrowthAndDelete) {
  const std::string path = WriteProtocol("activity.log", 100000);
  CLogFile log;
  ASSERT_TRUE(log.Open(Widen(path).c_str()));
  ASSERT_EQ(log.File().GetLineCount(), 100000u);

  CLogWnd wnd(&log);
  Framed<CLogWnd> f(wnd);
  const int page = PageLines(wnd);
  EXPECT_LE(wnd.LinesRead(), page);
  CStringArray columns;
  EXPECT_EQ(wnd.GetHeaderColumns(columns), 5);
  EXPECT_EQ(Text(columns[4]), L"Message");

  // The last page: only the lines that came into view are read.
  wnd.SendMessage(WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(Text(wnd.CachedLine(99999)), L"2026 Dec 15\t10:00:00\tsetter\t[MSG]\t0001 - entry 99999");
  EXPECT_LE(wnd.LinesRead(), 2 * page);

  // Entries written by another thread while the window shows the end.
  std::thread writer([&] {
    for (int i = 1; i <= 3; ++i) log.LogText(L"MSG", L"%s %d", L"grown", i);
  });
  writer.join();
  wintest::Pump(40);
  EXPECT_EQ(wnd.GetLineCount(), 100003);
  EXPECT_EQ(wnd.FirstCachedLine() + wnd.CachedCount(), 100003);
  const std::wstring last = Text(wnd.CachedLine(100002));
  EXPECT_NE(last.find(L"\t[MSG]\tgrown 3"), std::wstring::npos) << last;
  // Entries carry no marks here: the entry's line break is gone.
  EXPECT_EQ(z4::lists::LineFlags(last), 0u);

  // Delete: one entry left, the scroll range shrinks at once.
  ASSERT_TRUE(wnd.GetStyle() & WS_VSCROLL);
  wnd.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  wintest::Pump(40);
  EXPECT_EQ(wnd.GetLineCount(), 1);
  EXPECT_EQ(wnd.CachedCount(), 1);
  EXPECT_NE(Text(wnd.CachedLine(0)).find(L"0043 - Deleted LOG file (100003 Items)"), std::wstring::npos)
      << Text(wnd.CachedLine(0));
  EXPECT_FALSE(wnd.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(wnd.VerticalPosition(), 0);

  // The whole protocol as a five-column text table.
  const std::wstring table = wnd.ExportText(CListWnd::ExportKind::Txt, L"");
  EXPECT_NE(table.find(L"|Date       |Time    |"), std::wstring::npos) << table;
  EXPECT_NE(table.find(L"|Type |Message"), std::wstring::npos) << table;
  log.Close();
}

TEST(ActivityWindow, BlockReadsGiveTheSameLinesAsSingleReads) {
  const std::string path = WriteProtocol("blocks.log", 300);
  CLogFile log;
  ASSERT_TRUE(log.Open(Widen(path).c_str()));
  log.LogText(L"MSG", L"%s", L"\u00c4nderung gespeichert");  // not ASCII
  CIndexedTextFile& file = log.File();
  struct Case {
    DWORD first, count;
    INT_PTR got;
    bool ok;
  } cases[] = {
      {0, 10, 10, true}, {295, 100, 6, true}, {300, 1, 1, true}, {0, 0, 0, true}, {301, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
    CStringArray block;
    EXPECT_EQ(file.ReadLines(c.first, c.count, block) != FALSE, c.ok);
    ASSERT_EQ(block.GetSize(), c.got);
    for (INT_PTR i = 0; i < block.GetSize(); ++i) {
      CString one;
      ASSERT_TRUE(file.ReadLineAt(c.first + (DWORD)i, one));
      EXPECT_EQ(Text(block[i]), Text(one));
    }
  }
  CStringArray last;
  file.ReadLines(300, 1, last);
  EXPECT_NE(Text(last[0]).find(L"\u00c4nderung gespeichert"), std::wstring::npos);
  log.Close();
}

TEST(ActivityWindow, DeleteWhileShowingTheTopShowsTheNewEntry) {
  const std::string path = WriteProtocol("short.log", 5);
  CLogFile log;
  ASSERT_TRUE(log.Open(Widen(path).c_str()));
  CLogWnd wnd(&log);
  Framed<CLogWnd> f(wnd);
  ASSERT_EQ(wnd.CachedCount(), 5);
  // The protocol is emptied from elsewhere (the workspace's Delete): the
  // window learns it through the posted WM_SIZE only.
  log.Delete();
  wintest::Pump(40);
  EXPECT_EQ(wnd.CachedCount(), 1);
  EXPECT_NE(Text(wnd.CachedLine(0)).find(L"0043 - Deleted LOG file (5 Items)"), std::wstring::npos);
  // Entries that fit in the page appear without any scrolling.
  log.LogText(L"WRN", L"%s", L"second");
  wintest::Pump(40);
  EXPECT_EQ(wnd.CachedCount(), 2);
  EXPECT_NE(Text(wnd.CachedLine(1)).find(L"[WRN]\tsecond"), std::wstring::npos);
  log.Close();
}

// ------------------------------------------------- the server's protocol

// The program folder moved to a scratch folder of its own for one test, so
// that the window finds the server's protocol where the server writes it.
struct ScratchProgramFolder {
  std::wstring folder;
  explicit ScratchProgramFolder(const std::string& name) {
    const std::string dir = z4test::ScratchDir() + "/" + name;
    ::CreateDirectoryA(dir.c_str(), nullptr);
    folder = Widen(dir) + L"\\";
    for (const wchar_t* file : {L"Z4ToolServer.Log", L"Z4ToolServer.Log.NDX"})
      ::DeleteFileW((folder + file).c_str());
    z4::SetProgramFolderOverride(folder);
  }
  ~ScratchProgramFolder() { z4::SetProgramFolderOverride(L""); }
};

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The texts and states of the list's context menu, read while it is open.
struct MenuItem {
  std::wstring text;
  UINT state;
};
std::vector<MenuItem> g_menuSeen;

void CALLBACK ReadOpenMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = ::FindWindowW(L"#32768", nullptr);
  if (!popup) return;
  ::KillTimer(nullptr, timer);
  HMENU menu = (HMENU)::SendMessageW(popup, 0x01E1 /* MN_GETHMENU */, 0, 0);
  for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
    g_menuSeen.push_back({text, ::GetMenuState(menu, i, MF_BYPOSITION)});
  }
  ::EndMenu();
}

std::vector<MenuItem> OpenContextMenu(CListWnd& wnd) {
  g_menuSeen.clear();
  ::SetTimer(nullptr, 0, 50, ReadOpenMenu);
  wnd.SendMessage(WM_CONTEXTMENU, (WPARAM)wnd.m_hWnd, MAKELPARAM(-1, -1));
  wintest::Pump(20);
  return g_menuSeen;
}

const MenuItem* FindItem(const std::vector<MenuItem>& items, const std::wstring& text) {
  for (const MenuItem& item : items)
    if (item.text == text) return &item;
  return nullptr;
}

TEST(ActivityWindow, ShowsTheServersProtocolWhileTheServerWritesIt) {
  ScratchProgramFolder programFolder("server-protocol");
  const std::wstring serverPath = z4::ServerActivityProtocolPath();
  ASSERT_EQ(serverPath, programFolder.folder + L"Z4ToolServer.Log");
  // The server's protocol as the server keeps it: open for writing, with
  // other writers denied, all the time the window reads it.
  CLogFile server;
  ASSERT_TRUE(server.Open(serverPath.c_str()));
  server.LogText(L"INIT", L"");
  server.LogText(L"MSG", L"Program started");
  server.LogText(L"MSG", L"%s", L"Backup started");
  const std::string guiPath = WriteProtocol("users.log", 4);
  CLogFile users;
  ASSERT_TRUE(users.Open(Widen(guiPath).c_str()));

  CLogWnd wnd(&users);
  Framed<CLogWnd> f(wnd);
  ASSERT_EQ(wnd.GetLineCount(), 4);

  // The menu offers the server's protocol, unchecked.
  std::vector<MenuItem> items = OpenContextMenu(wnd);
  const MenuItem* item = FindItem(items, L"&Server's activity protocol");
  ASSERT_TRUE(item) << items.size() << " items";
  EXPECT_FALSE(item->state & MF_CHECKED);
  EXPECT_FALSE(item->state & MF_GRAYED);
  ASSERT_TRUE(FindItem(items, L"&Delete\tDel"));
  EXPECT_FALSE(FindItem(items, L"&Delete\tDel")->state & MF_GRAYED);

  // Chosen: the window shows the server's entries, five columns each.
  wnd.SendMessage(WM_COMMAND, ID_LIST_SERVER_PROTOCOL, 0);
  wintest::Pump(20);
  ASSERT_EQ(wnd.GetLineCount(), 3);
  ASSERT_EQ(wnd.CachedCount(), 3);
  EXPECT_NE(Text(wnd.CachedLine(0)).find(L"\t[INIT]"), std::wstring::npos) << Text(wnd.CachedLine(0));
  EXPECT_NE(Text(wnd.CachedLine(2)).find(L"\t[MSG]\tBackup started"), std::wstring::npos);
  CStringArray columns;
  CListWnd::SplitColumns(wnd.CachedLine(2), columns);
  EXPECT_EQ(columns.GetSize(), 5);

  // Checked now, and nothing in the menu empties the server's protocol.
  items = OpenContextMenu(wnd);
  item = FindItem(items, L"&Server's activity protocol");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->state & MF_CHECKED);
  ASSERT_TRUE(FindItem(items, L"&Delete\tDel") && FindItem(items, L"Cu&t\tCtrl+X"));
  EXPECT_TRUE(FindItem(items, L"&Delete\tDel")->state & MF_GRAYED);
  EXPECT_TRUE(FindItem(items, L"Cu&t\tCtrl+X")->state & MF_GRAYED);
  EXPECT_FALSE(FindItem(items, L"&Copy\tCtrl+C")->state & MF_GRAYED);

  // The server goes on writing: the window follows by itself.
  server.LogText(L"MSG", L"%s", L"Backup of <Z4 One> done");
  ASSERT_TRUE(wintest::PumpUntil([&] { return wnd.CachedCount() == 4; }, 30000)) << wnd.CachedCount();
  EXPECT_NE(Text(wnd.CachedLine(3)).find(L"Backup of <Z4 One> done"), std::wstring::npos);

  // The Delete key and Cut leave the server's file as it is.
  const std::string before = ReadBytes(serverPath), indexBefore = ReadBytes(serverPath + L".NDX");
  wnd.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  wnd.SendMessage(WM_COMMAND, ID_LIST_CUT, 0);
  wintest::Pump(20);
  EXPECT_EQ(ReadBytes(serverPath), before);
  EXPECT_EQ(ReadBytes(serverPath + L".NDX"), indexBefore);
  EXPECT_EQ(wnd.GetLineCount(), 4);
  EXPECT_EQ(users.File().GetLineCount(), 4u);

  // The copy is the server's protocol as a text table.
  const std::wstring table = wnd.ExportText(CListWnd::ExportKind::Txt, L"");
  EXPECT_NE(table.find(L"Backup started"), std::wstring::npos) << table;

  // Chosen again: the program's own protocol is back, the server's file free.
  wnd.SendMessage(WM_COMMAND, ID_LIST_SERVER_PROTOCOL, 0);
  wintest::Pump(20);
  EXPECT_FALSE(wnd.ShowsServerProtocol());
  EXPECT_EQ(wnd.GetLineCount(), 4);
  EXPECT_NE(Text(wnd.CachedLine(0)).find(L"0001 - entry 0"), std::wstring::npos);
  server.Close();
  EXPECT_TRUE(::DeleteFileW(serverPath.c_str())) << ::GetLastError();
  users.Close();
}

TEST(ActivityWindow, ServersProtocolNotYetWrittenAppearsOnceTheServerStarts) {
  ScratchProgramFolder programFolder("server-protocol-late");
  const std::string guiPath = WriteProtocol("users-late.log", 2);
  CLogFile users;
  ASSERT_TRUE(users.Open(Widen(guiPath).c_str()));
  CLogWnd wnd(&users);
  Framed<CLogWnd> f(wnd);
  wnd.ShowServerProtocol(true);
  wintest::Pump(20);
  // No server ran yet: an empty list under its header, nothing created.
  EXPECT_EQ(wnd.GetLineCount(), 0);
  EXPECT_EQ(::GetFileAttributesW(z4::ServerActivityProtocolPath().c_str()), INVALID_FILE_ATTRIBUTES);
  CLogFile server;
  ASSERT_TRUE(server.Open(z4::ServerActivityProtocolPath().c_str()));
  server.LogText(L"INIT", L"");
  server.LogText(L"MSG", L"Program started");
  ASSERT_TRUE(wintest::PumpUntil([&] { return wnd.CachedCount() == 2; }, 30000)) << wnd.CachedCount();
  EXPECT_NE(Text(wnd.CachedLine(1)).find(L"[MSG]\tProgram started"), std::wstring::npos);
  server.Close();
  users.Close();
}

TEST(ActivityWindow, ReaderOfAnotherWritersProtocolCountsOnlyWhatItsIndexCovers) {
  ScratchProgramFolder programFolder("server-protocol-reader");
  const std::wstring path = z4::ServerActivityProtocolPath();
  CLogFile server;
  ASSERT_TRUE(server.Open(path.c_str()));
  for (int i = 0; i < 3; ++i) server.LogText(L"MSG", L"entry %d", i);
  CIndexedTextFile reader;
  ASSERT_TRUE(reader.OpenForReading(path.c_str()));
  EXPECT_EQ(reader.GetLineCount(), 3u);
  // Never written through the reader.
  EXPECT_FALSE(reader.AppendLine(L"not mine\n"));
  reader.Clear();
  EXPECT_EQ(ReadBytes(path).size(), [&] {
    CString line;
    size_t bytes = 0;
    for (DWORD i = 0; i < 3; ++i) {
      EXPECT_TRUE(reader.ReadLineAt(i, line));
      bytes += size_t(line.GetLength()) + 2;  // ASCII entries, CR LF each
    }
    return bytes;
  }());
  server.Close();
  // An index that stops short of its data (its writer stopped between the two
  // writes of an append) gives the lines it covers.
  {
    std::ofstream index(std::filesystem::path(path + L".NDX"), std::ios::binary | std::ios::app);
    const char extra[4] = {char(0xFF), char(0xFF), 0, 0};  // an offset past the covered data
    index.write(extra, 4);
  }
  ASSERT_TRUE(reader.OpenForReading(path.c_str()));
  EXPECT_EQ(reader.GetLineCount(), 3u);
  // No index at all: nothing to read, and nothing made.
  ::DeleteFileW((path + L".NDX").c_str());
  EXPECT_FALSE(reader.OpenForReading(path.c_str()));
  EXPECT_EQ(reader.GetLineCount(), 0u);
  EXPECT_EQ(::GetFileAttributesW((path + L".NDX").c_str()), INVALID_FILE_ATTRIBUTES);
  reader.Close();
}

// ---------------------------------------------------------------- message list

FILETIME UtcOfLocal(WORD hour, WORD minute, WORD second, WORD ms) {
  SYSTEMTIME st{2026, 12, 2, 15, hour, minute, second, ms};
  FILETIME local{}, utc{};
  ::SystemTimeToFileTime(&st, &local);
  ::LocalFileTimeToFileTime(&local, &utc);
  return utc;
}

TEST(MessageList, LinesAreStampedWithTheLocalTimeOfTheirTick) {
  CZ4LogWnd list;
  list.SetBaseTime(UtcOfLocal(10, 0, 0, 250), 5000);
  list.AddLine(L"Port COM3 opened", 6500);
  list.AddLine(L"after the tick wrapped", 5000 + 3600000);
  CStringArray lines;
  ASSERT_TRUE(list.GetLines(0, 5, &lines));
  ASSERT_EQ(lines.GetSize(), 2);
  EXPECT_EQ(Text(lines[0]), L"10:00:01.750\tPort COM3 opened");
  EXPECT_EQ(Text(lines[1]), L"11:00:00.250\tafter the tick wrapped");
  EXPECT_EQ(Text(list.GetHeaderText()), L"Time\tMessage");
}

TEST(MessageList, LinesFromManyThreadsAndTrimming) {
  CZ4LogWnd list;
  Framed<CZ4LogWnd> f(list, 400, 200);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 500; ++i)
        list.AddLine((L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i)).c_str(),
                     ::timeGetTime());
    });
  for (auto& t : threads) t.join();
  wintest::Pump(40);
  EXPECT_EQ(list.GetLineCount(), 2000);
  EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);

  // Past the upper limit the oldest lines go, down to the trim target.
  const std::wstring body(4000, L'x');
  for (int i = 0; i < 300; ++i) list.AddLine((std::to_wstring(i) + L" " + body).c_str(), ::timeGetTime());
  EXPECT_LE(list.StoredLength(), 0x110000u);
  EXPECT_LT(list.GetLineCount(), 2300);
  CStringArray firstLine;
  list.GetLines(0, 1, &firstLine);
  ASSERT_EQ(firstLine.GetSize(), 1);
  EXPECT_EQ(Text(firstLine[0]).find(L"thread "), std::wstring::npos);  // the oldest went first
  list.AddLine(L"newest", ::timeGetTime());
  CStringArray lastLine;
  list.GetLines(list.GetLineCount() - 1, 1, &lastLine);
  ASSERT_EQ(lastLine.GetSize(), 1);
  EXPECT_NE(Text(lastLine[0]).find(L"\tnewest"), std::wstring::npos);
  wintest::Pump(20);

  // Delete empties the list.
  list.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(list.GetLineCount(), 0);
  EXPECT_EQ(list.StoredLength(), 0u);
}

TEST(MessageList, EscapeHidesAPopUpList) {
  CZ4LogWnd list;
  ASSERT_TRUE(list.CreateEx(WS_EX_TOOLWINDOW, nullptr, L"", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                            nullptr));
  EXPECT_EQ(list.SendMessage(WM_GETDLGCODE), (LRESULT)DLGC_WANTALLKEYS);
  list.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(list.IsWindowVisible());
  list.DestroyWindow();
}

}  // namespace
