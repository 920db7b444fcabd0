/*
 * Computes the values of one program p (1-7) from a weld record's raw bytes. Most of the
 * per-program functions share one path: take a correction, passed in or read from the record, add
 * it centred on 125 to a table material's curve value, or for other materials use the stored value
 * or a formula on the wire feed, then clamp. CalcInterpolate reads the curves and
 * WireFeedOfProgram supplies their x. The record is only read, and p is not range-checked.
 */
#include "welddata/compute/Compute.h"

#include <algorithm>
#include <cmath>

#include "welddata/compute/Materials.h"
#include "welddata/record/WeldRecord.h"

namespace {

// Hundredths of a millimetre above 1.0: index 0 gives 1.14 and index 141 gives 3.5 in WireLength.
const uint8_t kWireLengths[kWireLengthCount] = {
    14,  27,  36,  43,  50,  56,  62,  67,  73,  78,  82,  87,  92,  97,  101, 106, 110, 113,
    117, 120, 123, 127, 130, 133, 136, 139, 142, 145, 148, 151, 153, 156, 159, 162, 165, 167,
    170, 173, 176, 178, 181, 183, 184, 186, 188, 189, 191, 193, 194, 196, 198, 200, 201, 203,
    204, 206, 207, 208, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 222,
    223, 223, 224, 225, 225, 226, 226, 227, 227, 228, 229, 229, 230, 230, 231, 231, 232, 232,
    233, 233, 234, 234, 235, 235, 235, 236, 236, 237, 237, 238, 238, 238, 239, 239, 240, 240,
    240, 241, 241, 241, 242, 242, 242, 243, 243, 243, 244, 244, 244, 245, 245, 245, 245, 246,
    246, 246, 246, 247, 247, 247, 248, 248, 248, 248, 248, 249, 249, 249, 249, 250};

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Only a negative argument falls back to the record byte; 0 counts as a real correction.
int Stored(const uint8_t* r, int offset, int stored) { return stored < 0 ? r[offset] : stored; }

// The table entry of a record with a table material, null for own material
// or an entry position outside the table.
const uint8_t* TableEntry(const uint8_t* r) {
  if (!IsTableMaterial(r)) return nullptr;
  return MaterialTableEntry(GetMaterialTable(), r[Off::MaterialNo]);
}

int CurveAt(const uint8_t* entry, int curve, int p, const uint8_t* r, int mode) {
  return CalcInterpolate(entry + curve, WireFeedOfProgram(p, r), mode, entry[30]);
}

// Stored 125 leaves the curve value unchanged; curve value 124 with stored 130 gives 129. Byte 159
// doubles as the interpolation mode, which works because TableEntry returns an entry only for
// types 1 and 2.
int TableValue(const uint8_t* entry, int curve, int p, const uint8_t* r, int stored, int lo, int hi) {
  return Clamp(CurveAt(entry, curve, p, r, r[159]) + stored - 125, lo, hi);
}

}  // namespace

bool MaterialAutoBit(int process, int t) {
  if (t == kMaterialNormal) return false;
  switch (process) {
    case 0: return t & 0x10;
    case 4: return t & 0x20;
    case 5: case 8: case 9: return t & 0x40;
    default: return false;
  }
}

// For 10, 20, 30, 90 the sum 150 loses 10 and 90, and 50 / 2 gives 25. Just one smallest and one
// largest value are dropped, so duplicates of them still count. An empty input gives 0.
int TrimmedMean(const uint8_t* b, int n) {
  if (n <= 0) return 0;
  int sum = 0, lo = 255, hi = 0;
  for (int i = 0; i < n; ++i) {
    sum += b[i];
    lo = std::min(lo, int(b[i]));
    hi = std::max(hi, int(b[i]));
  }
  if (n > 3) return (sum - lo - hi) / (n - 2);
  return sum / n;
}

int DiameterClass(int tenths) {
  switch (tenths) {
    case 9: return 1;
    case 10: return 2;
    case 12: return 3;
    case 14: return 4;
    case 16: return 5;
    default: return 0;
  }
}

bool IsValidDiameter(int tenths) { return tenths == 0 || tenths == 8 || DiameterClass(tenths) != 0; }

