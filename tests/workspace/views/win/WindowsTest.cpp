// The measurement window in both forms, the alarm list, and the tables and
// pictures they write (read back by check_exports.py).
#include <windows.h>

#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/listexport/Utf16File.h"
#include "foundation/ui/Placement.h"
#include "tests/workspace/views/win/MeasureFixtures.h"
#include "welddata/view/ImageEncoders.h"
#include "welddata/view/SchweissView.h"
#include "workspace/views/win/AlarmWnd.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/MessView.h"

namespace {
// Drives the measurement window, the alarm window and the diagram's export through real Win32
// windows, with record lists and alarm blocks built in memory as raw bytes. Most tests follow one
// path: create the window in a frame, hand it a block, then read back its controls or send it the
// messages a user would cause. Exports go through a chooser lambda in place of the dialog. This
// helper stores table text as bytes in binary mode, since text mode would add bytes to the UTF-16
// data. It closes the file even after a short write and reports either failure.
bool WriteFileBytes(const char* path, const std::string& bytes) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
using GdiPlus = GdiPlusSession;
// Bank 1, group 2, part 5 (key 6) by its own bytes.
std::vector<uint8_t> ThreeRecords() {
  // The sample counts differ (12, 7 and the default of 40), so the diagram's count tells which
  // record is shown.
  auto third = SeamRecord(5, 6);
  return MeasureListOf({SeamRecord(1, 0, 12), SeamRecord(2, 1, 7), third});
}
}  // namespace

