/*
 * Drives a CSchweissView inside a TestFrame by window messages and by its own calls, then checks
 * what comes out: record bytes, clipboard blocks, exported files, and pixels read back from the
 * screen. A 256-byte part from PlausiblePart goes in through SetData; edits, pastes and exports
 * act on it, and Sheet().Record() or the file read back gives the result to compare. The view is
 * created before any data is set, and undo is attached once the first record is in. The clipboard,
 * the files in the working directory and some static members are shared, so tests set them up
 * before relying on them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <objidl.h>
#include <gdiplus.h>

#include "foundation/datafile/CheckedDataFile.h"
#include "welddata/layout/CellLook.h"
#include "welddata/view/ImageEncoders.h"
#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "tests/welddata/view/ViewFixture.h"

namespace {

// Copies the clipboard block of one format. The result is empty both when the clipboard can't be
// opened and when it lacks the format, so callers check the size before the contents.
std::vector<uint8_t> ClipboardPart(UINT format) {
  std::vector<uint8_t> bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  // The clipboard keeps ownership of the handle: it is locked, copied and unlocked before
  // CloseClipboard, and not freed here.
  if (HANDLE h = GetClipboardData(format)) {
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(h));
    bytes.assign(p, p + GlobalSize(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return bytes;
}

// Leaves exactly one format on the clipboard, with n bytes of data. The ASSERT returns from this
// helper only; the calling test goes on, with the failure recorded.
void PutClipboard(UINT format, const void* data, size_t n) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // SetClipboardData needs movable memory. Once it succeeds the system owns the block, so there is
  // no GlobalFree here.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  memcpy(GlobalLock(h), data, n);
  GlobalUnlock(h);
  SetClipboardData(format, h);
  CloseClipboard();
}


// Reads in binary mode, so byte order marks and line ends arrive untranslated. A file that can't
// be opened gives an empty string, as an empty file does.
std::string ReadAll(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return {};
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

}  // namespace

TEST(SchweissView, ASmallSheetIsCentredWithoutScrollBarsAndEscapeReachesTheParent) {
  TestFrame frame;
  CSchweissView view;
  RECT rc{0, 0, 1180, 860};
  ASSERT_TRUE(view.CreateView(&frame.wrapper, rc, 100));
  Rec r = PlausiblePart(10);
  view.SetData(r.b);
  Pump();
  UpdateWindow(view.m_hWnd);
  SIZE s = view.SheetSize();
  ASSERT_GT(s.cx, 0);
  RECT client;
  GetClientRect(view.m_hWnd, &client);
  POINT o = view.SheetOrigin();
  // Only a sheet smaller than the client area is centred. With a client 1180 wide and a sheet 1000
  // wide the origin is (1180 - 1000) / 2 = 90; an odd remainder is rounded down.
  if (s.cx < client.right) {
    EXPECT_EQ(o.x, (client.right - s.cx) / 2);
  }
  if (s.cy < client.bottom) {
    EXPECT_EQ(o.y, (client.bottom - s.cy) / 2);
    EXPECT_FALSE(GetWindowLongW(view.m_hWnd, GWL_STYLE) & WS_VSCROLL);
  }
  // The sheet's editable cell on the screen in its colour, the margin in
  // the sheet background.
  InvalidateRect(view.m_hWnd, nullptr, FALSE);
  // UpdateWindow paints before it returns, so the pixels read next belong to the finished picture.
  UpdateWindow(view.m_hWnd);
  EXPECT_EQ(ScreenPixel(view.m_hWnd, 1, 1), 0xFFFFFFu);
  const auto& cells = view.Sheet().Cells();
  for (const DispRect& c : cells)
    if ((c.state & State::Editable) && c.kind == 6) {
      // Cell coordinates are relative to the sheet, hence the added origin. Halving row + rowSpan
      // gives the middle only because rowSpan is used as an edge coordinate, not as a height. One
      // matching cell is enough.
      EXPECT_EQ(ScreenPixel(view.m_hWnd, o.x + c.column - 2, o.y + (c.row + c.rowSpan) / 2), 0xCCCCCCu);
      break;
    }
  // The counter is static and outlives each TestFrame, so it is cleared before the key is sent.
  TestFrame::escapes = 0;
  SendMessageW(view.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(TestFrame::escapes, 1);
  // The settings message is answered.
  EXPECT_EQ(SendMessageW(view.m_hWnd, RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE"), 0, 0), 1);
  view.DestroyWindow();
}

TEST(SchweissView, CopyPasteUndoRedoOfWholeParts) {
  TestFrame frame;
  CSchweissView view;
  RECT rc{0, 0, 800, 600};
  ASSERT_TRUE(view.CreateView(&frame.wrapper, rc, 100));
  Rec original = PlausiblePart(0);
  view.SetData(original.b);
  view.SetOriginal(original.b);
  view.AttachUndo();
  ASSERT_TRUE(view.CanCopy());
  view.OnEditCopy();
  // The part travels under the view's own clipboard format as the bare 256 bytes of the record,
  // with no header.
  std::vector<uint8_t> copied = ClipboardPart(view.PartFormat());
  ASSERT_EQ(copied.size(), 256u);
  EXPECT_EQ(memcmp(copied.data(), view.Sheet().Record(), 256), 0);

  // Another part pasted over it is marked against the replaced record.
  Rec other = PlausiblePart(0);
  // Adding 5 modulo 256 makes this byte differ from the original whatever its value, so the paste
  // shows in the record and in the cell at offset 120.
  other[120] = uint8_t(original[120] + 5);
  other.Text(176, "Pasted", 20);
  PutClipboard(view.PartFormat(), other.b, 256);
  ASSERT_TRUE(view.CanPaste());
  view.OnEditPaste();
  EXPECT_EQ(view.Sheet().Record()[120], other[120]);
  EXPECT_TRUE(view.IsModified());
  int cell = FindCell(view.Sheet(), 6, 120);
  ASSERT_GE(cell, 0);
  EXPECT_TRUE(view.Sheet().Cells()[size_t(cell)].state & State::ChangedAgainstReference);
  // Undo brings the replaced record back byte for byte, Redo the paste.
  uint8_t shownBefore[256];
  memcpy(shownBefore, original.b, 256);
  ASSERT_TRUE(view.CanUndo());
  view.OnEditUndo();
  // Compared with the bytes copied earlier, which are what the view held just before the paste.
  EXPECT_EQ(memcmp(view.Sheet().Record(), copied.data(), 256), 0);
  ASSERT_TRUE(view.CanRedo());
  view.OnEditRedo();
  EXPECT_EQ(view.Sheet().Record()[120], other[120]);

  // A block shorter than a record is refused.
  Rec before = other;
  // Takes the record as shown now, so the comparison after the refused paste proves that not one
  // byte was written.
  memcpy(before.b, view.Sheet().Record(), 256);
  // 100 of the 256 bytes under the right format: only the length can be the reason to refuse it.
  PutClipboard(view.PartFormat(), other.b, 100);
  view.OnEditPaste();
  EXPECT_EQ(memcmp(view.Sheet().Record(), before.b, 256), 0);

  // A settings block: no copy, no paste; read-only: no paste.
  uint8_t block[256];
  memset(block, 0x20, sizeof block);
  view.SetDeviceData(block);
  EXPECT_FALSE(view.CanCopy());
  // A complete part is on the clipboard, so the refusal comes from the settings block being shown
  // and not from the contents.
  PutClipboard(view.PartFormat(), other.b, 256);
  EXPECT_FALSE(view.CanPaste());
  // Showing a part again removes that reason; with the same clipboard, read-only is what now
  // blocks the paste.
  view.SetData(original.b);
  view.SetReadOnly(true);
  EXPECT_FALSE(view.CanPaste());
  view.DestroyWindow();
}

TEST(SchweissView, ExportsThroughTheSaveSeam) {
  TestFrame frame;
  CSchweissView view;
  RECT rc{0, 0, 800, 600};
  ASSERT_TRUE(view.CreateView(&frame.wrapper, rc, 100));
  Rec r = PlausiblePart(0);
  view.SetData(r.b);
  std::wstring chosen;
  int calls = 0;
  std::wstring target;
  int filter = 1;
  // Stands in for the save dialog: it gets the proposed path and filter by reference, notes the
  // path and puts in the test's answer. Since target and filter are captured by reference, setting
  // them before each SaveToFile is enough to steer the next export.
  view.SetSaveChooser([&](HWND, std::wstring& path, int& index) {
    ++calls;
    chosen = path;
    path = target;
    index = filter;
    return true;
  });
  target = L"welddata_view_part.z4b";
  ASSERT_TRUE(view.SaveToFile());
  // The sheet's name as the default file name, in the program's folder
  // while no export has gone elsewhere.
  ASSERT_GT(chosen.size(), 9u);
  // Nine characters are the backslash and the eight of "Part one"; the folder before them depends
  // on where the program runs.
  EXPECT_EQ(chosen.substr(chosen.size() - 9), L"\\Part one");
  uint8_t back[256];
  // Filter 1 writes the checked part file. Reading it back with the part tag must give the shown
  // record byte for byte.
  ASSERT_TRUE(ReadCheckedFile(target.c_str(), back, 256, kCheckedTagPart));
  EXPECT_EQ(memcmp(back, view.Sheet().Record(), 256), 0);
  // Filters 2 to 4 are the text exports. Each file must begin with FF FE, the UTF-16 little-endian
  // byte order mark.
  for (int f : {2, 3, 4}) {
    filter = f;
    target = L"welddata_view_export_" + std::to_wstring(f) + L".txt";
    ASSERT_TRUE(view.SaveToFile());
    std::string bytes = ReadAll(("welddata_view_export_" + std::to_string(f) + ".txt").c_str());
    ASSERT_GT(bytes.size(), 100u);
    // The cast is needed where char is signed: there the byte FF would compare as -1.
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]), 0xFE);
  }
  filter = 5;
  target = L"welddata_view_export.bmp";
  EXPECT_TRUE(view.SaveToFile());
  // "BM" is the signature at the start of every bitmap file.
  EXPECT_EQ(ReadAll("welddata_view_export.bmp").substr(0, 2), "BM");
  filter = 6;
  target = L"welddata_view_export.emf";
  EXPECT_TRUE(view.SaveToFile());
  EXPECT_GT(ReadAll("welddata_view_export.emf").size(), 1000u);
  // A settings block never becomes a part file, whatever the shortcut.
  uint8_t block[256];
  memset(block, 0x20, sizeof block);
  view.SetDeviceData(block);
  // Cleared so that the zero expected below shows that SaveToFile refuses before it asks for a
  // file name.
  calls = 0;
  filter = 1;
  target = L"welddata_view_settings.z4b";
  EXPECT_FALSE(view.SaveToFile());
  EXPECT_EQ(calls, 0);
  view.DestroyWindow();
}

TEST(SchweissViewEditing, AShortClickOpensTheEditorOverTheCellWithItsValue) {
  EditFixture f;
  ASSERT_GE(f.cell, 0);
  f.Click();
  CDynCtrl* editor = f.view.Editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(f.view.EditedCell(), f.cell);
  EXPECT_EQ(WindowText(editor->Window()), f.view.Sheet().GetCellText(f.cell));
  RECT er{};
  // GetWindowRect answers in screen coordinates while the cell's centre is in the view's, so both
  // corners are mapped before the hit test.
  GetWindowRect(editor->Window(), &er);
  MapWindowPoints(nullptr, f.view.m_hWnd, reinterpret_cast<POINT*>(&er), 2);
  EXPECT_TRUE(PtInRect(&er, f.centre));
  // Typed ',' becomes '.'; Enter stores the value.
  SendMessageW(editor->Window(), EM_SETSEL, 0, -1);
  Type(editor->Window(), L"0,6");
  EXPECT_EQ(WindowText(editor->Window()), L"0.6");
  SendMessageW(editor->Window(), WM_CHAR, VK_RETURN, 0);
  Pump();
  EXPECT_FALSE(f.view.Editor());
  // The record counts steps of 0.02 s: 0.6 / 0.02 = 30.
  EXPECT_EQ(f.view.Sheet().Record()[120], 30);
  EXPECT_TRUE(f.view.CanUndo());
}

TEST(SchweissViewEditing, EscapeCancelsAndAnEmptiedNumberIsRefusedAndReopened) {
  EditFixture f;
  const uint8_t before = f.view.Sheet().Record()[120];
  f.Click();
  ASSERT_TRUE(f.view.Editor());
  SendMessageW(f.view.Editor()->Window(), EM_SETSEL, 0, -1);
  Type(f.view.Editor()->Window(), L"1.5");
  // The escape character has the same value as VK_ESCAPE, so the key constant serves in WM_CHAR
  // too; Enter is sent in the same way.
  SendMessageW(f.view.Editor()->Window(), WM_CHAR, VK_ESCAPE, 0);
  Pump();
  EXPECT_FALSE(f.view.Editor());
  EXPECT_EQ(f.view.Sheet().Record()[120], before);

  f.Click();
  ASSERT_TRUE(f.view.Editor());
  SetWindowTextW(f.view.Editor()->Window(), L"");
  // Setting the text from the program clears the edit control's modified flag. It is set again so
  // that the empty text counts as typed by the user.
  SendMessageW(f.view.Editor()->Window(), EM_SETMODIFY, TRUE, 0);
  SendMessageW(f.view.Editor()->Window(), WM_CHAR, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(f.view.Sheet().Record()[120], before);
  ASSERT_TRUE(f.view.Editor());  // opened again on the same cell
  EXPECT_EQ(f.view.EditedCell(), f.cell);
}

TEST(SchweissViewEditing, UpSnapsThenStepsAndTabPastTheLastCellLeavesTheView) {
  EditFixture f;
  f.Click();
  ASSERT_TRUE(f.view.Editor());
  HWND e = f.view.Editor()->Window();
  SendMessageW(e, EM_SETSEL, 0, -1);
  Type(e, L"0.51");  // between 0.50 and 0.52
  // In steps of 0.02, 0.51 is 25.5 steps. Up first goes to step 26, which is 0.52, and then to
  // step 27, which is 0.54.
  SendMessageW(e, WM_KEYDOWN, VK_UP, 0);
  Pump();
  EXPECT_EQ(WindowText(e), L"0.54");  // snapped to 0.52, then one step up
  // Tab on the last editable cell: the focus goes out, the value is kept.
  int last = -1;
  // Runs through all cells and keeps the highest index that is editable; -1 means that there is
  // none.
  for (int i = 0; i < int(f.view.Sheet().Cells().size()); ++i)
    if (f.view.Sheet().Cells()[size_t(i)].state & State::Editable) last = i;
  ASSERT_TRUE(f.view.BeginEdit(f.cell, false));
  // The editor is asked for again after BeginEdit, as the window handle taken earlier may no
  // longer be the current one.
  SendMessageW(f.view.Editor()->Window(), EM_SETSEL, 0, -1);
  Type(f.view.Editor()->Window(), L"0.3");
  SendMessageW(f.view.Editor()->Window(), WM_CHAR, VK_RETURN, 0);
  Pump();
  // 0.3 / 0.02 = 15 steps.
  EXPECT_EQ(f.view.Sheet().Record()[120], 15);
  if (last >= 0 && f.view.BeginEdit(last, false) && f.view.Editor()) {
    // Tab is sent to the view and not to the editor's window; the view then has to close the
    // editor and hand the focus on.
    SendMessageW(f.view.m_hWnd, WM_KEYDOWN, VK_TAB, 0);
    Pump();
    Pump();
    EXPECT_FALSE(f.view.Editor());
    EXPECT_NE(GetFocus(), f.view.m_hWnd);
  }
}

TEST(SchweissView, TheDialogStartsInTheLastExportsFolderWithItsFilter) {
  PartView shown;
  CSchweissView& view = shown.view;
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::wstring ini = std::wstring(cwd) + L"\\welddata_view_profile.ini";
  // Removes what an earlier run left, so that the first step finds no remembered folder or filter.
  DeleteFileW(ini.c_str());
  z4::CProfile profile(ini);
  // The view class keeps a pointer to this local object. It must be reset before the test ends,
  // because the profile is destroyed before the view, which was declared first.
  CSchweissView::SetExportProfile(&profile);
  std::wstring offered;
  int offeredFilter = 0;
  std::wstring answer;
  int answerFilter = 0;
  view.SetSaveChooser([&](HWND, std::wstring& path, int& index) {
    offered = path;
    offeredFilter = index;
    path = answer;
    index = answerFilter;
    return true;
  });
  struct Step {
    const wchar_t* folder;  // chosen this time
    int filter;
    const wchar_t* expectedStart;  // null: the program's folder
    int expectedFilter;
  };
  // Each step expects what the one before it chose. The first is offered filter 1; it picks the
  // current folder and filter 2, which the second is offered; that one picks the temp folder and
  // filter 3, which the third is offered.
  const Step steps[] = {{cwd, 2, nullptr, 1}, {L"C:\\windows\\temp", 3, cwd, 2}, {cwd, 4, L"C:\\windows\\temp", 3}};
  for (const Step& s : steps) {
    answer = std::wstring(s.folder) + L"\\welddata_view_remembered.txt";
    answerFilter = s.filter;
    ASSERT_TRUE(view.SaveToFile());
    if (s.expectedStart) {
      EXPECT_EQ(offered, std::wstring(s.expectedStart) + L"\\Part one");
    }
    EXPECT_EQ(offeredFilter, s.expectedFilter);
    // The choice is written to the profile during the save itself, so it can be read here at once.
    EXPECT_EQ(profile.GetString(L"Setup", L"LastExportPath", L""), s.folder);
    EXPECT_EQ(profile.GetInt(L"Setup", L"StdFilterIndex", 0), s.filter);
  }
  // A cancelled dialog keeps what was remembered.
  view.SetSaveChooser([](HWND, std::wstring&, int&) { return false; });
  EXPECT_FALSE(view.SaveToFile());
  // 4 is the filter of the last completed step.
  EXPECT_EQ(profile.GetInt(L"Setup", L"StdFilterIndex", 0), 4);
  CSchweissView::SetExportProfile(nullptr);
}

namespace {

// Remembers the last picture save reported by the encoder code and counts the saves. Everything is
// static so that Observe can be passed as a plain function.
struct SeenSave {
  static inline CLSID encoder{};
  static inline ULONG quality = 0;
  static inline int saves = 0;
  static void Observe(const CLSID& c, ULONG q) {
    encoder = c;
    quality = q;
    ++saves;
  }
};

}  // namespace

TEST(SchweissView, PicturesThroughTheImageEncodersJpegAtQuality90) {
  // GDI+ has to be running for as long as encoders are listed and used. The inner block ends the
  // view's life before the shutdown at the end.
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    PartView shown;
    CSchweissView& view = shown.view;
    const std::vector<ImageEncoder> encoders = ImageEncoders();
    size_t jpeg = 0, png = 0;
    // The search starts at 1, so 0 can mean "not found". Encoder 0 would also fall on filter 6,
    // which is the metafile export.
    for (size_t i = 1; i < encoders.size(); ++i) {
      if (encoders[i].mime == L"image/jpeg") jpeg = i;
      if (encoders[i].mime == L"image/png") png = i;
    }
    ASSERT_GT(jpeg, 0u);
    ASSERT_GT(png, 0u);
    // The observer is global and is taken out again after the last save.
    SetEncoderSaveObserver(SeenSave::Observe);
    struct Case {
      size_t encoder;
      const wchar_t* file;
      ULONG quality;
    };
    for (const Case& c : {Case{jpeg, L"welddata_view_export.jpg", 90}, Case{png, L"welddata_view_export.png", 0}}) {
      std::wstring file = c.file;
      view.SetSaveChooser([&](HWND, std::wstring& path, int& index) {
        path = file;
        // Picture filters follow on from 6: encoder 1 is filter 7, encoder 2 is filter 8.
        index = int(6 + c.encoder);
        return true;
      });
      SeenSave::saves = 0;
      ASSERT_TRUE(view.SaveToFile());
      EXPECT_EQ(SeenSave::saves, 1);
      EXPECT_TRUE(IsEqualCLSID(SeenSave::encoder, encoders[c.encoder].clsid));
      // JPEG must report quality 90; PNG reports 0.
      EXPECT_EQ(SeenSave::quality, c.quality);
    }
    // A filter past the last encoder writes nothing.
    view.SetSaveChooser([&](HWND, std::wstring& path, int& index) {
      path = L"welddata_view_export.none";
      // The last valid filter is 6 + size - 1. With five encoders that is 10, so 11 is the first
      // one past the end.
      index = int(6 + encoders.size());
      return true;
    });
    EXPECT_FALSE(view.SaveToFile());
    SetEncoderSaveObserver(nullptr);
  }
  Gdiplus::GdiplusShutdown(token);
}

// A choice made with the mouse in the drop-down list shows at once and,
// when the list closes, ends the editor with the choice as one undo step.
// Touch gestures are answered and do nothing.
TEST(SchweissViewEditing, AListChoiceMadeWithTheMouseEndsTheEditor) {
  TestFrame frame;
  CSchweissView view;
  ASSERT_TRUE(view.CreateView(&frame.wrapper, RECT{0, 0, 1180, 860}, 100));
  Rec r = PlausiblePart(0);
  view.SetData(r.b);
  view.AttachUndo();
  Pump();
  const int mode = FindCell(view.Sheet(), 12, Off::Mode);
  ASSERT_GE(mode, 0);
  const uint8_t before = view.Sheet().Record()[Off::Mode];
  ASSERT_TRUE(view.BeginEdit(mode, false));
  ASSERT_TRUE(view.Editor());
  HWND list = view.Editor()->Window();
  const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
  ASSERT_GE(count, 2);
  // Picks the next entry and wraps at the end: with four entries and the last one selected, (3 +
  // 1) % 4 = 0. At least two entries are required, or the choice would equal the present one.
  const int chosen = (int(SendMessageW(list, CB_GETCURSEL, 0, 0)) + 1) % count;
  // What the list does when clicked: select, then tell its parent.
  SendMessageW(list, CB_SETCURSEL, chosen, 0);
  // CB_SETCURSEL sends no notification of its own, so the test sends the one that a mouse click
  // would cause.
  SendMessageW(view.m_hWnd, WM_COMMAND, MAKEWPARAM(999, CBN_SELCHANGE), LPARAM(list));
  Pump();
  const uint8_t after = view.Sheet().Record()[Off::Mode];
  EXPECT_NE(after, before);  // shown while the list is open
  SendMessageW(view.m_hWnd, WM_COMMAND, MAKEWPARAM(999, CBN_CLOSEUP), LPARAM(list));
  Pump();
  EXPECT_FALSE(view.Editor());
  EXPECT_EQ(view.Sheet().Record()[Off::Mode], after);
  // One undo has to reach the value from before the editor opened, although the record changed
  // while the list was still open.
  view.OnEditUndo();
  EXPECT_EQ(view.Sheet().Record()[Off::Mode], before);

  EXPECT_EQ(SendMessageW(view.m_hWnd, 0x0119 /* WM_GESTURE */, 0, 0), 0);
  view.DestroyWindow();
}

