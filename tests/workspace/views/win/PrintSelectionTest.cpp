// The printed page of the shown item on metafiles, its texts read back with
// EnumEnhMetaFile, and picture saving through the dialog seam.
#include <windows.h>

#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/imaging/DrawHelpers.h"
#include "foundation/profile/Profile.h"
#include "tests/workspace/views/win/MeasureFixtures.h"
#include "welddata/view/SchweissView.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/MessView.h"
#include "workspace/views/win/PrintSelection.h"

namespace {
// Prints a faked selection into an enhanced metafile and checks where each text landed and how
// large the page claims to be. Selection answers the printing code from plain fields that a test
// sets first; PageTexts records the page and plays it through Collect, which yields texts with
// page positions. The expected positions are not fixed numbers: Measure and SheetAt120 work them
// out with the same fonts and scale, so the tests hold on displays with other font metrics. The
// last test saves pictures instead, with a lambda in place of the file dialog.
struct Selection : IPrintSelection {
  CMeasureWnd* measure = nullptr;
  CSchweissView* record = nullptr;
  bool hasMachine = false;
  DeviceRecord machine{};
  std::wstring title, name;
  int bank = 0, group = 0, part = 0;
  bool isPart = false;
  CMeasureWnd* MeasureWindow() override { return measure; }
  CSchweissView* RecordView() override { return record; }
  bool MachineRecord(DeviceRecord& out) override {
    out = machine;
    return hasMachine;
  }
  std::wstring ItemTitle() override { return title; }
  std::wstring ItemName() override { return name; }
  bool PartPosition(int* b, int* g, int* p) override {
    *b = bank, *g = group, *p = part;
    return isPart;
  }
};

struct Text {
  std::wstring text;
  POINT at;
};

// The texts at their page positions: logical points less the window origin
// in force when they were drawn.
struct Collected {
  std::vector<Text> texts;
  POINT origin{};
};
// Called once per metafile record, in drawing order, so the origin kept in Collected is the one in
// force for the text that follows. With the origin at (0, -240), a text drawn at (10, 0) is stored
// at (10, 240).
int CALLBACK Collect(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM p) {
  auto* c = reinterpret_cast<Collected*>(p);
  if (r->iType == EMR_SETWINDOWORGEX) {
    auto* o = reinterpret_cast<const EMRSETWINDOWORGEX*>(r);
    c->origin = {o->ptlOrigin.x, o->ptlOrigin.y};
  }
  if (r->iType == EMR_EXTTEXTOUTW) {
    auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
    // offString counts bytes from the start of the whole record, not from emrtext, hence the byte
    // pointer to r. The string need not end in a null, so its length comes from nChars.
    const wchar_t* s =
        reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
    c->texts.push_back({std::wstring(s, t->emrtext.nChars),
                        {t->emrtext.ptlReference.x - c->origin.x, t->emrtext.ptlReference.y - c->origin.y}});
  }
  // Zero would stop the enumeration and lose the texts after this record.
  return 1;
}

// The screen DC serves as reference device for the metafile's resolution and can be released once
// the metafile DC exists. Closing that DC turns it into the handle to enumerate. No target DC is
// needed there, as Collect reads the records without playing them.
std::vector<Text> PageTexts(IPrintSelection& s, const PrintStamp& stamp, SIZE* size) {
  HDC screen = GetDC(nullptr);
  HDC emf = CreateEnhMetaFileW(screen, nullptr, nullptr, nullptr);
  ReleaseDC(nullptr, screen);
  *size = PrintSelectionPage(emf, s, stamp);
  HENHMETAFILE meta = CloseEnhMetaFile(emf);
  Collected collected;
  EnumEnhMetaFile(nullptr, meta, Collect, &collected, nullptr);
  DeleteEnhMetaFile(meta);
  return collected.texts;
}

// Matches the whole text and returns the first hit, or null. The pointer leads into the vector, so
// it is valid only while that vector lives unchanged.
const Text* Find(const std::vector<Text>& texts, const std::wstring& s) {
  for (const Text& t : texts)
    if (t.text == s) return &t;
  return nullptr;
}

// Gives the extent of a text in Verdana at the given size, and on request the line height. The
// tests use size 200 for the title and 160 for the lines below it; another font or size here would
// shift each expected position.
SIZE Measure(int fontSize, const std::wstring& text, int* tmHeight = nullptr) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT f = CreateSizedFontHandle(fontSize, L"Verdana", FALSE);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (tmHeight) *tmHeight = tm.tmHeight;
  // The font must be out of the DC before it is deleted, so the old one is put back first.
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
  return s;
}

// Paints the sheet into a memory DC just to learn its size at scale 120. The DC holds its default
// one-pixel bitmap, so nothing of the drawing is kept.
SIZE SheetAt120(CSchweissView& view) {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE s = view.Paint(dc, 120);
  DeleteDC(dc);
  return s;
}

// Fills a fixed field of 30 bytes with blanks and no terminator: "Robot 7" becomes 7 characters
// and 23 blanks. The text may have at most 30 characters and the field must hold at least 30
// bytes.
void Name(char* field, const char* text) {
  std::memset(field, ' ', 30);
  std::memcpy(field, text, std::strlen(text));
}

