#pragma once
// The activity protocol: entries of time (date and time, two columns),
// Windows user, "[TYPE]" and message, separated by tabs, one line each.
#include <cstdarg>

#include "classlib/core/ClassLib.h"
#include "foundation/logfile/IndexedTextFile.h"

// A class of the run-time class records ("CLogFile"), so that code handed an
// object can ask what it is.
class CLogFile : public CObject {
  DECLARE_DYNAMIC(CLogFile)
 public:
  CLogFile();
  ~CLogFile() override = default;

  BOOL Open(LPCWSTR path);
  void Close() { m_file.Close(); }

  // The message is the text of the id, used as the format of the arguments; a
  // translation that asks for other arguments gives way to the program's text.
  void Log(LPCWSTR type, UINT id, ...);
  // The same with a format of the program's own; outside text (names from
  // devices, files, the network) goes in as a "%s" argument, never as format.
  void LogText(LPCWSTR type, LPCWSTR format, ...);
  void WriteLine(LPCWSTR type, LPCWSTR format, va_list args);
  BOOL AppendEntry(const CString& line);
  BOOL ReadLine(CString& line) { return m_file.ReadLine(line); }
  // Empties the protocol; it then starts with entry 0043 naming the number of
  // entries deleted.
  void Delete();

  // The window to repaint after each entry (posted WM_SIZE and invalidated).
  void SetWindow(HWND window) { m_window = window; }
  CString SetTimeFormat(UINT id);
  CString SetTimeFormatText(LPCWSTR format);

  CIndexedTextFile& File() { return m_file; }

 private:
  void NotifyWindow();

  CExecutionLock m_formatLock;
  CString m_timeFormat;
  HWND m_window = nullptr;
  CIndexedTextFile m_file;
};
