#pragma once
// Stateless helpers on caller-owned records: device texts, versions, packed
// dates, the record kind check, the generated text lines, the gas entry and
// the data version stamp.
#include <string>

#include "welddata/record/WeldRecord.h"

// Copies at most 255 bytes of a fixed-length device text and cuts trailing
// blanks and NULs (a NUL also ends the text early).
std::wstring DeviceStringToText(const void* text, size_t length);
std::string DeviceStringToTextA(const void* text, size_t length);

// "%d.%d.%d.%d" of the last four decimal digits.
std::string FormatVersion(unsigned version);
// d.d.d.d (fourth digit optional) -> d1*1000 + d2*100 + d3*10 + d4; 0 when the
// text does not start with digit, point, digit, point, digit, point.
unsigned ParseVersion(const char* text, size_t length);
unsigned NormalizeVersionNumber(unsigned version);
std::wstring FormatVersionText(unsigned version);

std::wstring FormatPackedDate(uint32_t value);
std::wstring FormatPackedTime(uint32_t value);
std::wstring FormatDataStamp(const void* text, size_t length, uint32_t value, unsigned version);

// String id of a process name; 60401 for an unknown process.
unsigned GetProcessNameId(int process);

// Reconciles byte 14 with the TIG marker bits 4 and 7 of byte 39.
void SyncRecordType(uint8_t* record);

// Regenerates text lines 2-4; false for a process above 10.
bool BuildTextLines(uint8_t* record, int bank, int group, int part, bool useGroups);

// The record's gas entry; false for a record kind other than 0-10.
bool GetGasBlock(const uint8_t* record, GasEntry& entry);
bool SetGasBlock(uint8_t* record, const GasEntry& entry);

// Decides and stamps the data version of a group's first two 256-byte blocks;
// the version number, 0 when either block is blank.
unsigned StampDataVersion(uint8_t* first, uint8_t* second);
