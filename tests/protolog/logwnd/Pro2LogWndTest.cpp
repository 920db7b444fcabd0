// The log file window under Wine and Xvfb, on files a Python writer made
// from the record tables: the lines as a table with groups shown and hidden,
// their colours on the screen, a file that grows (a record written in two
// halves shows once complete) and a file that is missing or no log file yet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "protolog/logwnd/Pro2LogWnd.h"
#include "protolog/logwnd/ValuesWindow.h"
#include "workspace/views/measure/MeasureList.h"
#include "workspace/views/win/MeasureWnd.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "welddata/object/WeldSettings.h"

namespace {

constexpr uint64_t kT0 = 134173479040000000ull;  // the files' first record
constexpr uint64_t kSecond = 10000000ull;

std::string PeerFile(const std::string& name) {
  return z4test::BinaryPath("test-results/peer/protolog_logwnd/" + name);
}
std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
void WriteBytes(const std::string& path, const std::string& bytes, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << bytes;
}

// The local time text of a record time, worked out here on its own.
std::wstring LocalTime(uint64_t ft) {
  FILETIME utc{DWORD(ft), DWORD(ft >> 32)}, local;
  SYSTEMTIME st;
  ::FileTimeToLocalFileTime(&utc, &local);
  ::FileTimeToSystemTime(&local, &st);
  wchar_t text[64];
  swprintf(text, 64, L"%04d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
  return text;
}

class CFrame : public CWnd {};

// A top-level frame with the window filling it, and the group display chosen.
struct WindowFixture {
  CFrame frame;
  CPro2LogWnd list;
  DefaultWeldSettings settings;
  explicit WindowFixture(bool groups) {
    settings.useGroups = groups;
    SetWeldSettings(&settings);
    EXPECT_TRUE(frame.CreateEx(0, nullptr, L"Log file", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 900, 330,
                               nullptr, nullptr));
    RECT r;
    ::GetClientRect(frame.m_hWnd, &r);
    EXPECT_TRUE(list.CreateList(WS_VISIBLE, r, &frame, 59707));
    wintest::Pump(30);
  }
  ~WindowFixture() {
    list.DestroyWindow();
    frame.DestroyWindow();
    SetWeldSettings(nullptr);
  }
  std::vector<std::wstring> Lines() {
    CStringArray lines;
    list.GetLines(0, list.GetLineCount(), &lines);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.emplace_back(lines[i].GetString());
    return out;
  }
  // Pumps messages until the window shows `count` lines or about `ms` passed.
  bool WaitForLines(int count, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (list.GetLineCount() == count) return true;
      wintest::Pump(50);
    }
    return list.GetLineCount() == count;
  }
};

}  // namespace

TEST(Pro2LogWnd, EveryRecordKindAsATable) {
  const std::wstring path = Wide(PeerFile("every_kind.log"));
  auto t = [](int seconds) { return LocalTime(kT0 + seconds * kSecond) + L"\t"; };
  const std::wstring values = L"\"PART ONE\" (100 Measuring values * 100 ms = 10.00 s)\x05";
  {
    WindowFixture f(true);
    EXPECT_TRUE(f.list.LoadFile(path.c_str()));
    EXPECT_EQ(std::wstring(f.list.GetHeaderText()), L"Time\tMessage\tGroup\tPart\tProg.\tDetails");
    const std::vector<std::wstring> expected = {
        t(0) + L"Z4 communication has been established\t\t\t\t\x06",
        t(1) + L"Welding seam started\t5\t3\t2\t ",
        t(2) + L"Values recorded\t5\t3\t\t" + values,
        t(3) + L"Z4 displays alarm message\t5\t3\t2\t10 = OUT OF GAS\n",
        t(4) + L"Alarm message\t5\t3\t\t41 = NOMINAL VALUES MANUALLY CHANGED\n",
        t(5) + L"End of the welding seam\t5\t3\t2\t ",
        t(6) + L" ? \t ? \t ? \t ? \t ? \n",
        L" ? \t ? \t ? \t ? \t ? \t ? \n",
    };
    EXPECT_EQ(f.Lines(), expected);

    // The colours on the screen: state lines blue, alarm lines red.
    ::SetFocus(nullptr);
    f.list.SendMessage(WM_VSCROLL, SB_TOP);
    f.list.Invalidate();
    ::UpdateWindow(f.list.m_hWnd);
    wintest::Pixels p = wintest::CaptureClient(f.list.m_hWnd);
    auto rowHas = [&](int line, COLORREF colour) {
      const int top = f.list.HeaderHeight() + line * f.list.LineHeight();
      for (int y = top; y < top + f.list.LineHeight() && y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          if (p.At(x, y) == colour) return true;
      return false;
    };
    EXPECT_TRUE(rowHas(0, RGB(0, 0, 192)));
    EXPECT_TRUE(rowHas(2, RGB(0, 0, 192)));  // values: clickable blue
    EXPECT_TRUE(rowHas(3, RGB(255, 0, 0)));
    EXPECT_TRUE(rowHas(4, RGB(255, 0, 0)));
    EXPECT_FALSE(rowHas(1, RGB(255, 0, 0)));
    EXPECT_FALSE(rowHas(1, RGB(0, 0, 192)));
    wintest::SavePng(wintest::CaptureWindow(f.frame.m_hWnd),
                     z4test::BinaryPath("test-results/log-file-window.png"));
  }
  {
    WindowFixture f(false);
    EXPECT_TRUE(f.list.LoadFile(path.c_str()));
    EXPECT_EQ(std::wstring(f.list.GetHeaderText()), L"Time\tMessage\tSeam\tProg.\tDetails");
    const std::vector<std::wstring> lines = f.Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], t(1) + L"Welding seam started\t158\t2\t ");
    EXPECT_EQ(lines[2], t(2) + L"Values recorded\t158\t\t" + values);
    EXPECT_EQ(lines[3], t(3) + L"Z4 displays alarm message\t158\t2\t10 = OUT OF GAS\n");
  }
}

