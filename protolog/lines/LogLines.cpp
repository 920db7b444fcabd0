/*
 * Turns log records into TAB-separated text lines for a file list and a live list, with a header
 * line for each. FileLogLine and LiveRecordLine choose the columns by record kind and share the
 * helpers for seam, sample and code texts. LiveMessageLine builds part limits and lag warnings
 * itself and passes other records on to LiveRecordLine. The groups flag splits the seam into two
 * columns, so a header and its lines must be made with the same value. The last character of a
 * line can be a mark, which CLiveLogList reads to pick further targets.
 */
#include "protolog/lines/LogLines.h"

#include <cwchar>

#include "resources/ids/logtexts.h"

namespace z4::protolog {
namespace {

std::wstring Num(long long v) {
  return std::to_wstring(v);
}

std::wstring Fixed2(double v) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"%.2f", v);
  return buffer;
}

std::wstring SeamColumns(bool groups, const PRO2LOGREC& r) {
  if (groups) return Num(r.groupBank) + L"\t" + Num(r.part);
  // Without groups both values fold into one seam number, 31 to a bank: bank 2, part 5 gives 2 *
  // 31 + 5 = 67.
  return Num(r.groupBank * 31 + r.part);
}

std::wstring EmptySeamColumns(bool groups) {
  // The TAB separates the empty group and part columns; a single empty seam column needs none.
  return groups ? L"\t" : L"";
}

// "(%d Measuring values * %d ms = %.2f s)"
std::wstring SampleSummary(const ILogTexts& t, uint32_t count, unsigned flag) {
  // The flag counts steps of 20 ms, hence the division by 50 for seconds: 500 values with flag 5
  // show 500 * 100 ms = 50.00 s. The cast to double keeps that product out of 32-bit arithmetic.
  return L"(" + Num(count) + L" " + t.Text(IDS_PLOG_MEASURING_VALUES) + L" * " + Num(flag * 20) + L" " +
         t.Text(IDS_PLOG_MS) + L" = " + Fixed2(count * double(flag) / 50.0) + L" " +
         t.Text(IDS_PLOG_SECONDS) + L")";
}

// "%d" of the code, " = " and its text when the program has one; for
// alarms of the system the text is a format of the info byte.
std::wstring CodeText(const ILogTexts& t, const PRO2LOGREC& r, bool formatted) {
  std::wstring text = t.Text(IDS_PLOG_CODE_TEXT_BASE + r.code);
  if (formatted) text = FormatNumber(text, r.info);
  std::wstring out = Num(r.code);
  if (!text.empty()) out += L" = " + text;
  return out;
}

unsigned EventText(uint8_t kind) {
  switch (kind) {
    case kRecSeamStart:
      return IDS_PLOG_SEAM_STARTED;
    case kRecRunning:
      return IDS_PLOG_WELDING_RUNNING;
    case kRecProgramChange:
      return IDS_PLOG_PROGRAM_CHANGE;
    // Both callers pass only the four event kinds, so what arrives here is kRecSeamEnd.
    default:
      return IDS_PLOG_SEAM_END;
  }
}

std::wstring Placeholders(int columns) {
  std::wstring out;
  for (int i = 0; i < columns; ++i) out += i ? L"\t ? " : L" ? ";
  return out + kMarkAlarm;
}

}  // namespace

std::wstring FileLogHeader(const ILogTexts& t, bool groups) {
  std::wstring seam = groups ? t.Text(IDS_PLOG_GROUP) + L"\t" + t.Text(IDS_PLOG_PART) : t.Text(IDS_PLOG_SEAM);
  return t.Text(IDS_PLOG_TIME) + L"\t" + t.Text(IDS_PLOG_MESSAGE) + L"\t" + seam + L"\t" +
         t.Text(IDS_PLOG_PROGRAM) + L"\t" + t.Text(IDS_PLOG_DETAILS);
}

std::wstring PartRecordName(const uint8_t record[256]) {
  // The name field covers bytes 176 to 195 of the record.
  return FieldText(record + 176, 20);
}