int WireFeedOfProgram(int p, const uint8_t* r) {
  // With double wire the mean of both feeds, truncated, drives every curve and formula below.
  if (r[Off::Options175] & k175DoubleWire) return (r[15 + p] + r[143 + p]) / 2;
  return r[15 + p];
}

int SqrtTableEntry(int i) {
  i = Clamp(i, 0, 255);
  // The formula gives 127.498 here and would round to 127.
  if (i == 254) return 128;
  return int(std::lround(8.0 * std::sqrt(double(i))));
}

int SqrtWireFeed(int p, const uint8_t* r) { return SqrtTableEntry(WireFeedOfProgram(p, r)); }

double WireLength(int v) { return kWireLengths[Clamp(v, 0, kWireLengthCount - 1)] / 100.0 + 1.0; }

double LitresToCfh(double v) { return v * 542.0 / 256.0 / 5.0; }

// Mode 1 spaces the 16 curve points 16 feed units apart up to 240, mode 2 spaces them 4 apart up
// to base + 60; x outside the range is clamped to its ends. Mode 1, base 20, x 108: d = 88, index
// 5, fraction 8, so points 120 and 128 give 124.
int CalcInterpolate(const uint8_t* curve, int x, int mode, int base) {
  int index, fraction, shift;
  if (mode == 1) {
    if (base >= 240) {  // empty range: the curve's first value
      index = 0;
      fraction = 0;
    } else {
      int d = Clamp(x, base, 240) - base;
      index = (d >> 4) & 15;
      fraction = d & 15;
    }
    shift = 4;
  } else if (mode == 2) {
    int d = x < base ? 0 : std::min(x, base + 60) - base;
    index = d >> 2;
    fraction = d & 3;
    shift = 2;
  } else {
    return 0;
  }
  int y0 = curve[index];
  // The last point has no successor to interpolate towards.
  if (index >= 15) return y0;
  int y1 = curve[index + 1];
  if (y0 < y1) return y0 + (((y1 - y0) * fraction) >> shift);
  // The modes round falling curves differently: halfway from 10 to 7, mode 1 shifts -24 by 4 to -2
  // and gives 8, while mode 2 truncates the step to 1 and gives 9.
  if (mode == 1) return y0 + (((y1 - y0) * fraction) >> shift);  // floors the negative step
  return y0 - (((y0 - y1) * fraction) >> shift);
}

bool ProgramStartValid(const uint8_t* r, int p) {
  return r[15 + p] == 70 && r[55 + p] == 60 && r[79 + p] == 80 && r[87 + p] == 40 && r[23 + p] == 10;
}

int CalcProgramVoltage(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 23 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::Voltage, p, r, stored, 5, 250);
  int process = r[Off::Process];
  int S = SqrtWireFeed(p, r);
  int v;
  switch (process) {
    // The products are 8.8 fixed point: r[11] = 10, r[5] = 5 and feed 100 (S = 80) make 4000,
    // which rounds to 16.
    case 0: v = stored + RoundFixed8(r[11] * r[5] * S) + r[4] + r[0] - 125; break;
    case 1: case 2: v = stored + RoundFixed8(r[11] * r[2] * S) + r[1] + r[0] - 125; break;
    case 4: case 5: case 8: case 9: v = std::max(stored, 100); break;
    default: v = 0; break;
  }
  return Clamp(v, 5, 250);
}

// Both branches compute 2 * (value + stored - 125), so one correction step moves the result by 2
// and 125 is neutral.
int CalcWeldingCurrent(int p, const uint8_t* r, int stored) {
  int process = r[Off::Process];
  if (stored < 0)
    stored = (process == 1 || process == 2) && (r[Off::Options123] & k123DoublePulse) ? r[80 + p] : 125;
  if (const uint8_t* e = TableEntry(r))
    return Clamp(2 * (CurveAt(e, Curve::Current, p, r, r[159]) + stored - 125), 0, 500);
  int k = process == 0 ? r[6] : r[3];
  int A = RoundFixed8(k * SqrtWireFeed(p, r) * r[11]);
  int t = r[159];
  // The normal type 138 has bit 3 set itself, so it must be excluded before the bit test. The bit
  // averages the square-root term with one linear in the wire feed.
  if (t != kMaterialNormal && (t & 0x08) && process <= 2)
    A = (A + RoundFixed8(k * r[11] * WireFeedOfProgram(p, r))) / 2;
  return Clamp((A + stored) * 2 - 250, 0, 500);
}