using GdiPlus = GdiPlusSession;
}  // namespace

TEST(PrintSelection, APoolPartHasNoIdentityBlockAndItsSheetIsIndented) {
  ViewFrame frame;
  CSchweissView view;
  RECT r{0, 0, 800, 600};
  ASSERT_TRUE(view.CreateView(&frame.wrapper, r, 1));
  auto rec = SeamRecord();
  // The sheet takes the part data, which starts behind the record's 10 leading bytes.
  view.SetData(rec.data() + 10);
  Selection s;
  s.record = &view;
  s.title = L"\"SEAM A:1/2\"";
  SIZE size{};
  auto texts = PageTexts(s, PrintStamp{"tester", 0, 0}, &size);
  // The title was set with quotes around it; the page shows it without them.
  const Text* title = Find(texts, L"SEAM A:1/2");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->at.x, 0);
  EXPECT_EQ(title->at.y, 0);
  EXPECT_EQ(Find(texts, L"Factory"), nullptr);
  int t = 0;
  Measure(160, L"x", &t);
  SIZE ts = Measure(200, L"SEAM A:1/2");
  SIZE sheet = SheetAt120(view);
  // Height from the top: two title lines, one text line, then the sheet. The sheet is 10 wider for
  // its indent, and the title decides the width only if it is longer.
  EXPECT_EQ(size.cy, 2 * ts.cy + t + sheet.cy);
  EXPECT_EQ(size.cx, std::max(ts.cx, sheet.cx + 10));
}

TEST(PrintSelection, AMachinesSettingsSheetShowsTheIdentityBlockWithEmptyGroupAndPart) {
  ViewFrame frame;
  CSchweissView view;
  RECT r{0, 0, 800, 600};
  ASSERT_TRUE(view.CreateView(&frame.wrapper, r, 1));
  Selection s;
  s.hasMachine = true;
  Name(s.machine.settings.name, "Robot 7");
  Name(s.machine.settings.factory, "Plant <North>");
  Name(s.machine.settings.createdBy, "setter");
  s.machine.settings.createdVersion = 0;
  s.machine.lines[3][0] = 'L';
  view.SetDeviceData(reinterpret_cast<const uint8_t*>(&s.machine.settings));
  s.record = &view;
  s.title = L"Robot 7";
  SIZE size{};
  auto texts = PageTexts(s, PrintStamp{"printer user", 0, 1234}, &size);
  ASSERT_NE(Find(texts, L"Robot 7 - Robot 7"), nullptr);
  int t = 0;
  Measure(160, L"x", &t);
  SIZE ts = Measure(200, L"Robot 7 - Robot 7");
  int blockTop = 2 * ts.cy;
  struct Row {
    const wchar_t* label;
    // Rows 4 and 8 are missing on purpose: they are the blank lines between the groups of labels,
    // and they count in the block's height of 12 rows.
    int row;
  } rows[] = {{L"Factory", 0}, {L"Department", 1},    {L"Production", 2}, {L"Machine ID", 3},
              {L"Created", 5}, {L"Last accessed", 6}, {L"User", 7},       {L"Z4", 9},
              {L"Group", 10},  {L"Part number", 11}};
  // Values share one column, set by the widest label: 10 for the left margin, the label's width,
  // then a gap of 10.
  int labelWidth = 0;
  for (const Row& row : rows) labelWidth = std::max<int>(labelWidth, Measure(160, row.label).cx);
  for (const Row& row : rows) {
    const Text* label = Find(texts, row.label);
    ASSERT_NE(label, nullptr) << row.label;
    EXPECT_EQ(label->at.x, 10) << row.label;
    EXPECT_EQ(label->at.y, blockTop + row.row * t) << row.label;
  }
  const Text* factory = Find(texts, L"Plant <North>");
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->at.x, 10 + labelWidth + 10);
  // Find compares whole texts, so the title "Robot 7 - Robot 7" cannot satisfy this.
  EXPECT_NE(Find(texts, L"Robot 7"), nullptr);
  // Group and part values are empty for a machine: nothing drawn on their rows but the labels.
  int groupY = blockTop + 10 * t, partY = blockTop + 11 * t;
  // Labels sit at x = 10 and are left out by the last condition; what stands further right on
  // these two rows is a value.
  for (const Text& x : texts)
    if ((x.at.y == groupY || x.at.y == partY) && x.at.x > 10) EXPECT_TRUE(x.text.empty()) << x.text;
  // The user stamp carries the version; "Created" without a version word has none.
  int stamps = 0;
  for (const Text& x : texts) {
    // Counting separators avoids comparing the time itself: two semicolons mean that a version
    // follows, one means that there is none.
    long semicolons = std::count(x.text.begin(), x.text.end(), L';');
    if (x.text.rfind(L"printer user; ", 0) == 0) {
      ++stamps;
      EXPECT_EQ(semicolons, 2) << x.text;
    }
    if (x.text.rfind(L"setter; ", 0) == 0) {
      ++stamps;
      EXPECT_EQ(semicolons, 1) << x.text;
    }
  }
  EXPECT_EQ(stamps, 2);
  SIZE sheet = SheetAt120(view);
  EXPECT_EQ(size.cy, 2 * ts.cy + 12 * t + t + sheet.cy);
}

