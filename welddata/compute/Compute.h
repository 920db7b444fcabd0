#pragma once
// Values computed from the wire feed speed, the material curves and a stored
// correction byte centred on 125; the numeric helpers other areas share.
#include <cstdint>

// 8.8 fixed point to an integer: (v >> 8) + ((v >> 7) & 1).
inline int RoundFixed8(int v) { return (v >> 8) + ((v >> 7) & 1); }

// Sum of n bytes, less the smallest and largest when n > 3, divided
// (truncating) by n - 2 (or n).
int TrimmedMean(const uint8_t* bytes, int n);
// 9 -> 1, 10 -> 2, 12 -> 3, 14 -> 4, 16 -> 5, anything else 0.
int DiameterClass(int tenths);
// A wire diameter the sheet offers: 0 (no wire) or 0.8-1.6 mm.
bool IsValidDiameter(int tenths);

int WireFeedOfProgram(int p, const uint8_t* record);
// round(8 * sqrt(i)) for i = 0-255, except entry 254 = 128.
int SqrtTableEntry(int i);
int SqrtWireFeed(int p, const uint8_t* record);
// Wire length in millimetres of table index v (clamped to 0-141).
double WireLength(int v);
constexpr int kWireLengthCount = 142;
// Gas flow byte (0.2 l/min steps) to cubic feet per hour.
double LitresToCfh(double v);

int CalcInterpolate(const uint8_t* curve, int x, int mode, int base);
bool ProgramStartValid(const uint8_t* record, int p);

// Per-program values for p = 1-7; stored = -1 reads the correction from the
// record. Results are in the record's stored-value units.
int CalcProgramVoltage(int p, const uint8_t* record, int stored = -1);
int CalcWeldingCurrent(int p, const uint8_t* record, int stored = -1);
int CalcBaseCurrent(int p, const uint8_t* record, int stored = -1);
int CalcBaseTime(int p, const uint8_t* record, int stored = -1);
int CalcPulseTime(int p, const uint8_t* record, int stored = -1);
int CalcPulseCurrent(int p, const uint8_t* record, int stored = -1);
int CalcFieldCharacteristic(int p, const uint8_t* record, int stored = -1);
int CalcBaseCurrentCurve(int p, const uint8_t* record, int stored = -1);
int CalcVoltageCurve(int p, const uint8_t* record, int stored = -1);
int CalcAutoCharacteristic(int p, const uint8_t* record);

// The material type's automatic bit of the process (bit 4 for process 0,
// bit 5 for 4, bit 6 for 5, 8 and 9); never for type 138.
bool MaterialAutoBit(int process, int type);

// True when record byte 159 selects a built-in table material (1 or 2).
inline bool IsTableMaterial(const uint8_t* record) {
  return record[159] == 1 || record[159] == 2;
}