TEST(Pro2LogWnd, FollowsAGrowingFileAndShowsARecordOnceComplete) {
  const std::string path = z4test::ScratchDir() + "/growing.log";
  WriteBytes(path, ReadBytes(PeerFile("header_only.log")));
  WindowFixture f(true);
  EXPECT_TRUE(f.list.LoadFile(Wide(path).c_str()));
  EXPECT_EQ(f.list.GetLineCount(), 0);
  // Nothing changed: nothing read.
  EXPECT_FALSE(f.list.LoadFile(Wide(path).c_str()));

  WriteBytes(path, ReadBytes(PeerFile("grow_records.bin")), true);
  EXPECT_TRUE(f.WaitForLines(2, 4000));

  const std::string values = ReadBytes(PeerFile("grow_values.bin"));
  WriteBytes(path, values.substr(0, 100), true);  // cut inside the measurement block
  wintest::Pump(1600);
  EXPECT_EQ(f.list.GetLineCount(), 2);
  WriteBytes(path, values.substr(100, values.size() - 100 - 5), true);  // samples still short
  wintest::Pump(1600);
  EXPECT_EQ(f.list.GetLineCount(), 2);
  WriteBytes(path, values.substr(values.size() - 5), true);
  ASSERT_TRUE(f.WaitForLines(3, 4000));
  const std::vector<std::wstring> lines = f.Lines();
  EXPECT_EQ(lines[0], LocalTime(kT0) + L"\tWelding seam started\t1\t2\t1\t ");
  EXPECT_EQ(lines[2],
            LocalTime(kT0 + 2 * kSecond) +
                L"\tValues recorded\t1\t2\t\t\"SECOND\" (3 Measuring values * 100 ms = 0.30 s)\x05");
  // The list scrolled to its end as the file grew.
  EXPECT_EQ(f.list.VerticalPosition(), 0);  // three lines fit: nothing to scroll
}

TEST(Pro2LogWnd, AFileMissingOrNoLogFileYetIsTriedAgainEachSecond) {
  const std::string dir = z4test::ScratchDir();
  const std::string later = dir + "/later.log";
  std::remove(later.c_str());
  WindowFixture f(true);
  EXPECT_FALSE(f.list.LoadFile(Wide(later).c_str()));
  EXPECT_EQ(std::wstring(f.list.Path()), Wide(later));
  EXPECT_EQ(f.list.GetLineCount(), 0);
  wintest::Pump(1200);
  // The writer creates it: first a part of the header, then the rest.
  const std::string header = ReadBytes(PeerFile("header_only.log"));
  WriteBytes(later, header.substr(0, 5));
  wintest::Pump(1200);
  EXPECT_EQ(f.list.GetLineCount(), 0);
  WriteBytes(later, header.substr(5) + ReadBytes(PeerFile("grow_records.bin")), true);
  EXPECT_TRUE(f.WaitForLines(2, 4000));

  // A file that is no log file shows nothing; Reset forgets the path.
  EXPECT_FALSE(f.list.LoadFile(Wide(PeerFile("not_a_log.txt")).c_str()));
  EXPECT_EQ(f.list.GetLineCount(), 0);
  f.list.Reset();
  EXPECT_TRUE(f.list.Path().IsEmpty());
  EXPECT_TRUE(f.list.LoadFile(Wide(PeerFile("every_kind.log")).c_str()));
  EXPECT_EQ(f.list.GetLineCount(), 8);
}

