/*
 * Draws the item shown in the workspace as one page on a given device context, and saves it as a
 * picture file. The page grows downwards from title to identity block, diagram and sheet: `h`
 * holds the height used so far and `w` the widest part, and both together are the returned size.
 * Blocks below the title are drawn at their own (0, 0) after the window origin has been moved, and
 * the origin is put back afterwards. Saving asks for a path and a filter index, and that index
 * alone decides between metafile and bitmap output.
 */
#include "workspace/views/win/PrintSelection.h"

#include <algorithm>
#include <vector>

#include "classlib/window/WaitCursor.h"
#include "devicelink/serial/Z4Com.h"
#include "foundation/imaging/DibWriter.h"
#include "foundation/imaging/DrawHelpers.h"
#include "foundation/profile/Profile.h"
#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/measure.h"
#include "welddata/record/RecordOps.h"
#include "welddata/view/ImageEncoders.h"
#include "welddata/view/SchweissView.h"
#include "workspace/views/win/MeasureWnd.h"
#include "workspace/views/win/MessView.h"
#include "workspace/views/win/UserStamp.h"
#include "workspace/views/win/ViewTexts.h"

namespace {
// Labels of the identity block (welding sheet texts) and the rows they take.
struct IdentityRow {
  int row;
  unsigned label;
};
// Entry k labels entry k of `values` in PrintSelectionPage, so both lists must change together.
// Rows 4 and 8 are left out and print as blank lines; the last row, 11, is why the block is 12
// rows high.
constexpr IdentityRow kRows[] = {{0, 60128},
                                 {1, 60129},
                                 {2, 60130},
                                 {3, 60131},
                                 {5, 60133},
                                 {6, 60134},
                                 {7, IDS_PRINT_USER},
                                 {9, IDS_PRINT_MACHINE},
                                 {10, IDS_PRINT_GROUP},
                                 {11, IDS_PRINT_PART_NUMBER}};
constexpr wchar_t kSetup[] = L"Setup", kLastSavePath[] = L"LastSavePath",
                  kFilterIndex[] = L"GrafixFilterIndex";

std::wstring Device(const char* text) {
  return DeviceStringToText(text, 30);
}

SIZE Extent(HDC dc, const std::wstring& t) {
  SIZE s{};
  if (!t.empty()) ::GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &s);
  return s;
}

// Sets all the text state the page relies on, so it is called again after a diagram, which may
// leave its own font or alignment behind.
void Body(HDC dc, HFONT font) {
  ::SelectObject(dc, font);
  ::SetBkColor(dc, RGB(255, 255, 255));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetTextAlign(dc, TA_LEFT | TA_TOP);
}

void Out(HDC dc, int x, int y, const std::wstring& t) {
  ::TextOutW(dc, x, y, t.c_str(), int(t.size()));
}

// Lowering the window origin moves later output right and down: with origin (0, 0), a shift of
// (10, 40) sets (-10, -40), and a text at (0, 0) lands where (10, 40) was. It works relative to
// the current origin, so the page can start anywhere; the caller restores `saved`.
void Shift(HDC dc, int dx, int dy, POINT* saved) {
  ::GetWindowOrgEx(dc, saved);
  ::SetWindowOrgEx(dc, saved->x - dx, saved->y - dy, nullptr);
}
}  // namespace

PrintStamp PrintStamp::Now() {
  devicestamp::AccessStamp now = CurrentAccessStamp();
  return PrintStamp{now.user, now.time, now.version};
}