namespace {

// The colours of a window's client area as the screen shows them: the most
// frequent one (the background) and the darkest (the text).
struct ShownColours {
  // CLR_INVALID is no real colour; it stays when the window is too small to sample.
  COLORREF background = CLR_INVALID, darkest = CLR_INVALID;
};
// Copies the client area into a 32-bit bitmap and counts its colours there, which avoids a
// GetPixel call for each point. Windows of four pixels or less in either direction have nothing
// inside the skipped border and return at once.
ShownColours ColoursOf(HWND h) {
  RECT c{};
  GetClientRect(h, &c);
  const int w = c.right, ht = c.bottom;
  ShownColours out;
  if (w <= 4 || ht <= 4) return out;
  BITMAPINFO bi{};
  // The negative height makes the bitmap top-down, so row y starts at y * w. With 32 bits per
  // pixel the rows need no padding.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -ht, 1, 32, BI_RGB};
  HDC dc = GetDC(h);
  HDC memory = CreateCompatibleDC(dc);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, ht, dc, 0, 0, SRCCOPY);
  // GDI may still hold the copy in its batch; it must be carried out before the bits are read
  // directly.
  GdiFlush();
  std::map<COLORREF, int> counts;
  // Above the largest possible sum, 3 * 255 = 765, so the first pixel read always replaces it.
  int darkest = 1 << 30;
  // Inside the edit's border.
  for (int y = 2; y < ht - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const uint32_t p = static_cast<const uint32_t*>(bits)[size_t(y) * size_t(w) + size_t(x)];
      // The bitmap stores red in the high byte and COLORREF in the low one: 0x00FF8000 becomes
      // RGB(0xFF, 0x80, 0), which is 0x000080FF.
      const COLORREF colour = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      ++counts[colour];
      const int sum = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
      if (sum < darkest) darkest = sum, out.darkest = colour;
    }
  int most = 0;
  // The map is ordered by colour, so when two are equally frequent the lower value wins.
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, out.background = colour;
  // A bitmap can't be deleted while it is selected into a device context, so the old one goes back
  // first.
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(h, dc);
  return out;
}

}  // namespace

