#pragma once
// A text file of 8-bit lines (the thread's ANSI code page, CR LF line ends)
// with an index of line offsets (the data path with ".NDX" appended), so any
// line is read with one index read and one seek, whatever the file's size.
//
// One lock covers every append (its two file writes) and every seek-and-read,
// so threads may append while another one pages through the lines.
#include "classlib/core/ClassLib.h"
#include "foundation/locks/ExecutionLock.h"

class CIndexedTextFile {
 public:
  CIndexedTextFile() = default;
  virtual ~CIndexedTextFile();

  // Opens or creates both files (other writers denied) and rebuilds the index
  // when it does not cover the data. The data file is never deleted or
  // replaced by the rebuild: the index is made from the data as it stands.
  BOOL Open(LPCWSTR dataPath);
  // Opens the files of another process's protocol to read them only, while
  // that process goes on writing: the lines its index covers are read, the
  // files are never written, and an index that does not fit the data is
  // left to its writer (false).
  BOOL OpenForReading(LPCWSTR dataPath);
  void Close();
  BOOL IsOpen() const { return m_data != INVALID_HANDLE_VALUE; }

  // Appends one line; the caller ends it with "\n". Other control characters
  // (also line breaks inside the text) become blanks, so an entry stays one line.
  BOOL AppendLine(const CString& line);
  BOOL SeekToLine(DWORD n);
  // The next line without its line break; false at the end or when closed.
  BOOL ReadLine(CString& line);
  // Seek and read as one step (for readers that share the file with writers).
  BOOL ReadLineAt(DWORD n, CString& line);
  // Lines first .. first + count - 1 (those that exist) appended to lines,
  // with one index read and one data read: for readers of many lines.
  BOOL ReadLines(DWORD first, DWORD count, CStringArray& lines);
  // Empties the data and cuts the index to its head.
  void Clear();

  DWORD GetLineCount();
  CString GetIndexPath() const { return m_path + L".NDX"; }

 private:
  BOOL Rebuild();
  bool ReadOffset(DWORD n, DWORD* offset);
  BOOL ReadLineUnlocked(CString& line);

  CExecutionLock m_lock;
  CString m_path;
  HANDLE m_data = INVALID_HANDLE_VALUE;
  HANDLE m_index = INVALID_HANDLE_VALUE;
  DWORD m_lineCount = 0;
  DWORD m_currentLine = 0;
  DWORD m_dataLength = 0;
  bool m_readOnly = false;
};