// A click on a line of measured values opens them in a measurement window
// of their own, titled with the part, its time and seam; the window holds
// the record and every sample as the file has them. A click on another line
// opens nothing; the log window takes its measurement windows with it.
TEST(Pro2LogWnd, AClickOnAValuesLineOpensItsValues) {
  WindowFixture f(true);
  ASSERT_TRUE(f.list.LoadFile(Wide(PeerFile("every_kind.log")).c_str()));
  f.list.SendMessage(WM_VSCROLL, SB_TOP);
  wintest::Pump(50);
  auto click = [&](int line) {
    const int y = f.list.HeaderHeight() + line * f.list.LineHeight() + f.list.LineHeight() / 2;
    f.list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, y));
    f.list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, y));
  };
  click(1);  // a seam start
  wintest::Pump(200);
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
  click(2);
  for (int i = 0; i < 100 && CMeasureWnd::OpenWindows() == 0; ++i) wintest::Pump(50);
  ASSERT_EQ(CMeasureWnd::OpenWindows(), 1u);
  const std::wstring title = L"PART ONE - " + LocalTime(kT0 + 2 * kSecond) + L" - G5P03";
  HWND shown = wintest::FindOwnWindow(nullptr, title.c_str());
  ASSERT_NE(shown, nullptr) << "no window titled " << std::string(title.begin(), title.end());
  auto* values = dynamic_cast<CMeasureWnd*>(CWnd::FromHandlePermanent(shown));
  ASSERT_NE(values, nullptr);
  EXPECT_FALSE(values->Embedded());
  // The list: the file's device name, one record of 100 samples of the
  // writer's pattern (sample i: i, 0, 0, 0, 24, 0, 0, 1).
  const std::vector<uint8_t>& list = values->ListCopy();
  ASSERT_EQ(list.size(), 34u + 270u + 100u * 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data())), "Z4-CELL 3");
  uint32_t records = 0, count = 0;
  uint64_t time = 0;
  std::memcpy(&records, list.data() + 30, 4);
  std::memcpy(&time, list.data() + 34, 8);
  std::memcpy(&count, list.data() + 34 + 266, 4);
  EXPECT_EQ(records, 1u);
  EXPECT_EQ(time, kT0 + 2 * kSecond);
  EXPECT_EQ(list[34 + 8], 3);  // part
  EXPECT_EQ(list[34 + 9], 5);  // group + 4 x bank
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data() + 34 + 10 + 176), 8), "PART ONE");
  for (uint32_t i = 0; i < 100; ++i) {
    const uint8_t* s = list.data() + 34 + 270 + 8 * i;
    const uint8_t want[8] = {uint8_t(i), 0, 0, 0, 3 << 3, 0, 0, 1};
    ASSERT_EQ(std::memcmp(s, want, 8), 0) << "sample " << i;
  }
  f.list.DestroyWindow();
  wintest::Pump(100);
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
}

// The values of a seam without samples (the surveillance log has such
// entries): the record keeps its empty sample slot, so the list is whole
// and the window takes it.
TEST(ValuesWindow, ASeamWithoutSamplesKeepsItsEmptySampleSlot) {
  uint8_t part[256] = {};
  std::memcpy(part + 176, "EMPTY SEAM", 10);
  SeamValues v;
  v.deviceName = "Z4";
  v.time = kT0;
  v.partRecord = part;
  const std::vector<uint8_t> list = SeamValuesList(v);
  EXPECT_EQ(list.size(), 34u + 270u + 8u);
  EXPECT_TRUE(measure::ListValid(list.data(), list.size()));
  CMeasureWnd* shown = OpenValuesWindow(v, true);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->HasData());
  EXPECT_EQ(std::wstring(CWnd::WindowText(shown->m_hWnd)).substr(0, 13), L"EMPTY SEAM - ");
  CMeasureWnd::DestroyAll();
  wintest::Pump(50);
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
}