// An editor looks like the cell it edits: the cell's background and text
// colours (a heading's for the part's name) and the font the cell is drawn
// in, read from the screen; a list answers its colour requests alike.
TEST(SchweissViewEditing, AnEditorHasItsCellsColoursAndFont) {
  TestFrame frame;
  CSchweissView view;
  ASSERT_TRUE(view.CreateView(&frame.wrapper, RECT{0, 0, 1180, 860}, 100));
  Rec r = PlausiblePart(0);
  // Wide letters, whose strokes cover whole pixels in the text's colour.
  std::memcpy(r.b + Off::Line1, "WWWW MMMM           ", 20);
  std::memcpy(r.b + Off::Line2, "WWWW MMMM           ", 20);
  view.SetData(r.b);
  Pump();
  // Stays -1 when no cell carries the name format; the ASSERT_GE in the loop then stops the test
  // before the index is used.
  int name = -1;
  for (size_t i = 0; i < view.Sheet().Cells().size(); ++i)
    if (view.Sheet().Cells()[i].kind == kText && (view.Sheet().Cells()[i].format & Fmt::Name)) name = int(i);
  struct Case {
    const char* what;
    int cell;
  } cases[] = {{"the name", name},
               {"a text line", FindCell(view.Sheet(), kText, Off::Line2)},
               {"a number", FindCell(view.Sheet(), 6, 120)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.cell, 0);
    // The expected look comes from the same PrepareCell that is asked about the cell itself, so no
    // colour values are written into the test.
    const CellLook look = PrepareCell(view.Sheet().Cells()[size_t(c.cell)], false);
    ASSERT_TRUE(view.BeginEdit(c.cell, false));
    ASSERT_TRUE(view.Editor());
    HWND edit = view.Editor()->Window();
    SendMessageW(edit, EM_SETSEL, 0, 0);  // the text shown, not a selection
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    const ShownColours shown = ColoursOf(edit);
    EXPECT_EQ(shown.background, COLORREF(look.background));
    EXPECT_EQ(shown.darkest, COLORREF(look.textColour));
    EXPECT_EQ(HFONT(SendMessageW(edit, WM_GETFONT, 0, 0)), view.Painter().Font(look.fontSlot));
    // Closes this editor so that the next case starts without one.
    view.EndEdit();
  }
  // The name is a heading: its colours are not those of the other lines.
  EXPECT_NE(
      PrepareCell(view.Sheet().Cells()[size_t(name)], false).background,
      PrepareCell(view.Sheet().Cells()[size_t(FindCell(view.Sheet(), kText, Off::Line2))], false).background);

  // The mode list: its face and its dropped box ask the view for colours.
  const int mode = FindCell(view.Sheet(), 12, Off::Mode);
  ASSERT_GE(mode, 0);
  const CellLook look = PrepareCell(view.Sheet().Cells()[size_t(mode)], false);
  ASSERT_TRUE(view.BeginEdit(mode, false));
  ASSERT_TRUE(view.Editor());
  HWND list = view.Editor()->Window();
  EXPECT_EQ(HFONT(SendMessageW(list, WM_GETFONT, 0, 0)), view.Painter().Font(look.fontSlot));
  // GetComboBoxInfo fails unless the structure's size is filled in beforehand.
  COMBOBOXINFO info{sizeof info};
  ASSERT_TRUE(GetComboBoxInfo(list, &info));
  for (auto [message, window] :
       {std::pair{UINT(WM_CTLCOLOREDIT), list}, {UINT(WM_CTLCOLORLISTBOX), info.hwndList}}) {
    HDC dc = GetDC(list);
    // Sends the view the colour request a control makes before it paints. The view has to set both
    // colours in the given device context and return a brush of the background colour, for the
    // face and for the dropped list alike.
    const LRESULT brush = SendMessageW(view.m_hWnd, message, WPARAM(dc), LPARAM(window));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(GetBkColor(dc), COLORREF(look.background));
    EXPECT_EQ(GetTextColor(dc), COLORREF(look.textColour));
    LOGBRUSH lb{};
    GetObjectW(HBRUSH(brush), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, COLORREF(look.background));
    ReleaseDC(list, dc);
  }
  view.EndEdit();
  view.DestroyWindow();
}
