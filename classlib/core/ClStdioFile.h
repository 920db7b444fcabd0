#pragma once
// CStdioFile: a line-oriented file. In text mode (the default) lines are
// 8-bit text in the thread's ANSI code page with "\r\n" line ends, read and
// written as CString; with typeBinary lines are UTF-16LE and "\n" is kept
// as it is. Built on CFile's handle with its own read buffer (there is no C
// runtime FILE* behind it); Seek, GetPosition and writes account for the
// buffer, so reads, seeks and appends can be mixed freely.
#include <vector>

#include "classlib/core/ClFile.h"

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile() = default;
  CStdioFile(LPCWSTR fileName, UINT openFlags);  // throws when it cannot open

  BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr) override;

  // The next line without its line end; FALSE at the end of the file.
  virtual BOOL ReadString(CString& line);
  // At most max-1 characters of the next line including its "\n"; NULL at
  // the end of the file.
  virtual LPWSTR ReadString(LPWSTR buffer, UINT max);
  // Writes the text; in text mode each "\n" becomes "\r\n".
  virtual void WriteString(LPCWSTR text);

  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  void SetLength(ULONGLONG length) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

 private:
  // Moves the handle back to the logical position and drops the buffer.
  void DropBuffer();
  // Next byte (text) or code unit (binary); -1 at the end.
  int NextByte();
  BOOL ReadLineUnits(std::vector<wchar_t>& units, bool keepNewline, size_t limit);

  bool m_binary = false;
  std::vector<BYTE> m_buf;
  size_t m_bufPos = 0;
};
