/*
 * Condenses what a cell currently shows into a number and packs it with the cell's rule bits into
 * one state word, so that comparing two words tells whether the cell has to be drawn again.
 * CellValueSignature picks its source by field kind: the raw record byte, a few option bits, a
 * computed value or a hash of the shown text. UpdateCellStateWord then masks that number and
 * stores it, relying on state bits its caller has already brought up to date.
 */
#include "welddata/layout/ValueSignature.h"

#include "welddata/compute/Compute.h"
#include "welddata/layout/SheetLayout.h"
#include "welddata/record/WeldRecord.h"

namespace {

// 32-bit FNV-1a taken over whole wchar_t units instead of bytes; the unsigned multiplication may
// wrap.
uint32_t TextHash(const std::wstring& text) {
  uint32_t h = 2166136261u;
  for (wchar_t ch : text) h = (h ^ uint32_t(ch)) * 16777619u;
  return h;
}

bool InList(unsigned k, std::initializer_list<unsigned> list) {
  for (unsigned v : list)
    if (v == k) return true;
  return false;
}

}  // namespace

int64_t CellValueSignature(const DispRect& c, int kind, const uint8_t* r, const std::wstring& shown) {
  const unsigned k = c.kind;
  // An offset beyond the record becomes -1 and its byte reads as 0, so such cells are not read
  // from r.
  const int o = c.offset < kRecordSize ? c.offset : -1;
  const int byte = o >= 0 ? r[o] : 0;
  const int n = (k == 20 || k == 40 || k == 41) ? c.caption : c.Program();
  const bool doublePulseCell = (kind == 1 || kind == 2) && c.offset == 254;
  if (InList(k, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19, 22, 29, 32, 33, 34, 44, 45, 46, 48, 63, 69, 70, 86}))
    return byte;
  if (k == 14) return byte & (1 << (c.caption & 15));
  if (InList(k, {15, 23, 24, 25, 26, 27, 39, 50}) || (k >= 71 && k <= 85)) return 0;
  if (k == 16 || k == 20) {
    // The whole value (a current 256 A apart is another value), and the
    // double-pulse variant the cells at offset 254 show.
    int value = k == 16 ? CalcProgramVoltage(n, r) : CalcWeldingCurrent(n, r);
    int dp = doublePulseCell && (r[Off::Options123] & k123DoublePulse) ? 1 : 0;
    // Bit 0 is the double-pulse flag, bits 1-20 the value, bits 21-25 five bits of the text hash:
    // 150 with double pulse gives 301 below the hash bits.
    return ((int64_t(value) & 0xFFFFF) << 1 | dp) ^ (TextHash(shown) & 0x1F) << 21;
  }
  if (k == 17) return r[167 + (c.caption & 7)];
  if (k == 21) {
    if (c.caption == 17) return r[Off::Options175] & k175LiftArc ? 1 : 0;
    if (c.offset == 254 && (c.caption == 36 || c.caption == 41)) return r[Off::Options123] & k123DoublePulse ? 1 : 0;
    return 0;
  }
  if (k == 28 || k == 37) return kind;
  if (k == 30) return r[Off::Diameter] ? 1 : 0;
  // 4096 lies above a byte's range, so flipping the cell's bit in r[151] changes the signature
  // even when the byte stays the same.
  if (k == 31) return byte + ((o >= 136 && o < 144 && ((r[151] >> (o - 136)) & 1)) ? 4096 : 0);
  if (k == 35) return byte | (r[Off::Options175] & 1) << 13 | ((r[Off::Options175] >> 1) & 1) << 12;
  if (k == 36 || k == 47)
    return ((r[Off::Options175] >> 1) & 1) + 2 * (r[Off::WindowWidth] + 2 * (r[Off::Options175] & 1));
  if (k == 38) return (r[Off::Options175] >> 3) & 1;
  if (k == 41 && kind == 9) return byte;
  if (InList(k, {40, 41, 49, 60, 61, 62, 87, 89, 94})) {
    if (kind == 9 && (k == 60 || k == 62)) return n >= 1 && n <= 7 ? r[79 + n] : 0;
    return TextHash(shown) & kSignatureMask;
  }
  if (k == 42) return byte & 15;
  if (k == 43) return o >= 0 && o + 1 < kRecordSize ? ReadU16(r + o) : 0;
  if (k == 59) {
    if (kind == 9 || (n >= 1 && n <= 7 && CalcPulseTime(n, r) == 0)) return n >= 1 && n <= 7 ? r[144 + n - 1] : 0;
    return byte;
  }
  if (k == 64) return byte + ((r[Off::Options123] & k123DpFast) ? 4096 : 0);
  if (k == 88) return byte + ((r[Off::Options175] & k175DoubleWire) ? 4096 : 0);
  return -1;
}

bool UpdateCellStateWord(DispRect& c, uint32_t stateBits, int64_t signature) {
  const uint32_t old = c.state;
  if (signature < 0) {
    // Without a signature the value bits are cleared and the rule bits still stored.
    c.state = stateBits & State::RuleBits;
    return false;
  }
  c.state = (uint32_t(signature) & kSignatureMask) | (stateBits & State::RuleBits);
  return c.state != old;
}
