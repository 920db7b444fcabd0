/*
 * Decodes an alarm block into rows of text. AlarmLinesOf validates the block and walks its 12-byte
 * entries; AlarmCells splits each into time, part and group, program and alarm word, which
 * AlarmCode reduces to one number. Headings and cells must be built with the same useGroups, or
 * the columns won't match.
 */
#include "workspace/views/measure/AlarmLines.h"

#include <cstring>

#include "resources/ids/measure.h"
#include "workspace/model/ListBlocks.h"

namespace measure {

int AlarmCode(uint16_t w) {
  // Bit 0 selects codes of its own, the combined case first: 0x00A1 gives 37, 0x0081 gives 35.
  if (w & 0x0001) {
    if ((w & 0x0080) && (w & 0x0020)) return 37;
    if (w & 0x0080) return 35;
    if (w & 0x0020) return 33;
    if (w & 0x8000) return 29;
    return 31;
  }
  struct Rule {
    uint16_t bits;
    int code;
  };
  // The first match wins, so 0x00A0 must stand before its single bits: together they give 36,
  // alone 32 or 34.
  static const Rule kRules[] = {{0x0002, 10}, {0x0004, 11}, {0x0008, 20}, {0x0010, 21},
                                {0x00A0, 36}, {0x0020, 32}, {0x0040, 30}, {0x0080, 34},
                                {0x8000, 28}, {0x0100, 38}, {0x0200, 40}, {0x0400, 41},
                                {0x0800, 93}, {0x1000, 43}, {0x2000, 44}, {0x4000, 45}};
  for (const Rule& r : kRules)
    if ((w & r.bits) == r.bits) return r.code;
  // The rules cover bits 1 to 15, so only a zero word gets here.
  return 46;
}

int AlarmGroup(uint8_t partGroup, uint8_t) {
  return (partGroup >> 5) & 7;
}

std::vector<std::wstring> AlarmHeadings(bool useGroups, const TextFn& texts) {
  if (useGroups)
    return {texts(IDS_ALARM_COL_TIME), texts(IDS_ALARM_COL_GROUP), texts(IDS_ALARM_COL_PART),
            texts(IDS_ALARM_COL_PROGRAM), texts(IDS_ALARM_COL_MESSAGE)};
  return {texts(IDS_ALARM_COL_TIME), texts(IDS_ALARM_COL_SEAM), texts(IDS_ALARM_COL_PROGRAM),
          texts(IDS_ALARM_COL_MESSAGE)};
}

std::vector<std::wstring> AlarmCells(const uint8_t e[12], bool useGroups, const TextFn& texts,
                                     LocalTimeFn localTime) {
  uint64_t time;
  // Copied because entries 12 bytes apart can't all be aligned for a 64-bit read.
  std::memcpy(&time, e, 8);
  if (localTime) time = localTime(time);
  std::vector<std::wstring> cells{FormatTime(texts(IDS_MEAS_TIME_FORMAT), CivilFromFileTime(time))};
  int part = e[8] & 0x1F;
  int group = AlarmGroup(e[8], e[9]);
  if (useGroups) {
    cells.push_back(std::to_wstring(group));
    cells.push_back(std::to_wstring(part));
  } else {
    // A byte of 0x43 holds group 2 and part 3, which gives 3 + 62 = 65.
    cells.push_back(std::to_wstring(part + 31 * group));
  }
  int program = e[9] & 7;
  cells.push_back(program ? std::to_wstring(program) : L"-");
  uint16_t word;
  std::memcpy(&word, e + 10, 2);
  int code = AlarmCode(word);
  std::wstring text = texts(IDS_ALARM_TEXT_BASE + unsigned(code));
  cells.push_back(text.empty() ? std::to_wstring(code) : std::to_wstring(code) + L" = " + text);
  return cells;
}

std::vector<std::vector<std::wstring>> AlarmLinesOf(const uint8_t* block, size_t size, bool useGroups,
                                                    const TextFn& texts, LocalTimeFn localTime) {
  std::vector<std::vector<std::wstring>> lines;
  if (!AlarmBlockValid(block, size)) return lines;
  uint32_t count = ListCount(block, size);
  for (uint32_t i = 0; i < count; ++i)
    lines.push_back(AlarmCells(block + kAlarmHead + 12 * size_t(i), useGroups, texts, localTime));
  return lines;
}

}  // namespace measure
