#pragma once
// What the PLC options dialog allows per memory area, and the texts it
// shows for the bytes a PLC test fetched. Plain code.
#include <cstdint>
#include <string>

namespace plclimits {

struct Range {
  int low = 0;
  int high = 0;
  int digits = 0;  // characters the edit takes
};

// The fetch or write start address of an area (list index; an index out of
// range gets the data block's limits).
Range StartRange(int areaIndex);
// The part number's length, which follows the fetch area.
Range LengthRange(int areaIndex);
// A data block number: 1-255, four digits may be typed.
Range DbRange();
// Only a data block has a number.
inline bool HasDbNumber(int areaIndex) {
  return areaIndex == 0;
}

int Clamp(int value, const Range& range);
// The number at the start of an edit's text (0 when none), for clamping.
int ParseNumber(const std::wstring& text);

// The fetched bytes: "%02x " each, "%03d " each, and the printable ones
// (0x20-0x7E) as they are with "." for the others.
struct DataTexts {
  std::wstring hex, dec, ascii;
};
DataTexts FormatData(const uint8_t* bytes, int count);

}  // namespace plclimits
