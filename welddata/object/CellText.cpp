// The text a cell shows, prints and exports.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "welddata/compute/Compute.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/record/RecordOps.h"
#include "welddata/texts/WeldTexts.h"

namespace {

// Turns one cell of the sheet into the string that is shown, without changing the object.
// GetCellText reads the byte at the cell's offset once, then the cell's kind decides whether that
// byte is scaled and formatted, used to pick a text id, or replaced by a value worked out from the
// whole record. Text fields and captions go through the helpers above it. Many cells hold no
// caption in their caption and parameter members but a bit number, a length or a base value, so
// these must be read together with the kind. An invalid cell or an unhandled kind gives empty
// text.
std::wstring Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::wstring Printf(const char* fmt, ...) {
  // vsnprintf cuts longer output to 63 characters, and the byte-by-byte widening below is right
  // for ASCII only, so use this for numbers, not for names.
  char buffer[64];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return std::wstring(buffer, buffer + strlen(buffer));
}

std::wstring TrimmedText(const uint8_t* r, int offset, int length) {
  if (offset >= kRecordSize) return L"";
  if (offset + length > kRecordSize) length = kRecordSize - offset;
  std::string narrow = DeviceStringToTextA(r + offset, size_t(length));
  return WeldTexts().FromAnsi(narrow.data(), narrow.size());
}

// The first matching rule wins. A caption that no rule claims falls through to text 60001 plus its
// number, so caption 17 normally reads text 60018.
std::wstring CaptionText(const DispRect& c, int kind, const uint8_t* r, bool metric) {
  if (c.caption == 292) return L"";
  if (!metric && (c.style & Sty::Cfh)) return WeldText(60145);
  if (!metric && (c.style & Sty::InchMin)) return WeldText(60146);
  if (IsPartKind(kind) && c.caption == 17 && (r[Off::Options175] & k175LiftArc)) return WeldText(60206);
  if ((kind == 1 || kind == 2) && (r[Off::Options123] & k123DoublePulse) && c.offset == 254) {
    if (c.caption == 36) return WeldText(60233);
    if (c.caption == 41) return WeldText(60234);
  }
  return WeldText(60001 + c.caption);
}

}  // namespace

