// Cell editing: the edit descriptor of a cell, the toggles of two-choice
// cells and taking an edited value back into the record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "welddata/compute/Compute.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/object/WeldStatus.h"
#include "welddata/record/RecordOps.h"
#include "welddata/texts/WeldTexts.h"

namespace {

constexpr uint32_t kSpinStyle = 0x54000082;   // child, visible, clip siblings, auto scroll, right
constexpr uint32_t kCentredStyle = 0x54000081;
constexpr uint32_t kTextStyle = 0x54000000;
constexpr uint32_t kPasswordStyle = 0x20;
constexpr uint32_t kListStyle = 0x54A00203;
// Tenths of a millimetre: 12 is listed as 1.2.
constexpr int kDiameters[6] = {8, 9, 10, 12, 14, 16};  // texts 61235 + i

// The option bit counts for kinds 1 and 2 alone; on other sheets it is ignored here even when set.
bool DoublePulseSheet(int kind, const uint8_t* r) {
  return (kind == 1 || kind == 2) && (r[Off::Options123] & k123DoublePulse);
}

std::wstring NarrowToWide(const char* text, size_t n) { return WeldTexts().FromAnsi(text, n); }

std::wstring TrimmedName(const char* name, size_t n) {
  std::string s = DeviceStringToTextA(name, n);
  return NarrowToWide(s.data(), s.size());
}

std::wstring Format1(const char* fmt, double v) {
  char buffer[48];
  snprintf(buffer, sizeof buffer, fmt, v);
  return std::wstring(buffer, buffer + strlen(buffer));
}

// The precision in %-8.8s stops reading after 8 characters, so a name field that fills its 8 bytes
// needs no terminating zero. Tenths of 12 are written as (1.2mm).
std::wstring MaterialText(const char* name, int tenths) {
  char buffer[48];
  snprintf(buffer, sizeof buffer, "%-8.8s (%.1fmm)", name, tenths / 10.0);
  return std::wstring(buffer, buffer + strlen(buffer));
}

// Fills the descriptor of a number field. value counts in whole steps from lowest to lowest +
// range, and origin is the number shown at lowest, so the field shows origin + (value - lowest) *
// step. For kind 2 with a lower limit of 10 and a stored 25 that is 20 + 15 * 2 = 50.
void Spin(EditDescriptor& d, int lowest, int range, int value, double origin, double step, int decimals,
          bool negative = false) {
  d.type = kEditSpin;
  d.lowest = lowest;
  // A negative range, from limits that are the wrong way round, becomes 0; ApplySpin then accepts
  // lowest alone.
  d.range = std::max(range, 0);
  d.value = value;
  d.origin = origin;
  d.step = step;
  d.decimals = decimals;
  d.valueFlags = EditFlags::Default;
  // A fractional origin or step allows fractions even when no decimals are asked for.
  if (decimals > 0 || origin != std::floor(origin) || step != std::floor(step)) d.valueFlags |= EditFlags::Fraction;
  if (negative || origin < 0) d.valueFlags |= EditFlags::Negative;
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

}  // namespace

// A material of a type other than kMaterialNormal with a code in its low four flag bits brings its
// own diameter. The diameter lists are empty then, and ApplyList refuses to change the byte.
bool SchweissDaten::MaterialFixesDiameter() const {
  return m_record[159] != kMaterialNormal && (m_record[Off::MaterialFlags] & 15) != 0;
}

// Collects the default materials that fit the process, then the fitting table entries, and adds
// the record's own material when neither group holds it. ApplyList builds this list again and uses
// the selected position as its index, so the order must depend on nothing but the record and the
// two sources.
std::vector<SchweissDaten::MaterialChoice> SchweissDaten::MaterialChoices(int* selected) const {
  std::vector<MaterialChoice> out;
  const uint8_t* r = m_record.data();
  const int process = r[Off::Process];
  MaterialDescriptor own{};
  int ownIndex = kMaterialNotFound;
  ::GetMaterialBlock(r, own, ownIndex);
  const bool table = IsTableMaterial(r);
  int sel = -1;
  if (auto list = GetDefaultMaterials())
    for (size_t i = 0; i < list->size(); ++i) {
      const MaterialDescriptor& d = (*list)[i];
      if (!MaterialFitsProcess(r, d)) continue;
      // A comparison result of 2 counts as the same material, as it does in ApplyList. A table
      // material is left out of this test, so it is not matched to a default material that
      // resembles it.
      if (sel < 0 && !table && CompareMaterials(process, own, d) == 2) sel = int(out.size());
      out.push_back({true, int(i), d, nullptr});
    }
  const uint8_t* tableData = GetMaterialTable();
  const uint8_t* current = table ? FindMaterialEntry(r) : nullptr;
  for (int i = 0; i < MaterialTableCount(tableData); ++i) {
    const uint8_t* e = MaterialTableEntry(tableData, i);
    if (!e || !EntryFitsProcess(r, e)) continue;
    // Compares addresses, not contents: two table entries with equal data stay separate choices.
    if (sel < 0 && e == current) sel = int(out.size());
    out.push_back({false, i, {}, e});
  }
  // Guarantees a valid selection. The added choice has neither fromList nor an entry, which is how
  // ApplyList recognises it and leaves the record alone.
  if (sel < 0) {
    sel = int(out.size());
    out.push_back({false, -1, own, nullptr});  // the record's own material
  }
  if (selected) *selected = sel;
  return out;
}

// The raw values behind a choice list, in display order. FillList turns them into texts and
// ApplyList maps the selected position back through a second call, so both must get the same
// sequence from the same record. An empty result makes FillList report that there is nothing to
// edit.
std::vector<int> SchweissDaten::ListValues(const DispRect& c) {
  const uint8_t* r = m_record.data();
  std::vector<int> values;
  const int cap = c.caption, par = int(c.parameter);
  const int mode = r[Off::Mode];
  switch (c.kind) {
    case 11:
      for (int i = 0; i <= std::min(par, 2); ++i) values.push_back(i);
      break;
    case 12:
      for (int i = 0; i <= std::min(par, 3); ++i) {
        if (m_kind == 9 && (i == 1 || i == 3)) continue;
        if (m_reduced && i == 3) continue;
        values.push_back(i);
      }
      break;
    case 13:
      for (int i = 0; i <= std::min(par, 8); ++i) {
        // Program 1 and the program this cell belongs to (its caption) are not offered.
        if (i == 1 || i == cap) continue;
        // Programs 2-7 need their bit in the Programs byte: program 3 tests bit 2, mask 4. Values
        // 0 and 8 have no such bit and pass.
        if (i >= 2 && i <= 7 && !(r[Off::Programs] & (1 << (i - 1)))) continue;
        if (mode == 3 && i == 0) continue;
        values.push_back(i);
      }
      break;
    case kBit: values = {0, 1}; break;
    case 19:
      if (!MaterialFixesDiameter())
        for (int i = cap; i <= std::min(par, 5); ++i) values.push_back(kDiameters[i]);
      break;
    case 22: {
      // The upper end is 8 for a contrast cell and otherwise comes from record byte 2, so the list
      // can grow or shrink with that byte; 11 is the last value in either case.
      int limit = (c.style & Sty::Contrast) ? 8 : r[2];
      for (int i = 0; i <= std::min(limit, 11); ++i) values.push_back(i);
      break;
    }
    case 28: values = {3, 6, 7}; break;
    case 30:
      if (!MaterialFixesDiameter()) values = {10, 0};
      break;
    case 37:
      for (int p = 0; p <= 10; ++p)
        if (!IsTigProcess(p) && ProcessFitsMaterial(p, r)) values.push_back(p);
      break;
    case 38: values = {1, 0}; break;
    case 42:
      // Position 0 stands for the value 0, the others for a diameter less 7: position 3 gives 10 -
      // 7 = 3, which FillList shows as (3 + 7) / 10 = 1.0.
      for (int i = cap; i <= std::min(par, 6); ++i) values.push_back(i == 0 ? 0 : kDiameters[i - 1] - 7);
      break;
    default: break;
  }
  return values;
}

// Builds the item texts and finds the one that matches the record. For plain lists selected stays
// -1 when the stored value is not among the choices. valuesOut is filled for those lists alone,
// not for materials and gases.
bool SchweissDaten::FillList(const DispRect& c, EditDescriptor& d, std::vector<int>* valuesOut) {
  const uint8_t* r = m_record.data();
  d.type = kEditList;
  d.windowStyle = kListStyle;
  d.options = 0x77 & ~0x10u;
  d.items.clear();
  d.selected = -1;
  const int v = c.offset < kRecordSize ? r[c.offset] : 0;
  if (c.kind == 23) {
    int sel = -1;
    for (const MaterialChoice& m : MaterialChoices(&sel)) {
      if (m.entry) {
        // In a table entry the name starts at byte 1 and byte 10 holds the diameter in tenths of a
        // millimetre.
        d.items.push_back(MaterialText(reinterpret_cast<const char*>(m.entry + 1), m.entry[10]));
      } else {
        std::wstring name = TrimmedName(m.descriptor.name, 8);
        int code = m.descriptor.flags & 15;
        // The code is the diameter in tenths less 7: code 5 gives 12, shown as 1.2mm.
        if (m.descriptor.type != kMaterialNormal && code) name = MaterialText(m.descriptor.name, code + 7);
        // The asterisk marks the record's own material when no listed choice matched it.
        if (!m.fromList) name += L" *";
        d.items.push_back(name);
      }
    }
    d.selected = sel;
    return !d.items.empty();
  }
  if (c.kind == 24) {
    // The list is kept in a member because ApplyList takes the selected position from it and does
    // not ask the host again. Without a host it starts empty, and the record's own gas appended
    // below becomes the one choice.
    m_gasList = m_host ? m_host->GasList() : std::vector<GasEntry>{};
    GasEntry own{};
    ::GetGasBlock(r, own);
    const bool tig = IsTigProcess(m_kind);
    for (size_t i = 0; i < m_gasList.size(); ++i) {
      const GasEntry& g = m_gasList[i];
      d.items.push_back(TrimmedName(g.name, 8));
      // On TIG sheets an equal name is enough; on the others the gas code must agree too, so two
      // gases of one name can be told apart.
      if (d.selected < 0 && memcmp(g.name, own.name, 8) == 0 && (tig || g.code == own.code)) d.selected = int(i);
    }
    if (d.selected < 0) {
      m_gasList.push_back(own);
      d.items.push_back(TrimmedName(own.name, 8));
      d.selected = int(m_gasList.size() - 1);
    }
    return true;
  }
  std::vector<int> values = ListValues(c);
  for (size_t i = 0; i < values.size(); ++i) {
    int x = values[i];
    std::wstring text;
    switch (c.kind) {
      case 11: text = WeldText(61227 + x); break;
      case 12: text = WeldText(61230 + x); break;
      case 13: text = WeldText(61204 + x); break;
      // The two texts of a bit have consecutive numbers, the one for 0 first; the cell's parameter
      // picks the pair.
      case kBit: text = WeldText(60300 + c.parameter + x); break;
      case 19: text = Format1("%.1f", x / 10.0); break;
      case 22: text = WeldText(61213 + x); break;
      case 28: case 37: text = WeldText(GetProcessNameId(x)); break;
      case 30: text = WeldText(x ? 60132 : 60140); break;
      case 38: text = WeldText(x ? 60043 : 60152); break;
      case 42: text = x == 0 ? WeldText(61234) : Format1("%.1f", (x + 7) / 10.0); break;
      default: break;
    }
    d.items.push_back(text);
    int current;
    switch (c.kind) {
      case kBit: current = (v >> (c.caption & 15)) & 1; break;
      case 28: case 37: current = m_kind; break;
      case 30: current = r[Off::Diameter] ? 10 : 0; break;
      case 38: current = (r[Off::Options175] & k175AutoChar) ? 1 : 0; break;
      case 42: current = v & 15; break;
      default: current = v; break;
    }
    if (current == x && d.selected < 0) d.selected = int(i);
  }
  if (valuesOut) *valuesOut = values;
  return !d.items.empty();
}

// Describes the number field of a cell, or returns false when the kind has none or needs a program
// the cell lacks. Plain kinds edit the stored byte itself, with caption and parameter as its
// limits. Computed kinds edit the result of a calculation, whose limits come from evaluating it at
// the ends of its correction; ApplySpin turns the result back into a correction.
bool SchweissDaten::FillSpin(const DispRect& c, EditDescriptor& d) const {
  const uint8_t* r = m_record.data();
  const int lo = c.caption, hi = int(c.parameter), range = hi - lo;
  const int v = c.offset < kRecordSize ? r[c.offset] : 0;
  const int p = c.Program(), cap = c.caption;
  const bool metric = m_metric;
  d.windowStyle = kSpinStyle;
  switch (c.kind) {
    case 1: case 70: case 32: Spin(d, lo, range, v, lo, 1, 0); break;
    case 2: Spin(d, lo, range, v, 2.0 * lo, 2, 0); break;
    case 3: Spin(d, lo, range, v, 4.0 * lo, 4, 0); break;
    case 4: Spin(d, lo, range, v, lo / 5.0, 0.2, 1); break;
    case 5: Spin(d, lo, range, v, lo / 10.0, 0.1, 1); break;
    case 6: case 7: case 63: Spin(d, lo, range, v, lo / 50.0, 0.02, 2); break;
    case 8: Spin(d, lo, range, v, (lo - 125) / 5.0, 0.2, 1, true); break;
    case 9: case 10: case 29: Spin(d, lo, range, v, 2.0 * lo / 5.0, 0.4, 1); break;
    case 16:
      if (DoublePulseSheet(m_kind, r)) {
        Spin(d, 0, 255, r[23 + (cap & 7)], 0, 0.2, 1);
      } else {
        // The calculator works in fifths: if corrections 0 and 255 give 75 and 330 and the current
        // one 200, the field runs from 15.0 to 66.0 and shows 40.0.
        int low = CalcProgramVoltage(p, r, 0);
        Spin(d, low, CalcProgramVoltage(p, r, 255) - low, CalcProgramVoltage(p, r), low / 5.0, 0.2, 1);
      }
      break;
    case 17: Spin(d, 0, 249, r[167 + (cap & 7)], 0, 0.04, 2); break;
    case 20: {
      if (!DoublePulseSheet(m_kind, r)) return false;
      // Halved because the field moves in steps of 2; the origin 2 * low brings the shown number
      // back to full size. ApplySpin halves in the same way.
      int low = CalcWeldingCurrent(p, r, 0) / 2;
      Spin(d, low, CalcWeldingCurrent(p, r, 255) / 2 - low, CalcWeldingCurrent(p, r) / 2, 2.0 * low, 2, 0);
      break;
    }
    case 31:
      // The bit in r[151] that belongs to this offset decides how the byte is read. With a lower
      // limit of 0, a stored 90 shows as 18.0 when the bit is set and as -1.0 when it is clear,
      // 100 being the zero point.
      if (c.offset >= 136 && c.offset < 144 && ((r[151] >> (c.offset - 136)) & 1))
        Spin(d, lo, range, v, lo / 5.0, 0.2, 1);
      else
        Spin(d, lo, range, v, (lo - 100) / 10.0, 0.1, 1, true);
      break;
    case 43:
      Spin(d, lo, range, c.offset + 1 < kRecordSize ? ReadU16(r + c.offset) : 0, lo, 1, 0);
      break;
    case 33: case 69:
      // The unit changes the display alone, not the stored byte: 50 shows as 5.0 in metric and as
      // 200 otherwise.
      if (metric) Spin(d, lo, range, v, lo / 10.0, 0.1, 1);
      else Spin(d, lo, range, v, 4.0 * lo, 4, 0);
      break;
    case 34:
      if (metric) Spin(d, lo, range, v, lo / 5.0, 0.2, 1);
      else Spin(d, lo, range, v, LitresToCfh(lo), LitresToCfh(1), 1);
      break;
    case 35:
      if (r[Off::Options175] & 3) Spin(d, lo, range, v, 4.0 * lo, 4, 0);
      else Spin(d, lo, range, v, 2.0 * lo, 2, 0);
      break;
    case 40: {
      int low = CalcBaseCurrent(cap, r, 0);
      Spin(d, low, CalcBaseCurrent(cap, r, 255) - low, CalcBaseCurrent(cap, r), 2.0 * low, 2, 0);
      break;
    }
    case 41:
      if (m_kind == 9) {
        Spin(d, 0, 250, v, 0, 0.2, 1);
      } else {
        int low = CalcBaseTime(cap, r, 10);
        Spin(d, low, CalcBaseTime(cap, r, 255) - low, CalcBaseTime(cap, r), low / 10.0, 0.1, 1);
      }
      break;
    case 44: Spin(d, lo, range, v, 2.0 * lo - 250, 2, 0, true); break;
    // Symmetric around 125: the bytes 76 to 174 show as -4.9 to 4.9.
    case 45: Spin(d, 76, 98, v, -4.9, 0.1, 1, true); break;
    case 46:
      Spin(d, 0, 255, v, 0, 1, 0);
      // Replaces the flags Spin has just set, so it has to follow that call.
      d.valueFlags = EditFlags::Hex;
      break;
    case 49: {
      if (!p) return false;
      int pulse = CalcPulseTime(p, r);
      // The shown number is 10000 divided by base time plus pulse time, so the longest base time
      // gives the lowest limit. A pulse time of 20 and a base time of 80 give 10000 / 100 = 100.
      int low = 10000 / (CalcBaseTime(cap, r, 250) + pulse);
      int high = 10000 / (CalcBaseTime(cap, r, 10) + pulse);
      int value = int(std::lround(10000.0 / (pulse + CalcBaseTime(cap, r))));
      // The limits are cut to whole numbers while the value is rounded, so it can come out one
      // above high; the clamp keeps it inside.
      Spin(d, low, high - low, std::clamp(value, low, high), low, 1, 0);
      break;
    }
    case 59:
      if (!p) return false;
      // Three sources: kind 9 edits r[143 + p] in steps of 0.2, a program with a pulse time edits
      // the cell's own byte, and one without edits r[143 + p] from 1 to 33. ApplySpin must choose
      // the target by the same tests.
      if (m_kind == 9) Spin(d, 1, 249, r[143 + p], 0.2, 0.2, 1);
      else if (CalcPulseTime(p, r) != 0) Spin(d, lo, range, v, 1, 1, 0);
      else Spin(d, 1, 32, r[143 + p], 1, 1, 0);
      break;
    case 60:
      if (m_kind == 9) {
        Spin(d, 5, 245, v, 10, 2, 0);
      } else {
        int low = CalcFieldCharacteristic(p, r, 0);
        Spin(d, low, CalcFieldCharacteristic(p, r, 255) - low, CalcFieldCharacteristic(p, r), 2.0 * low / 5.0,
             0.4, 1);
      }
      break;
    case 61: {
      int low = CalcPulseTime(p, r, 0);
      Spin(d, low, CalcPulseTime(p, r, 255) - low, CalcPulseTime(p, r), low / 10.0, 0.1, 1);
      break;
    }
    case 62: {
      int low = CalcPulseCurrent(p, r, 0);
      Spin(d, low, CalcPulseCurrent(p, r, 255) - low, CalcPulseCurrent(p, r), 2.0 * low, 2, 0);
      break;
    }
    case 64:
      if (r[Off::Options123] & k123DpFast) Spin(d, lo, range, v, lo / 50.0, 0.02, 2);
      else Spin(d, lo, range, v, lo / 10.0, 0.1, 1);
      break;
    case 94: {
      // The record stores an index into the wire lengths, but the field counts even steps of
      // length from the shortest one. Outside metric the millimetres are scaled to thousandths of
      // an inch, with steps of 0.1 instead of 0.01.
      double first = WireLength(0), last = WireLength(kWireLengthCount - 1), now = WireLength(v);
      double scale = metric ? 1.0 : 1000.0 / 25.4, step = metric ? 0.01 : 0.1;
      Spin(d, 0, int(std::lround((last - first) * scale / step)), int(std::lround((now - first) * scale / step)),
           first * scale, step, metric ? 2 : 1);
      break;
    }
    default: return false;
  }
  if (c.kind == 7 || c.kind == 10 || c.kind == 32 || c.kind == 43) d.windowStyle = kCentredStyle;
  return true;
}

// Starts an edit: drops the selection, keeps a copy of the record in m_editStart and fills the
// descriptor. False means that no editor is to be opened, either because the cell cannot be edited
// or because a toggle has already done the work.
bool SchweissDaten::GetEditInfo(int cell, EditDescriptor& d, bool toggle) {
  if (!ValidCell(cell) || !(m_cells[cell].state & State::Editable)) return false;
  const DispRect c = m_cells[cell];
  m_selection = -1;
  m_editStart = m_record;
  d = EditDescriptor{};
  const uint8_t* r = m_record.data();
  if (toggle && (c.kind == 11 || c.kind == kBit || c.kind == 22 || c.kind == 30 || c.kind == 38)) {
    EditDescriptor list;
    std::vector<int> values;
    // A cell with exactly two choices is switched at once through ApplyEdit. With three or more
    // the toggle request is ignored and the list is filled as usual.
    if (FillList(c, list, &values) && values.size() == 2) {
      list.selected = list.selected == 0 ? 1 : 0;
      ApplyEdit(cell, list, true);
      return false;
    }
  }
  switch (c.kind) {
    case kText:
      d.type = kEditText;
      d.valueFlags = 0;  // a text, not a number
      d.windowStyle = kTextStyle | ((c.caption & 4) ? kPasswordStyle : 0);
      d.maxLength = int32_t(c.parameter);
      {
        size_t n = c.parameter;
        // A field that would run past the end of the record is cut there; ApplyText limits its
        // write in the same way.
        if (c.offset + n > size_t(kRecordSize)) n = kRecordSize - c.offset;
        d.text = DeviceStringToTextA(r + c.offset, n);
      }
      return true;
    case 11: case 12: case 13: case kBit: case 19: case 22: case 23: case 24: case 28: case 30:
    case 37: case 38: case 42:
      return FillList(c, d, nullptr);
    default:
      return FillSpin(c, d);
  }
}

// Closes an edit that changed the record. The Apply methods call it after writing and skip it when
// the value stayed the same, so an unchanged entry does not set off the visibility check and the
// field's rules.
void SchweissDaten::CommonEnd(int cell) {
  if (IWeldStatus* s = WeldStatus()) s->ClearError();
  CheckVisibilityChanged();
  ApplyField(cell);
}

// Takes an edited value into the record, choosing the method by the same grouping of kinds as
// GetEditInfo; a new kind has to be added in both places. The cell is copied first, so that c
// keeps its values whatever the edit does to m_cells.
bool SchweissDaten::ApplyEdit(int cell, EditDescriptor& d, bool interactive, bool recordUndo) {
  if (!ValidCell(cell) || m_readOnly) return false;
  const DispRect c = m_cells[cell];
  // The rules compare with the record as it was when the outermost edit
  // began: a step inside it (a material or gas set, a kind change) never
  // hides the change from them.
  if (m_editDepth == 0) m_preEdit = m_record;
  bool result;
  // The depth must come back down on each path: a case assigns result and does not return, or
  // later edits would go on comparing with an outdated m_preEdit.
  ++m_editDepth;
  switch (c.kind) {
    case kText: result = ApplyText(cell, c, d); break;
    case 11: case 12: case 13: case kBit: case 19: case 22: case 23: case 24: case 28: case 30:
    case 37: case 38: case 42:
      result = ApplyList(cell, c, d, interactive);
      break;
    default: result = ApplySpin(cell, c, d); break;
  }
  --m_editDepth;
  if (recordUndo) NotifyUndo();
  RedrawChanged();
  return result;
}

// Cuts the text at its first zero character or at the field length and pads it with blanks, since
// the record holds fixed-width fields: AB in a field of 8 is stored with six blanks behind it.
bool SchweissDaten::ApplyText(int cell, const DispRect& c, EditDescriptor& d) {
  size_t n = c.parameter;
  if (c.offset + n > size_t(kRecordSize)) n = kRecordSize - c.offset;
  std::string text = d.text.substr(0, std::min(d.text.find('\0'), n));
  std::string padded = text + std::string(n - text.size(), ' ');
  uint8_t* field = m_record.data() + c.offset;
  if (memcmp(field, padded.data(), n) == 0) return true;
  std::wstring name;
  const bool isName = (c.format & Fmt::Name) && m_host && m_host->HasParent();
  if (isName) {
    name = NarrowToWide(text.data(), text.size());
    while (!name.empty() && iswspace(name.back())) name.pop_back();
    // The name is checked before anything is written, so a refused one leaves the record
    // untouched; the part is renamed only after the field holds the new name.
    if (!m_host->CheckName(name)) return false;
  }
  memcpy(field, padded.data(), n);
  if (isName) m_host->RenamePart(name);
  CommonEnd(cell);
  return true;
}

// Levels 0 and 1 are stored directly. A higher one needs an interactive edit, a host to ask and
// the right service password; until all three are given the record keeps its old level.
bool SchweissDaten::ApplyLevel(int cell, int level, bool interactive) {
  uint8_t* r = m_record.data();
  if (level == r[Off::Level]) return true;
  if (level < 2) {
    r[Off::Level] = uint8_t(level);
    CommonEnd(cell);
    return true;
  }
  if (!interactive || !m_host) {
    if (m_host) m_host->Relayout();
    return false;
  }
  std::wstring entered;
  bool asked = m_host->AskServicePassword(entered);
  bool right = asked && WeldSettings().CheckServicePassword(entered);
  // The entered text is blanked straight after the check, before either outcome is acted on.
  std::fill(entered.begin(), entered.end(), L'\0');
  if (!right) {
    // The message appears for a wrong password, not when the question was cancelled.
    if (asked) m_host->ShowMessage(61648);
    return false;
  }
  r[Off::Level] = uint8_t(level);
  CommonEnd(cell);
  return false;
}

// Sets one option bit and, on part kinds, the bytes that depend on it. Nothing happens when the
// bit already has the wanted state, so setting an option again does not reset values that were
// adjusted since.
void SchweissDaten::SetBit(const DispRect& c, bool on) {
  uint8_t* r = m_record.data();
  const int bit = c.caption & 15;
  if (c.offset >= kRecordSize || bit > 7) return;
  const bool was = (r[c.offset] >> bit) & 1;
  if (was == on) return;
  r[c.offset] ^= uint8_t(1 << bit);
  if (!IsPartKind(m_kind)) return;
  const uint8_t* entry = IsTableMaterial(r) ? MaterialTableEntry(GetMaterialTable(), r[Off::MaterialNo]) : nullptr;
  if (c.offset == Off::Options175 && bit == 2 && !IsTigProcess(m_kind)) {
    // Lift Arc: the start values of the lift ignition, or back to the
    // material's own (bytes 0-7 of a TIG record are its material name).
    if (on) {
      r[7] = entry ? entry[28] : 70;
      r[13] = entry ? entry[29] : 5;
    } else if (entry) {
      r[7] = entry[14];
      r[13] = entry[15];
    } else if (m_kind != 10) {
      // With no table entry to read from, both values are derived from the record, using the
      // column for its diameter class.
      DerivedMaterialValues a;
      DeriveMaterialValues(r, a);
      int k = DiameterClass(r[Off::Diameter]);
      r[7] = uint8_t(Clamp255(a.a[0][k]));
      r[13] = uint8_t(Clamp255(a.a[4][k]));
    }
  } else if (c.offset == Off::Options123 && bit == 6) {
    if (on) {
      // Switching on clears the 16 bytes from 238 and sets the seven from 48 to 10. Switching off
      // zeroes those seven alone and leaves the 16 as they are.
      memset(r + 238, 0, 16);
      memset(r + 48, 10, 7);
    } else {
      memset(r + 48, 0, 7);
    }
  } else if (c.offset == Off::Options123 && bit == 7) {
    // The seven bytes come from the table entry if its byte 31 is not 0, and are otherwise filled
    // with 0xFF.
    if (on && entry && entry[31] != 0) memcpy(r + 217, entry + 128, 7);
    else if (on) memset(r + 217, 0xFF, 7);
    else memset(r + 217, 0, 7);
  }
}

// Turns the selected position back into a value and stores it. Choosing what the record already
// holds counts as success but sets off no rules; a position outside the list is refused.
bool SchweissDaten::ApplyList(int cell, const DispRect& c, EditDescriptor& d, bool interactive) {
  uint8_t* r = m_record.data();
  const auto before = m_record;
  const int index = d.selected;
  if (c.kind == 23) {
    auto choices = MaterialChoices(nullptr);
    if (index < 0 || index >= int(choices.size())) return false;
    const MaterialChoice& m = choices[index];
    if (m.fromList) {
      MaterialDescriptor own{};
      int ownIndex = kMaterialNotFound;
      ::GetMaterialBlock(r, own, ownIndex);
      if (!IsTableMaterial(r) && CompareMaterials(m_kind, own, m.descriptor) == 2) return true;
      MaterialDescriptor placed = m.descriptor;
      int at = kMaterialNotFound;
      if (!FindDefaultMaterial(m_kind, placed, at)) return false;
      if (!SetMaterial(placed, at)) return false;
    } else if (m.entry) {
      if (IsTableMaterial(r) && FindMaterialEntry(r) == m.entry) return true;
      if (!SetMaterialEntry(m.entry)) return false;
    } else {
      return true;  // the record's own material
    }
    CommonEnd(cell);
    return true;
  }
  if (c.kind == 24) {
    // The position refers to the m_gasList that FillList left behind, so the list must have been
    // filled for this edit first.
    if (index < 0 || index >= int(m_gasList.size())) return false;
    GasEntry own{};
    ::GetGasBlock(r, own);
    const GasEntry& g = m_gasList[index];
    if (memcmp(g.name, own.name, 8) == 0 && (IsTigProcess(m_kind) || g.code == own.code)) return true;
    if (!SetGas(g)) return false;
    CommonEnd(cell);
    return true;
  }
  std::vector<int> values = ListValues(c);
  // For this kind a missing selection is a valid answer and stores diameter 0, unless the material
  // fixes the diameter.
  if (c.kind == 19 && index < 0) {
    if (MaterialFixesDiameter()) return false;
    r[Off::Diameter] = 0;
  } else {
    if (index < 0 || index >= int(values.size())) return false;
    const int x = values[index];
    switch (c.kind) {
      case 11: return ApplyLevel(cell, x, interactive);
      case 12: case 13: case 22: r[c.offset] = uint8_t(x); break;
      case kBit: SetBit(c, x != 0); break;
      case 19: case 30:
        if (MaterialFixesDiameter()) return false;
        r[Off::Diameter] = uint8_t(x);
        break;
      case 28:
        r[Off::Process] = uint8_t(x);
        // Keeps the two process bits in step with the process byte: 6 sets 0x10, 7 sets 0x80 and 3
        // leaves both clear.
        r[Off::Switches39] = uint8_t((r[Off::Switches39] & ~0x90) | (x == 6 ? 0x10 : x == 7 ? 0x80 : 0));
        break;
      case 37: {
        if (x == m_kind) return true;
        if (IsTableMaterial(r)) {
          const uint8_t* entry = MaterialTableEntry(GetMaterialTable(), r[Off::MaterialNo]);
          // The process is written first so that the material is set again in a record that
          // already carries the new one. If the material is refused, the whole record goes back to
          // its earlier state.
          r[Off::Process] = uint8_t(x);
          if (!::SetMaterialEntry(r, entry)) {
            m_record = before;
            return false;
          }
        } else {
          MaterialDescriptor own{};
          int ownIndex = kMaterialNotFound;
          ::GetMaterialBlock(r, own, ownIndex);
          r[Off::Process] = uint8_t(x);
          if (!::SetMaterialBlock(r, own, ownIndex < 255 ? ownIndex : kMaterialNotFound)) {
            m_record = before;
            return false;
          }
        }
        break;
      }
      case 38:
        r[Off::Options175] = uint8_t(x ? r[Off::Options175] | k175AutoChar : r[Off::Options175] & ~k175AutoChar);
        break;
      // The value takes the low four bits and the high four are kept: 0x53 with a choice of 5
      // becomes 0x55.
      case 42: r[c.offset] = uint8_t((r[c.offset] & 0xF0) | (x & 15)); break;
      default: return false;
    }
  }
  if (m_record == before) return true;
  // The kind changes before CommonEnd, so that the visibility check and the field rules already
  // run for the new sheet.
  if ((c.kind == 28 || c.kind == 37) && r[Off::Process] != m_kind) ChangeKind(r[Off::Process]);
  CommonEnd(cell);
  return true;
}

// Finds the stored index for an entered length and gives the program a matching set of start
// values. Needs a program number; 0 is refused.
bool SchweissDaten::ApplyWireLength(const DispRect& c, EditDescriptor& d) {
  uint8_t* r = m_record.data();
  const int p = c.Program();
  if (!p) return false;
  const bool metric = m_metric;
  const double scale = metric ? 1.0 : 1000.0 / 25.4;
  double length = (d.origin + d.value * d.step) / scale;
  const double stepMm = d.step / scale;
  const int currentIndex = r[167 + p];
  const double current = WireLength(currentIndex);
  // The shown length is rounded to a step, so an entry within two thirds of a step of the stored
  // length counts as unchanged and does not reset the program's values.
  if (std::fabs(length - current) < stepMm / 1.5) return true;
  const int last = kWireLengthCount - 1;
  int index;
  if (length <= WireLength(0)) index = 0;
  else if (length >= WireLength(last)) index = last;
  else {
    index = 0;
    while (index < last && WireLength(index) < length) ++index;
    if (index == currentIndex) index = std::clamp(index + (length > current ? 1 : -1), 0, last);
  }
  // A new length also resets six other bytes of the program to fixed start values; adjustments
  // made to them before are lost.
  r[167 + p] = uint8_t(index);
  r[15 + p] = 70;
  r[143 + p] = 3;
  r[55 + p] = 60;
  r[79 + p] = 80;
  r[87 + p] = 40;
  r[23 + p] = 10;
  // Hands back the length that was really stored, which may differ from the one entered.
  d.value = int32_t(std::lround((WireLength(index) - WireLength(0)) * scale / d.step));
  return true;
}

// Checks the number against the limits in the descriptor, which FillSpin must have set for this
// cell, and writes it by kind. Where the correction is limited or a value is moved, d.value is
// updated to what the record now yields.
bool SchweissDaten::ApplySpin(int cell, const DispRect& c, EditDescriptor& d) {
  uint8_t* r = m_record.data();
  // An empty number field yields no value: it is refused, never stored.
  if (d.value == kNoEditValue) return false;
  if (d.value < d.lowest || d.value > d.lowest + d.range) return false;
  const auto before = m_record;
  const int value = d.value, p = c.Program(), cap = c.caption;
  // Refuses an offset outside the record or a value that does not fit a byte; the failure leads to
  // the rollback at the end.
  auto store = [&](int offset, int v) {
    if (offset < 0 || offset >= kRecordSize || v < 0 || v > 255) return false;
    r[offset] = uint8_t(v);
    return true;
  };
  bool ok = true;
  switch (c.kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 31: case 32: case 33: case 35: case 44: case 45: case 46: case 63: case 64: case 69: case 70:
      ok = store(c.offset, value);
      break;
    case 16:
      if (DoublePulseSheet(m_kind, r)) {
        ok = store(23 + (cap & 7), value);
      } else {
        if (!p) return false;
        // Inverts the calculation from its value at correction 125, taking one correction step as
        // one unit of the result: if 125 gives 200, a wanted 210 is stored as 135. The result is
        // limited to a byte, so d.value is computed afresh. Kinds 40, 60, 61 and 62 work alike.
        r[23 + p] = uint8_t(Clamp255(value - CalcProgramVoltage(p, r, 125) + 125));
        d.value = CalcProgramVoltage(p, r);
      }
      break;
    case 17: ok = store(167 + (cap & 7), value); break;
    case 20:
      if (!DoublePulseSheet(m_kind, r) || !p) return false;
      r[80 + p] = uint8_t(Clamp255(value - CalcWeldingCurrent(p, r, 125) / 2 + 125));
      d.value = CalcWeldingCurrent(p, r) / 2;
      break;
    case 29: {
      int v = value;
      const int old = c.offset < kRecordSize ? r[c.offset] : 0;
      // The bytes 1-49 and 201-249 are skipped in the direction of travel: 0 stepped up goes to
      // 50, 50 stepped down to 0, 200 up to 250 and 250 down to 200. The editor is then given the
      // new number, 20.0 for 50.
      if (v >= 1 && v <= 49) v = old != 0 ? 0 : 50;
      else if (v >= 201 && v <= 249) v = old == 250 ? 200 : 250;
      if (v != value) {
        d.value = v;
        if (m_host) m_host->PutEditorText(Format1("%.1f", 2.0 * v / 5.0));
      }
      ok = store(c.offset, v);
      break;
    }
    case 34: {
      int v = value;
      const int old = c.offset < kRecordSize ? r[c.offset] : 0;
      // With a lower limit of 0 the values 1-24 are jumped over: 25 stepped down gives 0, and 0
      // stepped up gives 25.
      if (cap == 0 && v < 25 && v != old) v = v < old ? 0 : 25;
      d.value = v;
      ok = store(c.offset, v);
      break;
    }
    case 40:
      r[87 + (cap & 7)] = uint8_t(Clamp255(value - CalcBaseCurrent(cap, r, 125) + 125));
      d.value = CalcBaseCurrent(cap, r);
      break;
    case 41:
      if (m_kind == 9) {
        ok = store(c.offset, value);
      } else {
        r[167 + (cap & 7)] = uint8_t(Clamp255(value - CalcBaseTime(cap, r, 125) + 125));
        d.value = CalcBaseTime(cap, r);
      }
      break;
    case 43:
      if (c.offset + 1 >= kRecordSize || value > 0xFFFF) return false;
      WriteU16(r + c.offset, uint16_t(value));
      break;
    case 49: {
      if (!p || value <= 0) return false;
      // Solves for the base time: a wanted 100 with a pulse time of 20 needs 10000 / 100 - 20 =
      // 80. The correction then moves one step at a time until the base time reaches that,
      // stopping at 0 or 250 if it cannot.
      int wanted = std::clamp(10000 / value - CalcPulseTime(p, r), 0, 250);
      uint8_t& corr = r[167 + (cap & 7)];
      if (CalcBaseTime(cap, r) > wanted)
        while (corr > 0 && CalcBaseTime(cap, r) > wanted) --corr;
      else
        while (corr < 250 && CalcBaseTime(cap, r) < wanted) ++corr;
      break;
    }
    case 59:
      if (!p) return false;
      ok = (m_kind == 9 || CalcPulseTime(p, r) == 0) ? store(143 + p, value) : store(c.offset, value);
      break;
    case 60:
      if (m_kind == 9) {
        ok = p && store(79 + p, value);
      } else {
        r[79 + p] = uint8_t(Clamp255(value - CalcFieldCharacteristic(p, r, 125) + 125));
        d.value = CalcFieldCharacteristic(p, r);
      }
      break;
    case 61:
      r[71 + p] = uint8_t(Clamp255(value - CalcPulseTime(p, r, 125) + 125));
      d.value = CalcPulseTime(p, r);
      break;
    case 62:
      r[79 + p] = uint8_t(Clamp255(value - CalcPulseCurrent(p, r, 125) + 125));
      d.value = CalcPulseCurrent(p, r);
      break;
    case 94: ok = ApplyWireLength(c, d); break;
    default: return false;
  }
  if (!ok) {
    // Restores the whole record, so a refused value leaves no partly written state behind.
    m_record = before;
    return false;
  }
  if (m_record == before) return true;
  CommonEnd(cell);
  return true;
}