int CalcBaseCurrent(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 87 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::BaseCurrent, p, r, stored, 5, 250);
  stored = Clamp(stored, 5, 250);
  int process = r[Off::Process], t = r[159];
  if (t == kMaterialNormal) return stored;
  int W = WireFeedOfProgram(p, r);
  if (process == 0 && (t & 0x10)) {
    // Limits the correction to 50 either side of 125 before it shifts the computed value.
    int u = Clamp(stored, 75, 175);
    return Clamp(RoundFixed8(W * r[2]) - 125 + u - r[1], 8, 250);
  }
  if ((process == 4 && (t & 0x20)) || ((process == 5 || process == 8 || process == 9) && (t & 0x40))) {
    int u = Clamp(stored, 75, 175);
    // The square root starts at feed r[4]; a lower feed counts as 0. With W 120, r[4] 20, r[5]
    // 200, r[6] 40 and u 125 the result is 200 - 253 + 125 + 25 = 97.
    int d = Clamp(W - r[4], 0, 255);
    return Clamp(r[5] - 253 + u + RoundFixed8(SqrtTableEntry(d) * r[6] * 2), 8, 250);
  }
  return stored;
}

int CalcBaseTime(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 167 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::BaseTime, p, r, stored, 10, 250);
  int process = r[Off::Process], t = r[159];
  bool automatic = t != kMaterialNormal && ((process == 4 && (t & 0x20)) ||
                                            ((process == 5 || process == 8 || process == 9) && (t & 0x40)));
  if (!automatic) return Clamp(stored, 10, 250);
  // The lower bound of 40 also keeps the division below away from zero.
  int f = Clamp(RoundFixed8(WireFeedOfProgram(p, r) * ReadU16(r + 2)) + r[1], 40, 290);
  // Rounded period less the program's raw pulse time byte: f = 100 gives 100, and with pulse time
  // 25 and stored 125 the result is 75.
  return Clamp((10000 + f / 2) / f - r[71 + p] - 125 + stored, 10, 250);
}

int CalcPulseTime(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 71 + p, stored);
  // Must precede the table lookup and the clamp, which would turn a stored 0 into at least 10.
  if (stored == 0) return 0;
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::PulseTime, p, r, stored, 10, 250);
  int process = r[Off::Process];
  return Clamp(stored, process == 8 || process == 9 ? 0 : 10, 250);
}

int CalcPulseCurrent(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 79 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::PulseCurrent, p, r, stored, 10, 250);
  return Clamp(stored, 10, 250);
}

// Same correction byte and curve as CalcPulseCurrent, but held to 50-249.
int CalcFieldCharacteristic(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 79 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::PulseCurrent, p, r, stored, 50, 249);
  return Clamp(stored, 50, 249);
}

int CalcBaseCurrentCurve(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 87 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::PulseCurrent, p, r, stored, 8, 250);
  return Clamp(stored, 8, 250);
}

int CalcVoltageCurve(int p, const uint8_t* r, int stored) {
  stored = Stored(r, 71 + p, stored);
  if (const uint8_t* e = TableEntry(r)) return TableValue(e, Curve::BaseCurrent, p, r, stored, 8, 250);
  return Clamp(stored, 8, 250);
}

int CalcAutoCharacteristic(int p, const uint8_t* r) {
  if (const uint8_t* e = TableEntry(r)) return Clamp(CurveAt(e, Curve::BaseTime, p, r, r[159]), 0, 249);
  int I = CalcWeldingCurrent(p, r);
  // Guards the division; 249 is also the upper clamp.
  if (I == 0) return 249;
  int k = r[Off::Process] == 0 ? 12500 : 17500;
  // Rounded quotient: process 0 with I = 200 gives (100 + 12500) / 200 = 63.
  return Clamp((I / 2 + k) / I, 0, 249);
}