std::wstring SchweissDaten::GetCellText(int cell) const {
  if (!ValidCell(cell)) return L"";
  const DispRect& c = m_cells[cell];
  const uint8_t* r = m_record.data();
  const bool metric = m_metric;
  // Some kinds keep another number in the offset (kind 36 can use it as a caption number), so one
  // outside the record reads as 0 instead of running past the array.
  const int v = c.offset < kRecordSize ? r[c.offset] : 0;
  const int p = c.Program();
  const int cap = c.caption;
  const unsigned par = c.parameter;
  const bool cv = c.ModeValue() == 4 && IsPartKind(m_kind) && r[Off::Mode] == 1;
  switch (c.kind) {
    case 1: case 32: case 70: return Printf("%d", v);
    case 2: return cv ? WeldText(61231) : Printf("%d", 2 * v);
    case 3: return Printf("%d", 4 * v);
    case 4: return Printf("%.1f", v / 5.0);
    case 5: case 19: return Printf("%.1f", v / 10.0);
    case 6: case 7: case 63: return Printf("%.2f", v / 50.0);
    // Byte 125 is the zero point: 130 shows as 1.0 and 120 as -1.0.
    case 8: return cv ? WeldText(61231) : Printf("%.1f", (v - 125) / 5.0);
    case 9: case 10: case 29: return Printf("%.1f", 2.0 * v / 5.0);
    case 11: return v < 3 ? WeldText(61227 + v) : L"";
    case 12: return v < 4 ? WeldText(61230 + v) : L"";
    case 13: return v < 9 ? WeldText(61204 + v) : L"";
    // The low four bits of the caption select the bit, and the parameter selects a pair of texts,
    // off before on. With parameter 10, caption 3 and byte 0x08 the id is 60311.
    case kBit: return WeldText(60300 + par + ((v >> (cap & 15)) & 1));
    case kText: {
      std::wstring t = TrimmedText(r, c.offset, int(par));
      if (cap & 4) t.assign(t.size(), L'*');
      return t;
    }
    case 16: return cv ? WeldText(61231) : Printf("%.1f", CalcProgramVoltage(p, r) / 5.0);
    // The low three bits of the caption pick the byte after 167 directly, so v is not used; a byte
    // of 125 shows as 5.00.
    case 17: return Printf("%.2f", 2.0 * r[167 + (cap & 7)] / 50.0);
    case 20: return cv ? WeldText(61231) : Printf("%d", CalcWeldingCurrent(cap, r));
    case kCaption: return CaptionText(c, m_kind, r, metric);
    case 22: return v < 12 ? WeldText(61213 + v) : L"?";
    case 23: case 24: return TrimmedText(r, c.offset, int(par));
    case 25: return FormatPackedDate(c.offset + 3 < kRecordSize ? ReadU32(r + c.offset) : 0);
    case 26: return FormatPackedTime(c.offset + 3 < kRecordSize ? ReadU32(r + c.offset) : 0);
    case 27: return FormatVersionText(c.offset + 1 < kRecordSize ? ReadU16(r + c.offset) : 0);
    case 28: case 37: return WeldText(GetProcessNameId(r[Off::Process]));
    case 30: return WeldText(r[Off::Diameter] ? 60132 : 60140);
    case 31:
      // Byte 151 holds one bit per offset from 136 on; offset 138 tests bit 2. If it is set, byte
      // 120 is an absolute 24.0, otherwise a correction around 100, here 2.0.
      if (c.offset >= 136 && c.offset < 144 && (r[151] >> (c.offset - 136)) & 1) return Printf("%.1f", v / 5.0);
      return Printf("%.1f", (v - 100) / 10.0);
    case 33: case 69:
      if (cv) return WeldText(61231);
      return metric ? Printf("%.1f", v / 10.0) : Printf("%d", 4 * v);
    case 34: return metric ? Printf("%.1f", v / 5.0) : Printf("%.1f", LitresToCfh(v));
    case 35: return Printf("%d", (r[Off::Options175] & 3) ? 4 * v : 2 * v);
    case 36: case 47: {
      // The order sets the priority: double wire with a zero window width comes before robot
      // speed, and only then does the kind decide between offset and caption.
      unsigned n = (r[Off::Options175] & k175DoubleWire) && r[Off::WindowWidth] == 0 ? cap
                   : (r[Off::Options175] & k175RobotSpeed)                        ? par
                   : c.kind == 36                                                 ? c.offset
                                                                                  : cap;
      return WeldText(60001 + n);
    }
    case 38: return WeldText((r[Off::Options175] & k175AutoChar) ? 60043 : 60152);
    case 39: {
      if (m_kind != kKindDeviceSettings) return L"";
      unsigned id = DeviceModelNameId(DeviceTypeCode(r));
      if (!id) return L"";
      std::wstring name = WeldText(id);
      int version = ReadU16(r + 237);
      if (version > 600) name += Printf(" %1.2f", version / 100.0);
      return name;
    }
    case 40: return Printf("%d", 2 * CalcBaseCurrent(cap, r));
    case 41:
      if (m_kind == 9) return Printf("%0.1f", v / 5.0);
      return Printf("%.1f", CalcBaseTime(cap, r) / 10.0);
    // Only the low four bits make the number: code 3 gives (3 + 7) / 10, shown as 1.0.
    case 42: return v == 0 ? WeldText(61234) : Printf("%.1f", ((v & 15) + 7) / 10.0);
    case 43: return Printf("%d", c.offset + 1 < kRecordSize ? ReadU16(r + c.offset) : 0);
    case 44: return Printf("%d", 2 * v - 250);
    case 45: return Printf("%.1f", (v - 125) / 10.0);
    case 46: return Printf("%02X", unsigned(v));
    case 49:
      if (!p) return L"";
      // Both times count in tenths, so a pulse and base time adding up to 100 give 100.0.
      return Printf("%.1f", 10000.0 / (CalcPulseTime(p, r) + CalcBaseTime(p, r)));
    case 59:
      if (m_kind == 9) return p ? Printf("%0.1f", r[143 + p] / 5.0) : L"";
      // Without pulse time the byte at 143 + p is shown as it is; otherwise numbering starts at
      // the caption value, so byte 12 with caption 10 shows 3.
      if (p && CalcPulseTime(p, r) == 0) return Printf("%d", r[143 + p]);
      return Printf("%d", v - cap + 1);
    case 60:
      if (m_kind == 9) return p ? Printf("%d", 2 * r[79 + p]) : L"";
      return Printf("%.1f", 2.0 * CalcFieldCharacteristic(p, r) / 5.0);
    case 61: return Printf("%.1f", CalcPulseTime(p, r) / 10.0);
    case 62: return Printf("%d", 2 * CalcPulseCurrent(p, r));
    case 64:
      if (r[Off::Options123] & k123DpFast) return Printf("%.2f", v / 50.0);
      return Printf("%.1f", v / 10.0);
    case 94: {
      if (!p || !ProgramStartValid(r, p)) return L"";
      double length = WireLength(v);
      return metric ? Printf("%0.2f", length) : Printf("%0.1f", length * 1000.0 / 25.4);
    }
    default: return L"";
  }
}
