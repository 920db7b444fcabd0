/*
 * Finds how wide each cell must be and feeds this to the grid layout. LayoutSchweissDaten brings
 * the states up to date and hands LayoutSheet a callback to GetCellWidth, which asks the width
 * cache first and otherwise measures the texts from CellMeasureTexts. Many kinds are measured by
 * fixed sample texts instead of their current value, so their columns keep their width while
 * values change.
 */
#include "welddata/layout/SheetMeasure.h"

#include <algorithm>

#include "welddata/compute/Compute.h"
#include "welddata/layout/CellKey.h"
#include "welddata/layout/CellLook.h"
#include "welddata/layout/WidthCache.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/record/RecordOps.h"
#include "welddata/texts/WeldTexts.h"

namespace {

// 2000-10-20 20:50 as a packed date and time.
constexpr uint32_t kSampleMoment = (2000u << 20) | (10u << 16) | (20u << 11) | (20u << 6) | 50u;

// The cell text with the record byte set in turn to each value 0..last.
std::vector<std::wstring> TextsOverValues(SchweissDaten& sheet, int cell, int last) {
  std::vector<std::wstring> texts;
  const DispRect& c = sheet.Cells()[size_t(cell)];
  // An offset outside the record has no byte to vary, so the current text has to do.
  if (c.offset >= kRecordSize) return {sheet.GetCellText(cell)};
  // The sheet's own record is changed during the loop so that GetCellText sees each value; the
  // byte must be put back before returning.
  uint8_t& byte = sheet.MutableRecord()[c.offset];
  const uint8_t kept = byte;
  // Keeps v within a byte and gives at least one text, even for a negative last.
  last = std::clamp(last, 0, 255);
  for (int v = 0; v <= last; ++v) {
    byte = uint8_t(v);
    texts.push_back(sheet.GetCellText(cell));
  }
  byte = kept;
  return texts;
}

std::wstring Repeat(wchar_t ch, size_t n) { return std::wstring(n, ch); }

}  // namespace

std::vector<std::wstring> CellMeasureTexts(SchweissDaten& sheet, int cell) {
  if (cell < 0 || cell >= int(sheet.Cells().size())) return {};
  const DispRect c = sheet.Cells()[size_t(cell)];
  const unsigned k = c.kind;
  // Caption words count from text 60001.
  auto caption = [](unsigned n) { return WeldText(60001 + n); };
  switch (k) {
    case 1: case 2: case 32: case 62: case 70: return {L"888"};
    case 3: case 20: case 35: case 40: case 88: return {L"1000"};
    case 4: case 5: case 6: case 7: case 16: case 33: case 34: case 41: case 61: case 63: case 64: case 69:
      return {L"88,8"};
    case 8: case 31: case 44: return {L"-8,88"};
    case 9: case 10: case 29: case 60: case 86: return {L"100,0"};
    case 17: return {L"8,88"};
    case 19: return {L"8,8"};
    case 43: return {L"88888"};
    case 45: return {L"-8.8"};
    case 46: return {L"88"};
    case 48: return {L" 100,0"};
    case 49: return {L"8888.8"};
    case 50: return {L"WWWWW WWWWW"};
    case 87: case 89: return {L"18,88"};
    case 94: return {sheet.MetricUnits() ? L"8,88" : L"188,8"};
    case 59: return {sheet.Kind() == 9 ? L"28.8" : L"28"};
    case 27: return {L"Z4Tool 8.8.8.8--"};
    case 39:
      if (c.parameter == 6) return {L"ABCD OS 8.88"};
      if (c.parameter == 7) return {L"ABCDEF SN 88888 SW 8.88b888"};
      return {L"ABCD SN 88888 SW 8.88b888 IOT"};
    case 11: case 12: case 13: return TextsOverValues(sheet, cell, int(c.parameter));
    case 22: {
      int last = (c.style & Sty::Contrast) ? 8 : sheet.Record()[2];
      return TextsOverValues(sheet, cell, last);
    }
    case 28: case 37: {
      std::vector<std::wstring> names;
      // Eight process names, since 3, 6 and 7 are left out of 0 to 10.
      for (int p = 0; p <= 10; ++p)
        if (p != 3 && p != 6 && p != 7) names.push_back(WeldText(GetProcessNameId(p)));
      return names;
    }
    case 14: return {WeldText(60300 + c.parameter), WeldText(60301 + c.parameter)};
    case 21: return {sheet.GetCellText(cell)};
    case 30: return {WeldText(60132), WeldText(60140)};
    case 38: return {WeldText(60152), WeldText(60043)};
    case 42: return {WeldText(61234), L"8,8"};
    case 36: return {caption(c.offset), caption(c.caption), caption(c.parameter)};
    case 47: return {caption(c.caption), caption(c.parameter)};
    case 25: return {FormatPackedDate(kSampleMoment)};
    case 26: return {FormatPackedTime(kSampleMoment)};
    // The parameter is the number of characters, cut to 256.
    case 15: case 23: case 24: return {Repeat(L'W', std::min<size_t>(c.parameter, 256))};
    default:
      if (k >= 71 && k <= 82) {
        // Follows the current text's length within limits: 2 characters of kind 71 are measured as
        // four W, 30 characters of kind 80 as twenty.
        size_t n = std::clamp<size_t>(sheet.GetCellText(cell).size(), 4, k <= 78 ? 64 : 20);
        return {Repeat(L'W', n)};
      }
      return {};
  }
}

int MeasureCell(SchweissDaten& sheet, int cell, ISheetTextMeasurer& measurer) {
  std::vector<std::wstring> texts = CellMeasureTexts(sheet, cell);
  if (texts.empty()) return 0;
  // Only the font slot counts here. During layout the cell still holds position words, so the
  // look's origin has no meaning yet.
  const CellLook look = PrepareCell(sheet.Cells()[size_t(cell)], sheet.ReadOnly());
  int widest = 0;
  for (const std::wstring& t : texts) widest = std::max(widest, measurer.TextWidth(look.fontSlot, t));
  return widest;
}

int GetCellWidth(SchweissDaten& sheet, int cell, ISheetTextMeasurer& measurer) {
  const DispRect& c = sheet.Cells()[size_t(cell)];
  uint32_t kind49 = 0;
  if (c.kind == 49) {
    const int p = c.Program();
    // For a program outside 1 to 7 the value stays 0, and neither function is called with it.
    if (p >= 1 && p <= 7)
      kind49 = uint32_t(CalcBaseTime(p, sheet.Record())) + 256u * uint32_t(ProgramStartValid(sheet.Record(), p));
  }
  const uint64_t key = CellWidthKey(c, kind49);
  SheetWidthCache& cache = SheetWidthCache::Instance();
  // Key 0 goes past the cache both here and when storing, so such a cell is measured on each call.
  if (key) {
    int cached = cache.Find(key);
    if (cached >= 0) return cached;
  }
  // The 4 pixels are the margins of 2 on each side that PrepareCell leaves around the text.
  int width = c.indent + 4 + MeasureCell(sheet, cell, measurer);
  if (key && width) cache.Store(key, width);
  return width;
}

SheetSize LayoutSchweissDaten(SchweissDaten& sheet, ISheetTextMeasurer& measurer, int lineHeight) {
  // Must come before the layout: the editable state picks the font slot in which the cells are
  // measured.
  sheet.UpdateStates();
  return LayoutSheet(sheet.MutableCells(), [&](int cell) { return GetCellWidth(sheet, cell, measurer); },
                     lineHeight);
}
