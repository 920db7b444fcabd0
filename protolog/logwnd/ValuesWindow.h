#pragma once
// The measured values of one seam in a stand-alone measurement window, as
// the log file window and the surveillance log window open them: a measure
// list of that one record, titled with the part's name, the record's time
// and its seam ("G%dP%02d" with groups shown, else "Seam %04d").
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class CMeasureWnd;

struct SeamValues {
  const char* deviceName = nullptr;  // up to 30 bytes, the list's name field
  uint64_t time = 0;                 // FILETIME, UTC
  uint8_t part = 0;
  uint8_t groupBank = 0;                // group + 4 x bank
  const uint8_t* partRecord = nullptr;  // 256 bytes
  uint32_t count = 0;
  const uint8_t* samples = nullptr;  // count x 8 bytes
};

// "<part name> - <time> - <seam>"; only the name when the time is unset
// (a zero half).
std::wstring ValuesWindowTitle(const SeamValues& values, bool useGroups);
// The one-record measure list: a record without samples keeps its empty
// sample slot.
std::vector<uint8_t> SeamValuesList(const SeamValues& values);
// Opens and shows the window; null when it cannot be made.
CMeasureWnd* OpenValuesWindow(const SeamValues& values, bool useGroups);
