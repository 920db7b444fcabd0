#pragma once
// What the log line texts need from the program: its texts by id and the
// time text of a record. The windows give the string table and local time;
// tests give a table of their own. Plain code.
#include <cstdint>
#include <string>

namespace z4::protolog {

class ILogTexts {
 public:
  virtual ~ILogTexts() = default;
  // The text of a string id; empty when there is none.
  virtual std::wstring Text(unsigned id) const = 0;
  // A FILETIME (UTC) as the local time text of the program's time format.
  virtual std::wstring Time(uint64_t fileTime) const = 0;
};

// A text used as the format of one number: %d, %i, %u, %x, %X (with flags,
// width and precision) take the value, %% gives %, every other conversion
// stays as it is written. Texts come from language libraries, so they never
// reach printf.
std::wstring FormatNumber(const std::wstring& format, int value);

// A calendar time and its text in a strftime-style format of the string
// table: %Y %y %m %d %H %M %S and %% are filled in (at most 128 characters
// in all), every other request stays as it is written.
struct CalendarTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
std::wstring FormatCalendarTime(const std::wstring& format, const CalendarTime& time);

// The narrow text of a fixed-length field up to its first NUL, bytes taken
// as Latin-1 characters.
std::wstring FieldText(const uint8_t* field, std::size_t size);

}  // namespace z4::protolog
