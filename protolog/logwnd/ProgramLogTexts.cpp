/*
 * Supplies the log lines with texts from the string table and with record times converted to local
 * time. Time loads its format through Text on each call, and Get hands out one shared object
 * without state.
 */
#include "protolog/logwnd/ProgramLogTexts.h"

#include "foundation/texts/Texts.h"
#include "resources/ids/logtexts.h"

namespace {
constexpr uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 as FILETIME
}

std::wstring CProgramLogTexts::Text(unsigned id) const {
  CString text = LoadResString(id);
  return std::wstring(text.GetString(), text.GetLength());
}

std::wstring CProgramLogTexts::Time(uint64_t fileTime) const {
  FILETIME utc, local;
  SYSTEMTIME st{};
  auto convert = [&](uint64_t value) {
    utc.dwLowDateTime = DWORD(value);
    utc.dwHighDateTime = DWORD(value >> 32);
    return ::FileTimeToLocalFileTime(&utc, &local) && ::FileTimeToSystemTime(&local, &st);
  };
  // A time before the epoch skips the first conversion. The fallback goes through the local zone
  // too, so one hour east of UTC it reads 01:00.
  if (fileTime < kUnixEpoch || !convert(fileTime)) convert(kUnixEpoch);
  z4::protolog::CalendarTime t{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  return z4::protolog::FormatCalendarTime(Text(IDS_PLOG_TIME_FORMAT), t);
}

const CProgramLogTexts& CProgramLogTexts::Get() {
  static const CProgramLogTexts texts;
  return texts;
}
