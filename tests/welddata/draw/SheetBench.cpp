// Not a test: how long the largest welding sheet's bitmap takes to build
// with an empty width cache against a filled one, how long one edited
// value's redraw takes against a full build, and what a machine report
// costs per part (each part laid out and written as an HTML table, one
// painter for all, as the report does) against drawing one already
// laid-out sheet (its cells and frames into a bitmap, no layout), printed
// as ratios. Every sheet reads its settings as the program does: the
// user's profile on disk (CProfileWeldSettings) and the string table; the
// same sheets with the settings held in memory, against them.
//   welddata_sheet_bench [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/welddata/ProgramProfile.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/draw/SheetTables.h"
#include "welddata/layout/SheetExport.h"
#include "welddata/layout/WidthCache.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/win/ProfileWeldSettings.h"
#include "welddata/win/WinWeldTexts.h"

namespace {

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

template <typename F>
double Milliseconds(int rounds, F&& step) {
  const double start = Now();
  for (int i = 0; i < rounds; ++i) step(i);
  return (Now() - start) / rounds;
}

// The profile beside the program, in the temporary folder.
std::wstring ProgramProfilePath() {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"welddata_sheet_bench.INI";
  WriteProgramProfile(path);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  // The program's texts and settings: the string table and the profile.
  CStringTableWeldTexts texts;
  SetWeldTexts(&texts);
  const z4::CProfile profile(ProgramProfilePath());
  const CProfileWeldSettings onDisk(profile);
  const DefaultWeldSettings inMemory;
  SetWeldSettings(&onDisk);
  // A sheet of every process shown and drawn, the settings read as the
  // program reads them, then held in memory.
  auto buildAndDraw = [&](const IWeldSettings& settings) {
    SetWeldSettings(&settings);
    SchweissDaten shown;
    CSheetPainter shownPainter(shown);
    std::vector<Rec> records;
    for (int process = 0; process <= 10; ++process) records.push_back(PlausiblePart(process));
    const double ms = Milliseconds(rounds * int(records.size()), [&](int i) {
      shown.SetData(records[size_t(i) % records.size()].b);
      shownPainter.Invalidate();
      shownPainter.GetSheetSize();
    });
    SetWeldSettings(&onDisk);
    return ms;
  };
  const double throughProfile = buildAndDraw(onDisk);
  const double heldInMemory = buildAndDraw(inMemory);
  // The largest sheet: the process with the most cells.
  int largest = 0;
  size_t most = 0;
  for (int process = 0; process <= 10; ++process) {
    Rec r = PlausiblePart(process);
    SchweissDaten sheet;
    sheet.SetData(r.b);
    if (sheet.Cells().size() > most) most = sheet.Cells().size(), largest = process;
  }
  Rec r = PlausiblePart(largest);
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  sheet.SetData(r.b);
  painter.GetSheetSize();

  const double cold = Milliseconds(rounds, [&](int) {
    SheetWidthCache::Instance().Reset();
    painter.Invalidate();
    painter.BuildBitmap();
  });
  const double warm = Milliseconds(rounds, [&](int) {
    painter.Invalidate();
    painter.BuildBitmap();
  });
  // One editable number cell, its value moved up and down by a step.
  int cell = -1;
  EditDescriptor d;
  for (int i = 0; i < int(sheet.Cells().size()) && cell < 0; ++i)
    if ((sheet.Cells()[size_t(i)].state & State::Editable) && sheet.GetEditInfo(i, d, false) &&
        d.type == kEditSpin && d.range > 1)
      cell = i;
  if (cell < 0) {
    fprintf(stderr, "no editable number cell\n");
    return 1;
  }
  const int start = d.value;
  const double edit = Milliseconds(rounds, [&](int i) {
    sheet.GetEditInfo(cell, d, false);
    d.value = start + (i % 2 == 0 ? 1 : 0) - (start + 1 > d.lowest + d.range ? 2 : 0);
    sheet.ApplyEdit(cell, d, false);  // redraws the changed cells of the bitmap
    painter.GetSheetSize();
  });
  // A report: the parts of every process in turn, through one painter.
  std::vector<Rec> parts;
  for (int process = 0; process <= 10; ++process) parts.push_back(PlausiblePart(process));
  SchweissDaten reported;
  CSheetPainter reportPainter(reported);
  size_t written = 0;  // kept, so that no table is optimised away
  const double perPart = Milliseconds(rounds * int(parts.size()), [&](int i) {
    reported.SetData(parts[size_t(i) % parts.size()].b, false, Redraw::No);
    written += LaidOutSheetTable(reportPainter, reported, SheetTableFormat::kHtml).size();
  });
  // The same report as a text table and as CSV.
  const double perPartText = Milliseconds(rounds * int(parts.size()), [&](int i) {
    reported.SetData(parts[size_t(i) % parts.size()].b, false, Redraw::No);
    written += LaidOutSheetTable(reportPainter, reported, SheetTableFormat::kText).size();
  });
  const double perPartCsv = Milliseconds(rounds * int(parts.size()), [&](int i) {
    reported.SetData(parts[size_t(i) % parts.size()].b, false, Redraw::No);
    written += LaidOutSheetTable(reportPainter, reported, SheetTableFormat::kCsv).size();
  });
  // Where a part's time goes: showing the record, laying it out, the table.
  double showing = 0, layout = 0, table = 0;
  for (int i = 0; i < rounds * int(parts.size()); ++i) {
    double t0 = Now();
    reported.SetData(parts[size_t(i) % parts.size()].b, false, Redraw::No);
    double t1 = Now();
    reportPainter.UseDisplayFonts();
    reportPainter.LayOutCells();
    double t2 = Now();
    written += SheetHtml(reported).size();
    double t3 = Now();
    showing += t1 - t0, layout += t2 - t1, table += t3 - t2;
  }
  const double parts_ = double(rounds) * double(parts.size());
  showing /= parts_, layout /= parts_, table /= parts_;
  // One laid-out sheet of each process drawn again into a bitmap of its
  // size, without laying it out again, the mean of them.
  double drawn = 0;
  for (Rec& part : parts) {
    reported.SetData(part.b, false, Redraw::No);
    const SIZE laidOut = reportPainter.GetSheetSize();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1L, laidOut.cx), std::max(1L, laidOut.cy));
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bitmap);
    drawn += Milliseconds(rounds, [&](int) {
      reportPainter.DrawLaidOut(mem, laidOut);
      GdiFlush();
    });
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
  }
  drawn /= double(parts.size());
  SIZE size = painter.GetSheetSize();
  printf("largest sheet: process %d, %zu cells, %ldx%ld pixels, %d rounds\n", largest, most, size.cx, size.cy,
         rounds);
  printf(
      "sheet built and drawn, settings from the profile %8.3f ms, held in memory %8.3f ms   "
      "profile / memory %.2f (goal at most 1.10)\n",
      throughProfile, heldInMemory, heldInMemory > 0 ? throughProfile / heldInMemory : 0);
  printf("bitmap build, empty width cache  %8.3f ms\n", cold);
  printf("bitmap build, filled width cache %8.3f ms   cold / warm %.2f\n", warm, warm > 0 ? cold / warm : 0);
  printf("one edited value's redraw        %8.3f ms   full / edit %.2f\n", edit, edit > 0 ? warm / edit : 0);
  printf("report, per part (HTML table)    %8.3f ms\n", perPart);
  printf("report, per part (text table)    %8.3f ms\n", perPartText);
  printf("report, per part (CSV)           %8.3f ms\n", perPartCsv);
  printf("  HTML: of which the record shown %8.3f ms, laid out %8.3f ms, the table %8.3f ms\n", showing,
         layout, table);
  printf("one laid-out sheet drawn         %8.3f ms   report / drawn %.2f (goal at most 1.50)\n", drawn,
         drawn > 0 ? perPart / drawn : 0);
  return written > 0 ? 0 : 1;
}