std::wstring SeamCaption(bool groups, const PRO2LOGREC& r) {
  wchar_t buffer[32];
  // Bank 2, part 5 reads G2P05 with groups and Seam 0067 without. The formula must match the one
  // in SeamColumns, or caption and line would name different seams.
  if (groups)
    std::swprintf(buffer, 32, L"G%dP%02d", int(r.groupBank), int(r.part));
  else
    std::swprintf(buffer, 32, L"Seam %04d", r.groupBank * 31 + r.part);
  return buffer;
}

std::wstring FileLogLine(const ILogTexts& t, bool groups, const PRO2LOGREC& r,
                         const PRO2MEASUREBLOCK* block) {
  // Time, message, program and details, plus one seam column or two with groups. The placeholder
  // lines rely on this count to fill the row.
  const int columns = groups ? 6 : 5;
  if (r.time == 0) return Placeholders(columns);
  const std::wstring time = t.Time(r.time) + L"\t";
  const std::wstring seam = SeamColumns(groups, r);
  // Alarms show no program 0; the manual change of nominal values none at all.
  const std::wstring program = r.program ? Num(r.program) : L"";
  switch (r.kind) {
    case kRecValues: {
      const uint32_t count = block ? block->count : 0;
      // Only the low byte of the flags is the step count for SampleSummary. Without a block the
      // line still appears, with an empty name and zeros.
      const unsigned flag = block ? (block->flags & 0xFF) : 0;
      const std::wstring name = block ? PartRecordName(block->record) : L"";
      return time + t.Text(IDS_PLOG_VALUES_RECORDED) + L"\t" + seam + L"\t\t\"" + name + L"\" " +
             SampleSummary(t, count, flag) + kMarkValues;
    }
    case kRecSeamStart:
    case kRecRunning:
    case kRecProgramChange:
    case kRecSeamEnd:
      // A blank last column: a line that ends in a TAB reads as marked.
      return time + t.Text(EventText(r.kind)) + L"\t" + seam + L"\t" + Num(r.program) + L"\t ";
    case kRecMachineAlarm:
      return time + t.Text(IDS_PLOG_MACHINE_ALARM) + L"\t" + seam + L"\t" + program + L"\t" +
             CodeText(t, r, false) + kMarkAlarm;
    case kRecAlarm:
      return time + t.Text(IDS_PLOG_ALARM_MESSAGE) + L"\t" + seam + L"\t" +
             (r.code == kCodeNominalChanged ? L"" : program) + L"\t" + CodeText(t, r, true) + kMarkAlarm;
    case kRecState:
      // The state's text itself fills the message column, formatted with the info byte and without
      // the code number; the columns after it stay empty.
      return time + FormatNumber(t.Text(IDS_PLOG_CODE_TEXT_BASE + r.code), r.info) + L"\t" +
             EmptySeamColumns(groups) + L"\t\t" + kMarkState;
    default: {
      std::wstring line = time + L" ? ";
      // The time and the first question mark are already in place, so counting starts at 2: with 5
      // columns the loop adds 3 more.
      for (int i = 2; i < columns; ++i) line += L"\t ? ";
      return line + kMarkAlarm;
    }
  }
}

std::wstring LiveLogHeader(const ILogTexts& t, bool groups) {
  std::wstring seam = groups ? t.Text(IDS_PLOG_GROUP) + L"\t" + t.Text(IDS_PLOG_PART) : t.Text(IDS_PLOG_SEAM);
  return t.Text(IDS_PLOG_TIME) + L"\t" + t.Text(IDS_PLOG_INVENTORY) + L"\t" + t.Text(IDS_PLOG_IP_ADDRESS) +
         L"\t" + t.Text(IDS_PLOG_COM_PORT) + L"\t" + t.Text(IDS_PLOG_MESSAGE) + L"\t" + seam + L"\t" +
         t.Text(IDS_PLOG_PROGRAM) + L"\t" + t.Text(IDS_PLOG_DETAILS);
}