SIZE PrintSelectionPage(HDC dc, IPrintSelection& sel, const PrintStamp& stamp) {
  HFONT body = CreateSizedFontHandle(160, L"Verdana", FALSE);
  // Kept so that the body font can be deselected at the end; GDI must not delete a font still
  // selected into a context.
  HGDIOBJ oldFont = ::SelectObject(dc, body);
  Body(dc, body);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  const int t = tm.tmHeight;
  DeviceRecord machine{};
  // Clears whatever a failed call may have written, so the identity test below reads zero.
  if (!sel.MachineRecord(machine)) machine = DeviceRecord{};
  const bool identity = machine.lines[3][0] != 0;
  std::wstring title = sel.ItemTitle();
  // Quotes go before the machine name is put in front, so quotes within that name stay.
  title.erase(std::remove(title.begin(), title.end(), L'"'), title.end());
  if (identity) title = Device(machine.settings.name) + L" - " + title;
  HFONT titleFont = CreateSizedFontHandle(200, L"Verdana", FALSE);
  ::SelectObject(dc, titleFont);
  Out(dc, 0, 0, title);
  SIZE ts = Extent(dc, title);
  // Selecting the body font again releases the title font for deletion.
  Body(dc, body);
  ::DeleteObject(titleFont);
  // Twice the title height leaves one empty title line below it. An empty title gives 0, and a
  // sheet that follows directly then starts at the very top without indent.
  int w = ts.cx, h = 2 * ts.cy;
  if (identity) {
    CMeasureWnd* measure = sel.MeasureWindow();
    int bank = 0, group = 0, part = 0;
    std::wstring partName;
    bool placed = measure ? measure->GetSelectedRecordPart(&bank, &group, &part)
                          : sel.PartPosition(&bank, &group, &part);
    if (measure)
      measure->GetPartName(partName);
    else
      partName = sel.ItemName();
    // Part 0 means no part: the group and part values below then stay empty, though their labels
    // are still printed.
    if (!placed) part = 0;
    const DeviceSettingsBlock& b = machine.settings;
    // Same order as `kRows`. The group is numbered through across banks of four: bank 1, group 2
    // prints as 6.
    std::wstring values[] = {Device(b.factory),
                             Device(b.department),
                             Device(b.production),
                             Device(b.machineId),
                             FormatDataStamp(b.createdBy, 30, b.createdStamp, b.createdVersion),
                             FormatDataStamp(b.accessedBy, 30, b.accessedStamp, b.accessedVersion),
                             FormatDataStamp(stamp.user.c_str(), std::min<size_t>(stamp.user.size(), 255),
                                             stamp.time, stamp.version),
                             Device(b.name),
                             part ? std::to_wstring(group + 4 * bank) : L"",
                             part ? std::to_wstring(part) + L", " + partName : L""};
    // Both columns are measured before drawing, because the values start 10 units right of the
    // widest label.
    int labelWidth = 0, valueWidth = 0;
    for (const IdentityRow& r : kRows)
      labelWidth = std::max<int>(labelWidth, Extent(dc, views::ResourceText(r.label)).cx);
    for (const auto& v : values) valueWidth = std::max<int>(valueWidth, Extent(dc, v).cx);
    POINT saved;
    Shift(dc, 10, h, &saved);
    for (size_t k = 0; k < std::size(kRows); ++k) {
      Out(dc, 0, kRows[k].row * t, views::ResourceText(kRows[k].label));
      Out(dc, labelWidth + 10, kRows[k].row * t, values[k]);
    }
    ::SetWindowOrgEx(dc, saved.x, saved.y, nullptr);
    w = std::max(w, labelWidth + valueWidth + 10);
    h += 12 * t;
  }
  CSchweissView* sheet = sel.RecordView();
  if (CMeasureWnd* measure = sel.MeasureWindow()) {
    // The measurement window's own sheet takes precedence over the record view's.
    sheet = &measure->Sheet();
    Body(dc, body);
    Out(dc, 0, h + t, views::ResourceText(IDS_MEAS_DIAGRAM));
    // One blank row, the heading and another blank row; the heading was placed with the old `h`,
    // so this has to follow it.
    h += 3 * t;
    POINT saved;
    Shift(dc, 0, h, &saved);
    SIZE d = measure->Diagram().PrintTo(dc, 120);
    ::SetWindowOrgEx(dc, saved.x, saved.y, nullptr);
    h += d.cy;
    w = std::max<int>(w, d.cx);
    Body(dc, body);
    Out(dc, 0, h + t, views::ResourceText(IDS_MEAS_PART));
    h += 2 * t;
  }
  if (sheet) {
    int d = 0;
    // Anything above the sheet earns it a blank row and an indent of 10, which is added to the
    // width again below.
    if (h) {
      d = 10;
      h += t;
    }
    POINT saved;
    Shift(dc, d, h, &saved);
    SIZE s = sheet->Paint(dc, 120);
    ::SetWindowOrgEx(dc, saved.x, saved.y, nullptr);
    h += s.cy;
    w = std::max<int>(w, s.cx + d);
  }
  ::SelectObject(dc, oldFont);
  ::DeleteObject(body);
  return {w, h};
}

