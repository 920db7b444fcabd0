#pragma once
// The lines of the log windows: one text per record with TAB-separated
// columns and a trailing mark (foundation/lists/LineText.h) that colours the
// line and says where the live lists route it. Plain code.
#include <cstdint>
#include <string>

#include "protolog/handlers/Pro2LogListMsg.h"
#include "protolog/lines/LogTexts.h"
#include "protolog/records/Pro2LogRecord.h"

namespace z4::protolog {

// Marks of the lines (clickable 1, bold 2, blue 4, red 8).
constexpr wchar_t kMarkValues = 5;  // opens the measured values
constexpr wchar_t kMarkState = 6;   // bold blue
constexpr wchar_t kMarkAlarm = 10;  // bold red

// --- the log file window

// "Time", "Message", "Group" and "Part" (or "Seam"), "Prog.", "Details".
std::wstring FileLogHeader(const ILogTexts& texts, bool groups);
// The line of a record; `block` is the measurement block behind a record of
// measured values (none for other kinds).
std::wstring FileLogLine(const ILogTexts& texts, bool groups, const PRO2LOGREC& record,
                         const PRO2MEASUREBLOCK* block);
// The part name inside a part record (20 characters from byte 176).
std::wstring PartRecordName(const uint8_t record[256]);
// "G%dP%02d" or "Seam %04d": the seam in a measurement window's caption.
std::wstring SeamCaption(bool groups, const PRO2LOGREC& record);

// --- the live server log window

struct LiveSource {
  std::wstring title;       // "%s:%d" of the server's address and TCP port
  std::wstring deviceName;  // empty until the server names the source
  unsigned com = 0;
};

// "Time", "Inventory number", "IP address", "COM Port", "Message", the seam
// columns, "Prog.", "Details".
std::wstring LiveLogHeader(const ILogTexts& texts, bool groups);
// The line of a record of kinds 1..8 (and of unknown kinds).
std::wstring LiveRecordLine(const ILogTexts& texts, bool groups, const LiveSource& source,
                            const PRO2LOGREC& record, const std::wstring& partName, uint32_t count,
                            uint32_t flag);
// The line of a live list message, including part begin and end and the
// warning that the log worker lags behind.
std::wstring LiveMessageLine(const ILogTexts& texts, bool groups, const LiveSource& source,
                             const PRO2LOGLISTMSG& message);
// The part name of a live list message: up to the first NUL, trailing blanks
// removed.
std::wstring LivePartName(const uint8_t name[20]);
// "%s:%d COM%d": the tab label of a source.
std::wstring LiveTabLabel(const LiveSource& source);

}  // namespace z4::protolog