// Runs once with groups and once without. The embedded form opens on the last record, unlike the
// stand-alone form, which opens on the first.
TEST(MeasureWnd, EmbeddedListOfThreeRecordsShowsTheThird) {
  ViewFrame frame;
  for (bool groups : {true, false}) {
    CMeasureWnd wnd(groups);
    ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
    MoveWindow(wnd.m_hWnd, 0, 0, 1000, 800, TRUE);
    auto list = ThreeRecords();
    ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
    EXPECT_EQ(wnd.RecordList().GetCount(), 3);
    EXPECT_EQ(wnd.RecordList().GetCurSel(), 2);
    std::wstring line = wnd.RecordList().GetLBText(2);
    // The first 40 characters of a line are skipped and just the part's position is compared.
    // Without groups, the part number is counted through at 31 parts to a group: group 6, part 5
    // gives 6 * 31 + 5 = 191.
    EXPECT_EQ(line.substr(40), groups ? L" | Group:06 Teil:05" : L" | Group:00 Teil:191") << line;
    EXPECT_EQ(wnd.Diagram().Count(), 40u);
    EXPECT_TRUE(IsWindowVisible(wnd.Diagram().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(wnd.Sheet().m_hWnd));
    int bank = -1, group = -1, part = -1;
    ASSERT_TRUE(wnd.GetSelectedRecordPart(&bank, &group, &part));
    // Bank and group are returned apart, with four groups to a bank: bank 1, group 2 gives 2 + 4 *
    // 1 = 6.
    EXPECT_EQ(group + 4 * bank, 6);
    EXPECT_EQ(part, 5);
    std::wstring name;
    ASSERT_TRUE(wnd.GetPartName(name));
    EXPECT_EQ(name, L"SEAM A:1/2");
    // The tab "Part" shows the sheet read-only.
    wnd.SelectTab(1);
    EXPECT_TRUE(IsWindowVisible(wnd.Sheet().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(wnd.Diagram().m_hWnd));
    EXPECT_FALSE(wnd.Sheet().IsModified());
    EXPECT_TRUE(wnd.Sheet().Sheet().ReadOnly());
    // Choosing the first record shows it.
    wnd.RecordList().SetCurSel(0);
    // Setting the selection from code sends no notification, so the test sends the one a user's
    // choice would cause.
    SendMessageW(wnd.m_hWnd, WM_COMMAND, MAKEWPARAM(CMeasureWnd::kRecordListId, CBN_SELENDOK),
                 LPARAM(wnd.RecordList().m_hWnd));
    EXPECT_EQ(wnd.Diagram().Count(), 12u);
    // Esc does nothing embedded.
    SendMessageW(wnd.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    wintest::Pump(20);
    EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    // Byte 123 bit 0x20 takes bank, group and part from the part record.
    uint8_t* rec = list.data() + 34;
    rec[10 + 123] = 0x20;
    // Upper three bits group 1, lower five bits part 9. With bank 2 from the next byte, the group
    // shown is 4 * 2 + 1 = 9, and the number without groups is 9 * 31 + 9 = 288.
    rec[10 + 161] = uint8_t(1 << 5 | 9);
    rec[10 + 162] = 2;
    // The changed buffer has to be handed over again for the list's lines to be built anew.
    ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
    EXPECT_EQ(wnd.RecordList().GetLBText(0).substr(40),
              groups ? L" | Group:09 Teil:09" : L" | Group:00 Teil:288");
    wnd.DestroyWindow();
  }
}

// Separates a refused list from an empty one. A null pointer or a list one byte short makes
// SetData return false, while a list without records is accepted and leaves the window without
// data.
TEST(MeasureWnd, RefusedAndEmptyLists) {
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  auto list = ThreeRecords();
  EXPECT_FALSE(wnd.SetData(nullptr, 0));
  EXPECT_FALSE(wnd.SetData(list.data(), list.size() - 1));
  EXPECT_FALSE(wnd.HasData());
  // Real data goes in first, so the empty list that follows has to clear something: the lines, the
  // tabs and the diagram.
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  EXPECT_TRUE(wnd.HasData());
  auto empty = MeasureListOf({});
  EXPECT_TRUE(wnd.SetData(empty.data(), empty.size()));
  EXPECT_FALSE(wnd.HasData());
  EXPECT_EQ(wnd.RecordList().GetCount(), 0);
  EXPECT_FALSE(IsWindowEnabled(wnd.Tabs().m_hWnd));
  EXPECT_FALSE(IsWindowVisible(wnd.Diagram().m_hWnd));
  // A cut that leaves no samples: the diagram refuses the record, the list stays walkable.
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  // The third record is shown and has 40 samples, so this cut takes them all.
  SendMessageW(wnd.m_hWnd, CMessView::WM_CUT_SAMPLES, 0, 40);
  EXPECT_FALSE(wnd.Diagram().HasRecord());
  // Asks for a record from the window's own copy of the list, which must still be found after the
  // cut has shortened it.
  EXPECT_NE(CMeasureWnd::GetRecord(wnd.ListCopy().data(), wnd.ListCopy().size(), 1), nullptr);
  wnd.DestroyWindow();
}

// These windows are created with new and not deleted here. After a window is closed, the test
// works with its saved handle or the static count and no longer touches the object.
TEST(MeasureWnd, StandAloneClosesOnEscapeKeepsItsPlacementAndDestroyAllEndsEveryWindow) {
  char ini[MAX_PATH];
  GetFullPathNameA("measure_placement.ini", MAX_PATH, ini, nullptr);
  // Starts without stored placements, so a position from an earlier run cannot make the later
  // checks pass.
  DeleteFileA(ini);
  wchar_t wini[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, ini, -1, wini, MAX_PATH);
  CIniPlacementProfile profile(wini);
  SetPlacementProfile(&profile);
  auto list = ThreeRecords();
  auto* first = new CMeasureWnd();
  ASSERT_TRUE(first->CreateStandAlone(L"Seam A"));
  ASSERT_TRUE(first->SetData(list.data(), list.size()));
  EXPECT_EQ(first->Diagram().Count(), 12u);  // the stand-alone form shows the first record
  // True even though the profile is still empty.
  EXPECT_TRUE(first->RestorePosition());
  SetWindowPos(first->m_hWnd, nullptr, 33, 44, 640, 480, SWP_NOZORDER);
  // Saved before Esc, because the object must not be asked for its handle after the window has
  // closed.
  HWND h = first->m_hWnd;
  SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, 0);
  wintest::Pump(100);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
  auto* second = new CMeasureWnd();
  ASSERT_TRUE(second->CreateStandAlone(L"Seam B"));
  EXPECT_TRUE(second->RestorePosition());
  RECT r{};
  GetWindowRect(second->m_hWnd, &r);
  // The second window has another title yet opens where the first was closed, so the placement is
  // not kept per title.
  EXPECT_EQ(r.left, 33);
  EXPECT_EQ(r.top, 44);
  EXPECT_EQ(r.right - r.left, 640);
  auto* third = new CMeasureWnd();
  ASSERT_TRUE(third->CreateStandAlone(L"Seam C"));
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 2u);
  CMeasureWnd::DestroyAll();
  EXPECT_EQ(CMeasureWnd::OpenWindows(), 0u);
  // The profile is a local object; the global pointer to it must be cleared before the test ends.
  SetPlacementProfile(nullptr);
}

// Prints the page with diagram and sheet, with the sheet alone and with the diagram alone, and
// compares the sizes. The order of the flags is diagram, then sheet.
TEST(MeasureWnd, StandAlonePagesOnAMetafile) {
  GdiPlus gdiplus;
  auto list = ThreeRecords();
  auto* wnd = new CMeasureWnd();
  ASSERT_TRUE(wnd->CreateStandAlone(L"Seam title"));
  ASSERT_TRUE(wnd->SetData(list.data(), list.size()));
  HDC screen = GetDC(nullptr);
  SIZE both{}, part{}, values{};
  for (auto [diagram, sheet, out] :
       {std::tuple{true, true, &both}, std::tuple{false, true, &part}, std::tuple{true, false, &values}}) {
    HDC emf = CreateEnhMetaFileW(screen, nullptr, nullptr, nullptr);
    *out = wnd->PrintPage(emf, diagram, sheet);
    // Just the returned size matters, so the metafile is closed and thrown away at once. It must
    // be closed first, as that is what yields the handle to delete.
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));
  }
  ReleaseDC(nullptr, screen);
  SIZE sheet = wnd->Sheet().SheetSize();
  EXPECT_GT(values.cy, 768 / 2);
  // The sheet is indented by 10 on the page, so the page is at least that much wider.
  EXPECT_GE(part.cx, sheet.cx + 10);
  // Half the sheet's height is a loose margin: it shows that the sheet stands below the diagram
  // without fixing the spacing between them.
  EXPECT_GT(both.cy, values.cy + sheet.cy / 2);
  EXPECT_GT(both.cy, part.cy);
  wnd->DestroyWindow();
}