// The stamp is taken at the time of drawing. `context` must have been converted from an
// IPrintSelection pointer, since the cast from void* cannot adjust a derived class's pointer.
SIZE PrintSelectionCallback(HDC dc, void* context) {
  return PrintSelectionPage(dc, *static_cast<IPrintSelection*>(context), PrintStamp::Now());
}

namespace {
bool ChoosePicture(HWND owner, std::wstring& path, int& filter) {
  std::wstring fixed = views::ResourceText(IDS_MEAS_PICTURE_FILTER);
  // FiltersWithEncoders appends its entries directly and closes the list itself, so the text must
  // keep exactly one "|" at its end after this cut.
  if (!fixed.empty()) fixed.pop_back();
  return views::ChooseSaveFile(owner, views::FiltersWithEncoders(fixed),
                               views::ResourceText(IDS_MEAS_PICTURE_EXT), path, filter);
}
}  // namespace

bool SaveSelectionGraphics(HWND owner, IPrintSelection& sel, const PictureSaving& saving) {
  CMeasureWnd* measure = sel.MeasureWindow();
  // From the check below on, exactly one of the two pointers is set, which the later branches rely
  // on.
  CSchweissView* record = measure ? nullptr : sel.RecordView();
  if (!measure && !record) return false;
  std::wstring name;
  if (measure)
    measure->GetPartName(name);
  else
    name = sel.ItemName();
  std::vector<wchar_t> valid(name.begin(), name.end());
  valid.push_back(0);
  MakeValidFileName(valid.data());
  std::wstring folder = saving.profile ? saving.profile->GetString(kSetup, kLastSavePath, L"") : L"";
  if (folder.empty()) folder = views::ProgramFolder();
  // The remembered folder is stored without its final backslash: "C:\a.bmp" is kept as "C:" and
  // becomes "C:\" again here.
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  std::wstring path = folder + valid.data();
  int filter = saving.profile ? saving.profile->GetInt(kSetup, kFilterIndex, 1) : 1;
  PictureChooser choose = saving.choose ? saving.choose : PictureChooser(ChoosePicture);
  if (!choose(owner, path, filter)) return false;
  // Folder and filter are remembered once chosen, even if writing the picture then fails.
  if (saving.profile) {
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos)
      saving.profile->WriteString(kSetup, kLastSavePath, path.substr(0, slash).c_str());
    saving.profile->WriteInt(kSetup, kFilterIndex, filter);
  }
  CWaitCursor wait;
  bool ok = false;
  auto render = [&] { return measure ? measure->RenderBitmap(0) : record->RenderToBitmap(0); };
  if (filter == 2) {
    HDC screen = ::GetDC(nullptr);
    HDC emf = ::CreateEnhMetaFileW(screen, path.c_str(), nullptr, nullptr);
    ::ReleaseDC(nullptr, screen);
    if (emf) {
      if (measure)
        measure->Print(emf, 120);
      else
        record->Paint(emf, 120);
      // Closing completes the file and yields a handle; deleting that handle frees memory only and
      // leaves the file on disk.
      HENHMETAFILE meta = ::CloseEnhMetaFile(emf);
      ok = meta != nullptr;
      if (meta) ::DeleteEnhMetaFile(meta);
    }
  } else {
    auto encoders = ImageEncoders();
    // Encoder 0 is not offered, so filter 3 means encoder 1. For filter 1 the subtraction wraps to
    // a huge value, which is never used as an index. Filters that match nothing, such as 0, render
    // no bitmap and end in the error report.
    size_t index = size_t(filter - 2);
    bool known = filter == 1 || (filter >= 3 && index < encoders.size());
    HBITMAP bmp = known ? render() : nullptr;
    if (bmp) {
      ok = filter == 1 ? SaveBitmapAsBmp(bmp, path.c_str()) != FALSE
                       : SaveWithEncoder(bmp, encoders[index], path);
      ::DeleteObject(bmp);
    }
  }
  if (!ok) {
    if (saving.reportError)
      saving.reportError(owner, IDS_MEAS_EXPORT_FAILED);
    else
      views::ReportExportError(owner, IDS_MEAS_EXPORT_FAILED);
  }
  return ok;
}
