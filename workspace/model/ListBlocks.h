#pragma once
// Alarm blocks and measure lists: checking a block against its size and
// appending one to another. Plain code over bytes; sizes are checked before
// anything is read, so a block from a file cannot lead past its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/model/Records.h"

// The entry count of a block of at least a head, else 0.
uint32_t ListCount(const uint8_t* block, size_t size);
// True when the alarm block holds its head and every counted entry.
bool AlarmBlockValid(const uint8_t* block, size_t size);
// The bytes of the counted measure records behind the head, or false when
// one of them runs past size.
bool MeasureRecordsSize(const uint8_t* list, size_t size, size_t* recordsBytes);

// The old list with the incoming entries behind its counted ones; an empty
// old list becomes the incoming head with a count of 0 first (alarms) or the
// incoming list unchanged (measures). False when the incoming block is not valid.
bool AppendAlarmBlock(std::vector<uint8_t>& list, const uint8_t* block, size_t size);
bool AppendMeasureList(std::vector<uint8_t>& list, const uint8_t* block, size_t size);
// Removes counted record n of the measure list: the records behind it move
// up, the count drops by one, bytes behind the counted records stay. False
// (nothing changed) when n is not counted or the list does not hold its
// counted records.
bool RemoveMeasureRecord(std::vector<uint8_t>& list, uint32_t n);
// Counted record n of the measure list as a list of its own: the list's
// head with a count of 1, then the record. Empty when n is not counted or
// the list does not hold its counted records.
std::vector<uint8_t> MeasureRecordAsList(const uint8_t* list, size_t size, uint32_t n);
// A measure list emptied: its head with a count of 0 and room for one
// record of no samples (kEmptyMeasureList bytes; what the room held stays,
// uncounted). False for a block shorter than a head.
constexpr size_t kEmptyMeasureList = 34 + 270 + 8;
bool EmptyMeasureList(std::vector<uint8_t>& list);