// Fills the list with three alarms, once with group and part in two columns and once with both in
// one. Then it checks the cells, the selection and the refusal of a damaged block, and writes the
// tables for the script.
TEST(AlarmWnd, LinesColumnsSelectionAndTables) {
  ViewFrame frame;
  const uint64_t k2026 = 116444736000000000ULL + 1765800000ULL * 10000000ULL;
  // The first alarm carries 2 << 5 | 9 = 73, which is group 2, part 9. The last lies one day
  // before 1970, so times earlier than that have to be formatted too.
  auto block = AlarmBlockOf({{k2026, uint8_t(2 << 5 | 9), 0x30, 0x0003},
                             {k2026 + 600000000ULL, uint8_t(1 << 5 | 4), 3, 0x0000},
                             {116444736000000000ULL - 864000000000ULL, 7, 1, 0x0002}});  // 1969/12/31
  for (bool groups : {true, false}) {
    CAlarmWnd wnd(groups);
    ASSERT_TRUE(wnd.CreateView(&frame.wrapper, 1));
    MoveWindow(wnd.m_hWnd, 0, 0, 900, 400, TRUE);
    wnd.Fill(block.data(), block.size());
    CListCtrl& l = wnd.List();
    ASSERT_EQ(l.GetItemCount(), 3);
    EXPECT_EQ(wnd.Columns(), groups ? 5 : 4);
    // Without groups there is one column fewer, so program and message each move one to the left.
    int message = groups ? 4 : 3, program = groups ? 3 : 2;
    EXPECT_EQ(l.GetItemText(0, message), L"31 = WIRE FEED PROBLEM");
    EXPECT_EQ(l.GetItemText(1, message), L"46 = unknown error");
    // The oldest alarm stays in the last row: the list keeps the block's order and does not sort
    // by time.
    EXPECT_EQ(l.GetItemText(2, message), L"10 = OUT OF GAS");
    EXPECT_EQ(l.GetItemText(0, program), L"-");
    EXPECT_EQ(l.GetItemText(1, program), L"3");
    if (groups) {
      EXPECT_EQ(l.GetItemText(0, 1), L"2");
      EXPECT_EQ(l.GetItemText(0, 2), L"9");
    } else {
      // Not the raw byte 73 but the number counted through at 31 parts to a group: 2 * 31 + 9 =
      // 71.
      EXPECT_EQ(l.GetItemText(0, 1), L"71");
    }
    EXPECT_EQ(l.GetItemText(2, 0).substr(0, 4), L"1969");
    // Filling selects the first row, which is why two rows are selected once row 2 is added below.
    EXPECT_EQ(l.GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(wnd.GetSelection(nullptr), DWORD(ERROR_INVALID_PARAMETER));
    l.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // The first element carries the buffer's room in and the number of selected rows out. If the
    // room is too small, the call fails but still tells that two rows are selected.
    uint32_t small[1] = {1};
    EXPECT_EQ(wnd.GetSelection(small), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(small[0], 2u);
    uint32_t buffer[4] = {3};
    EXPECT_EQ(wnd.GetSelection(buffer), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(buffer[0], 2u);
    // The row indices follow the count in ascending order: rows 0 and 2.
    EXPECT_EQ(buffer[1], 0u);
    EXPECT_EQ(buffer[2], 2u);
    SetFocus(frame.hwnd);
    // The count depends on the keyboard focus: -1 while the focus is elsewhere, the number of
    // selected rows once the alarm window has it.
    EXPECT_EQ(wnd.GetSelectedCount(), -1);
    SetFocus(wnd.m_hWnd);
    EXPECT_EQ(wnd.GetSelectedCount(), 2);
    std::string suffix = groups ? "groups" : "seams";
    namespace lx = z4::listexport;
    EXPECT_TRUE(
        WriteFileBytes(("measure_alarms_" + suffix + ".csv").c_str(), lx::Utf16LeWithBom(wnd.Csv(L""))));
    EXPECT_TRUE(
        WriteFileBytes(("measure_alarms_" + suffix + ".htm").c_str(), lx::Utf16LeWithBom(wnd.Html())));
    EXPECT_TRUE(
        WriteFileBytes(("measure_alarms_" + suffix + ".txt").c_str(), lx::Utf16LeWithBom(wnd.Text(L""))));
    // A block whose count runs past its bytes adds nothing.
    wnd.Clear();
    wnd.Fill(block.data(), block.size() - 1);
    EXPECT_EQ(l.GetItemCount(), 0);
    wnd.Fill(nullptr, 0);
    EXPECT_EQ(l.GetItemCount(), 0);
    wnd.DestroyWindow();
  }
}

// No cell is cut, and the message column reaches the window's right edge
// as the window grows; a window too narrow scrolls rather than cut it.
TEST(AlarmWnd, TheMessageColumnTakesTheRoomLeftAndNoCellIsCut) {
  ViewFrame frame;
  const uint64_t k2026 = 116444736000000000ULL + 1765800000ULL * 10000000ULL;
  auto block = AlarmBlockOf({{k2026, uint8_t(2 << 5 | 9), 0x30, 0x0003},
                             {k2026 + 600000000ULL, uint8_t(1 << 5 | 4), 3, 0x0000},
                             {k2026 + 900000000ULL, uint8_t(1 << 5 | 4), 3, 0x0028}});
  CAlarmWnd wnd(true);
  ASSERT_TRUE(wnd.CreateView(&frame.wrapper, 1));
  MoveWindow(wnd.m_hWnd, 0, 0, 900, 400, TRUE);
  wnd.Fill(block.data(), block.size());
  CListCtrl& l = wnd.List();
  const int last = wnd.Columns() - 1;
  // Measures with the list's own font. The result leaves out the cell's padding, so a column has
  // to be wider than its text and not just equal to it.
  auto width = [&](const std::wstring& text) {
    return int(l.SendMessage(LVM_GETSTRINGWIDTHW, 0, LPARAM(text.c_str())));
  };
  auto columnsRight = [&] {
    int right = 0;
    for (int c = 0; c <= last; ++c) right += l.GetColumnWidth(c);
    return right;
  };
  // Goes from 900 up to 1400 and then down to 260, so the message column has to grow and also give
  // the room back.
  for (int cx : {900, 1400, 260}) {
    MoveWindow(wnd.m_hWnd, 0, 0, cx, 400, TRUE);
    RECT client{};
    ::GetClientRect(l.m_hWnd, &client);
    for (int row = 0; row < l.GetItemCount(); ++row)
      for (int c = 0; c <= last; ++c)
        EXPECT_LT(width(l.GetItemText(row, c)), l.GetColumnWidth(c))
            << "window " << cx << ", row " << row << ", column " << c;
    // In the wide windows the columns end exactly at the client edge. At 260 the texts need more
    // than that, so the sum is larger and the list scrolls.
    if (cx >= 900)
      EXPECT_EQ(columnsRight(), client.right) << "window " << cx;
    else
      EXPECT_GT(columnsRight(), client.right) << "window " << cx;
  }
  wnd.DestroyWindow();
}

TEST(MessViewExport, TablesAndPicturesThroughTheDialogSeam) {
  GdiPlus gdiplus;
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  MoveWindow(wnd.m_hWnd, 0, 0, 1000, 800, TRUE);
  auto list = MeasureListOf({SeamRecord()});
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  CMessView& view = wnd.Diagram();
  std::vector<std::wstring> offered;
  int next = 0;
  // The order matches the filter numbers: index 0 is filter 1, the web page, and index 4 is filter
  // 5, the metafile.
  const wchar_t* files[] = {L"measure_export.htm", L"measure_export.txt", L"measure_export.csv",
                            L"measure_export.bmp", L"measure_export.emf"};
  view.SetSaveChooser([&](HWND, std::wstring& path, int& filter) {
    offered.push_back(path);
    filter = next + 1;
    path = files[next];
    return true;
  });
  unsigned errors = 0;
  view.SetErrorReporter([&](HWND, unsigned) { ++errors; });
  // The chooser holds next by reference, so the loop itself picks the file and filter for each
  // export.
  for (next = 0; next < 5; ++next) EXPECT_TRUE(view.Export()) << next;
  EXPECT_EQ(errors, 0u);
  // The default name is the part's name made valid.
  ASSERT_FALSE(offered.empty());
  // If the offer has no folder, the search gives npos; adding 1 wraps to 0 and the whole text is
  // taken.
  std::wstring name = offered[0].substr(offered[0].find_last_of(L'\\') + 1);
  EXPECT_EQ(name, L"SEAM A_1_2");
  // A picture that cannot be written is reported.
  view.SetSaveChooser([&](HWND, std::wstring& path, int& filter) {
    filter = 4;
    path = L"no_such_folder\\x.bmp";
    return true;
  });
  EXPECT_FALSE(view.Export());
  EXPECT_EQ(errors, 1u);
}

namespace {
// Collects the quality of each picture save. Observe is static and has no object to write to, so
// the list is static too and must be emptied before each use.
struct SeenEncoderSave {
  static inline std::vector<ULONG> qualities;
  static void Observe(const CLSID&, ULONG quality) { qualities.push_back(quality); }
};
}  // namespace

// The diagram as a picture through the image encoders: JPEG hands the
// encoder quality 90, PNG (a later encoder) no parameters; both files are
// read back by check_exports.py.
TEST(MessViewExport, JpegAtQuality90AndPngWithoutParameters) {
  GdiPlus gdiplus;
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  MoveWindow(wnd.m_hWnd, 0, 0, 1000, 800, TRUE);
  auto list = MeasureListOf({SeamRecord()});
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  const std::vector<ImageEncoder> encoders = ImageEncoders();
  // 0 stands for not found. It also rules out the first encoder, which the filter numbers from 6
  // on do not reach.
  size_t jpeg = 0, png = 0;
  for (size_t i = 0; i < encoders.size(); ++i) {
    if (encoders[i].mime == L"image/jpeg") jpeg = i;
    if (encoders[i].mime == L"image/png") png = i;
  }
  ASSERT_GT(jpeg, 0u);
  ASSERT_GT(png, 0u);
  CMessView& view = wnd.Diagram();
  unsigned errors = 0;
  view.SetErrorReporter([&](HWND, unsigned) { ++errors; });
  SetEncoderSaveObserver(SeenEncoderSave::Observe);
  // The filters from 6 on are the encoders from the second one on.
  struct Case {
    size_t encoder;
    const wchar_t* file;
    ULONG quality;
  };
  for (const Case& c : {Case{jpeg, L"measure_export.jpg", 90}, Case{png, L"measure_export.png", 0}}) {
    SeenEncoderSave::qualities.clear();
    view.SetSaveChooser([&](HWND, std::wstring& path, int& filter) {
      // Encoder 1 becomes filter 6, encoder 2 becomes filter 7, and so on.
      filter = int(5 + c.encoder);
      path = c.file;
      return true;
    });
    EXPECT_TRUE(view.Export());
    // Comparing the whole list also proves that one export calls the encoder exactly once; a
    // quality of 0 stands for no parameters.
    EXPECT_EQ(SeenEncoderSave::qualities, std::vector<ULONG>{c.quality});
  }
  // The observer is global, so it is removed before other tests save pictures.
  SetEncoderSaveObserver(nullptr);
  EXPECT_EQ(errors, 0u);
}
