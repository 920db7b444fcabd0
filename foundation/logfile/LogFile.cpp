/*
 * Formats protocol entries and appends them to the indexed text file. Log and LogText both end in
 * WriteLine, which puts together time, user, type and message, stores the line through AppendEntry
 * and then has the window repainted. The time format has a lock of its own, apart from the one
 * inside m_file.
 */
#include "foundation/logfile/LogFile.h"

#include <ctime>
#include <cwchar>

#include "foundation/texts/Texts.h"
#include "resources/ids/foundation.h"

IMPLEMENT_DYNAMIC(CLogFile, CObject)

namespace {
const wchar_t kDefaultTimeFormat[] = L"%d %b %Y\t%H:%M:%S";
}

CLogFile::CLogFile() { SetTimeFormat(IDS_LOG_TIME_FORMAT); }

BOOL CLogFile::Open(LPCWSTR path) { return m_file.Open(path); }

CString CLogFile::SetTimeFormat(UINT id) { return SetTimeFormatText(LoadResString(id)); }

CString CLogFile::SetTimeFormatText(LPCWSTR format) {
  CLockedCode guard(&m_formatLock, CExecutionLock::kForever);
  CString previous = m_timeFormat;
  // A null or empty format falls back to the default, so the stored format is not empty. The
  // previous one is returned so that a caller can restore it.
  m_timeFormat = (format && *format) ? format : kDefaultTimeFormat;
  return previous;
}

void CLogFile::Log(LPCWSTR type, UINT id, ...) {
  va_list args;
  va_start(args, id);
  CString format = LoadResFormat(id);
  WriteLine(type, format, args);
  va_end(args);
}

void CLogFile::LogText(LPCWSTR type, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(type, format, args);
  va_end(args);
}

void CLogFile::WriteLine(LPCWSTR type, LPCWSTR format, va_list args) {
  CString timeFormat;
  {
    // Copies the format under the lock; the formatting and the file write then run without holding
    // it.
    CLockedCode guard(&m_formatLock, CExecutionLock::kForever);
    timeFormat = m_timeFormat;
  }
  __time64_t now = _time64(nullptr);
  wchar_t timeText[128] = {};
  // msvcrt keeps the converted time per thread.
  const struct tm* local = _localtime64(&now);
  // wcsftime returns 0 when the result does not fit; the entry is then written without a time.
  if (!local || !wcsftime(timeText, 128, timeFormat, local)) timeText[0] = 0;
  wchar_t user[256] = {};
  DWORD size = 256;
  GetLocalUserNameW(user, &size);
  CString line;
  line.Format(L"%s\t%s\t[%s]\t", timeText, user, type ? type : L"");
  if (format && *format) line.AppendFormatV(format, args);
  line += L"\n";
  AppendEntry(line);
  NotifyWindow();
}

BOOL CLogFile::AppendEntry(const CString& line) { return m_file.AppendLine(line); }

void CLogFile::NotifyWindow() {
  HWND window = m_window;
  if (window && IsWindow(window)) {
    PostMessageW(window, WM_SIZE, 0, 0);
    InvalidateRect(window, nullptr, TRUE);
  }
}

void CLogFile::Delete() {
  // Must be read before Clear sets it to 0.
  DWORD n = m_file.GetLineCount();
  m_file.Clear();
  NotifyWindow();
  Log(L"MSG", IDS_LOG_DELETED, static_cast<int>(n));
}