std::wstring LiveRecordLine(const ILogTexts& t, bool groups, const LiveSource& s, const PRO2LOGREC& r,
                            const std::wstring& partName, uint32_t count, uint32_t flag) {
  const uint32_t low = uint32_t(r.time), high = uint32_t(r.time >> 32);
  // Stricter than FileLogLine: a zero in either 32-bit half counts as no valid time. The row has 9
  // columns with groups and 8 without, as in LiveLogHeader.
  if (low == 0 || high == 0)
    return groups ? L" ? \t \t \t \t ? \t \t \t \t ? \n" : L" ? \t \t \t \t ? \t \t \t ? \n";
  // The device name shows only for COM numbers 1 to 99; otherwise a blank holds its column.
  std::wstring line = t.Time(r.time) + L"\t" + (r.com >= 1 && r.com <= 99 ? s.deviceName : L" ") + L"\t" +
                      s.title + L"\tCOM" + Num(r.com);
  const std::wstring seam = SeamColumns(groups, r);
  switch (r.kind) {
    case kRecValues:
      return line + L"\t" + t.Text(IDS_PLOG_VALUES_RECORDED) + L"\t" + seam + L"\t \t\"" + partName + L"\" " +
             SampleSummary(t, count, flag) + L" ";
    case kRecSeamStart:
    case kRecRunning:
    case kRecProgramChange:
    case kRecSeamEnd:
      return line + L"\t" + t.Text(EventText(r.kind)) + L"\t" + seam + L"\t" + Num(r.program) + L"\t ";
    case kRecMachineAlarm:
      return line + L"\t" + t.Text(IDS_PLOG_MACHINE_ALARM) + L"\t" + seam + L"\t" + Num(r.program) + L"\t" +
             CodeText(t, r, false) + kMarkAlarm;
    case kRecAlarm:
      return line + L"\t" + t.Text(IDS_PLOG_ALARM_MESSAGE) + L"\t" + seam + L"\t" + Num(r.program) + L"\t" +
             CodeText(t, r, true) + kMarkAlarm;
    case kRecState:
      return line + L"\t" + FormatNumber(t.Text(IDS_PLOG_CODE_TEXT_BASE + r.code), r.info) + L"\t \t \t " +
             kMarkState;
    default:
      return line + L"\t ? ";
  }
}

std::wstring LivePartName(const uint8_t name[20]) {
  // Trailing blanks are cut, so a name of spaces only becomes empty; PartRecordName does no such
  // trimming itself.
  std::wstring out = FieldText(name, 20);
  while (!out.empty() && out.back() == L' ') out.pop_back();
  return out;
}

std::wstring LiveTabLabel(const LiveSource& s) {
  return s.title + L" COM" + Num(s.com);
}

std::wstring LiveMessageLine(const ILogTexts& t, bool groups, const LiveSource& s, const PRO2LOGLISTMSG& m) {
  const PRO2LOGREC& r = m.record;
  switch (r.kind) {
    case kRecPartBegin:
    case kRecPartEnd:
      // Part limits show no time, only a blank in that column. The number of TABs before the
      // dashes depends on groups, so that the dashes land under the details.
      return L" \t" + s.deviceName + L"\t" + s.title + L"\tCOM" + Num(s.com) + L"\t" +
             t.Text(r.kind == kRecPartBegin ? IDS_PLOG_PART_BEGIN : IDS_PLOG_PART_END) +
             (groups ? L"\t \t \t \t" : L"\t \t \t") + L"------------------------------";
    case kRecLagging:
      // For this kind extra is the delay in ms and count the number of waiting logs. For records
      // passed on to LiveRecordLine the same two fields are the sample flag and the sample count.
      return t.Time(r.time) + L"\t-!!!-\t" + s.title + L"\tCOM" + Num(s.com) +
             L"\tFATAL WARNING: This PC system is too slow!" + (groups ? L"\t-\t-\t-\t" : L"\t-\t-\t") +
             L"Messages " + Num(m.extra) + L" ms late, " + Num(m.count) + L" Logs cued\n";
    default:
      return LiveRecordLine(t, groups, s, r, LivePartName(m.partName), m.count, m.extra);
  }
}

}  // namespace z4::protolog
