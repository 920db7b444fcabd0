#pragma once
// An alarm block's entries as the alarm list shows them: the alarm code of
// an alarm word, the group number of an entry, and the cells of each line.
// Plain code over bytes; the block is checked against its size first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/views/measure/MeasureChannels.h"
#include "workspace/views/measure/MeasureList.h"

namespace measure {

// The first rule of the alarm table that matches the word.
int AlarmCode(uint16_t word);

// The group number of an alarm entry: the group field (byte 8 bits 5..7)
// alone, as the surveillance log reads the same entries, so that both lists
// agree and the seam number is part + 31 x group.
int AlarmGroup(uint8_t partGroup, uint8_t programByte);

// The column headings (4 or 5 by the groups setting).
std::vector<std::wstring> AlarmHeadings(bool useGroups, const TextFn& texts);

// One line's cells. localTime converts an entry's FILETIME to local time
// (the identity in plain tests).
using LocalTimeFn = std::uint64_t (*)(std::uint64_t);
std::vector<std::wstring> AlarmCells(const uint8_t entry[12], bool useGroups, const TextFn& texts,
                                     LocalTimeFn localTime);

// The lines of a block; empty when the block is null or its count runs past size.
std::vector<std::vector<std::wstring>> AlarmLinesOf(const uint8_t* block, size_t size, bool useGroups,
                                                    const TextFn& texts, LocalTimeFn localTime);

}  // namespace measure