TEST(PrintSelection, AMeasurementWindowWithoutADiagramRecordStillHasItsHeadings) {
  // Declared before the windows, so it is destroyed after them.
  GdiPlus gdiplus;
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  Selection s;
  s.measure = &wnd;
  s.title = L"Measuring values";
  SIZE size{};
  auto texts = PageTexts(s, PrintStamp{}, &size);
  int t = 0;
  Measure(160, L"x", &t);
  SIZE ts = Measure(200, L"Measuring values");
  const Text* diagram = Find(texts, L"Diagramm");
  const Text* part = Find(texts, L"Part");
  ASSERT_TRUE(diagram && part);
  EXPECT_EQ(diagram->at.y, 2 * ts.cy + t);
  // Counted from the "Diagramm" heading, "Part" follows three lines lower when nothing is drawn
  // between them.
  EXPECT_EQ(part->at.y, 2 * ts.cy + 3 * t + t);  // the diagram takes no room
  // With a record the diagram comes between the headings.
  auto list = MeasureListOf({SeamRecord()});
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  // Replacing the vector invalidates the pointers found in it before, so the heading is looked up
  // again.
  texts = PageTexts(s, PrintStamp{}, &size);
  part = Find(texts, L"Part");
  ASSERT_NE(part, nullptr);
  EXPECT_GT(part->at.y, 2 * ts.cy + 3 * t + 300);
  EXPECT_GE(size.cx, 512);
}

TEST(PrintSelection, PicturesThroughTheDialogSeamRememberFolderAndFilter) {
  GdiPlus gdiplus;
  ViewFrame frame;
  CMeasureWnd wnd;
  ASSERT_TRUE(wnd.CreateEmbedded(&frame.wrapper, 1));
  auto list = MeasureListOf({SeamRecord()});
  ASSERT_TRUE(wnd.SetData(list.data(), list.size()));
  Selection s;
  s.measure = &wnd;
  char dir[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, dir);
  std::wstring folder(dir, dir + strlen(dir));
  // A leftover file would bring a remembered folder and filter into the first call, which has to
  // start from the defaults.
  DeleteFileW((folder + L"\\measure_pictures.ini").c_str());
  z4::CProfile profile(folder + L"\\measure_pictures.ini");
  std::vector<std::wstring> offered;
  std::vector<int> filters;
  int next = 1;
  PictureSaving saving;
  saving.profile = &profile;
  int reported = 0;
  saving.reportError = [&](HWND, unsigned) { ++reported; };
  // Stands in for the dialog: it notes what was offered, then answers with its own choice. next is
  // captured by reference, so changing it between calls changes the answer.
  saving.choose = [&](HWND, std::wstring& path, int& filter) {
    offered.push_back(path);
    filters.push_back(filter);
    filter = next;
    path = folder + (next == 1 ? L"\\measure_picture.bmp" : L"\\measure_picture.emf");
    return true;
  };
  EXPECT_TRUE(SaveSelectionGraphics(frame.hwnd, s, saving));
  next = 2;
  EXPECT_TRUE(SaveSelectionGraphics(frame.hwnd, s, saving));
  EXPECT_TRUE(SaveSelectionGraphics(frame.hwnd, s, saving));
  // Each save offers the filter chosen in the one before: the default 1, then 1 from the first
  // save, then 2 from the second.
  EXPECT_EQ(filters, (std::vector<int>{1, 1, 2}));
  // The second offer combines the remembered folder with the part's name "SEAM A:1/2", in which
  // colon and slash have become underscores.
  EXPECT_EQ(offered[1], folder + L"\\SEAM A_1_2");
  EXPECT_EQ(reported, 0);
  HENHMETAFILE meta = GetEnhMetaFileW((folder + L"\\measure_picture.emf").c_str());
  ASSERT_NE(meta, nullptr);
  ENHMETAHEADER head{};
  GetEnhMetaFileHeader(meta, sizeof head, &head);
  // Drawn at both scales 3: as wide as the diagram's output layout.
  EXPECT_NEAR(head.rclBounds.right - head.rclBounds.left + 1, wnd.Diagram().OutputLayout().totalWidth, 2);
  DeleteEnhMetaFile(meta);
  // The bitmap, read back.
  HBITMAP bmp = HBITMAP(LoadImageW(nullptr, (folder + L"\\measure_picture.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(bmp, nullptr);
  BITMAP bm{};
  GetObjectW(bmp, sizeof bm, &bm);
  EXPECT_GE(bm.bmWidth, 1024);
  EXPECT_GE(bm.bmHeight, 768);
  DeleteObject(bmp);
  // A file that cannot be written is reported.
  saving.choose = [&](HWND, std::wstring& path, int& filter) {
    filter = 1;
    path = folder + L"\\no_such_folder\\x.bmp";
    return true;
  };
  EXPECT_FALSE(SaveSelectionGraphics(frame.hwnd, s, saving));
  EXPECT_EQ(reported, 1);
}
