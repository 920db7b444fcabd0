// CFile, CStdioFile and CFileException on real files.
#include <gtest/gtest.h>

#include <string>

#include "classlib/core/ClassLib.h"
#include "tests/support/TestPaths.h"

namespace {

// Builds a path in the scratch directory with backslashes throughout, as the tests also compare
// paths as text.
CString Scratch(LPCWSTR name) {
  CString dir(z4test::ScratchDir().c_str());
  dir.Replace(L'/', L'\\');
  return dir + L"\\" + name;
}

// Returns the raw content of a file, without any line end or character conversion. An empty file
// skips the read; one that cannot be opened makes the constructor throw.
std::string Bytes(LPCWSTR path) {
  CFile f(path, CFile::modeRead | CFile::shareDenyNone);
  std::string s((size_t)f.GetLength(), '\0');
  if (!s.empty()) f.Read(s.data(), (UINT)s.size());
  return s;
}

TEST(File, OpenFailuresGiveCauseOsErrorAndName) {
  CString missing = Scratch(L"missing.bin");
  CString badDir = Scratch(L"no-such-dir\\x.bin");
  CString locked = Scratch(L"locked.bin");
  // Stays open until the test ends; its exclusive share mode is what makes the third case fail.
  CFile holder(locked, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
  struct Case {
    CString path;
    UINT flags;
    int cause;
    LONG osError;
  } cases[] = {
      {missing, CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
      {badDir, CFile::modeCreate | CFile::modeWrite, CFileException::badPath, ERROR_PATH_NOT_FOUND},
      {locked, CFile::modeRead, CFileException::sharingViolation, ERROR_SHARING_VIOLATION},
  };
  // The cases keep a missing file and a missing directory apart: modeCreate makes the file but not
  // the directory, so the second gives badPath.
  for (const auto& c : cases) {
    CFile f;
    CFileException e;
    // Given an exception object, Open returns false and fills it instead of throwing.
    EXPECT_FALSE(f.Open(c.path, c.flags, &e)) << c.path.GetString();
    EXPECT_EQ(c.cause, e.m_cause) << c.path.GetString();
    EXPECT_EQ(c.osError, e.m_lOsError) << c.path.GetString();
    EXPECT_EQ(0, e.m_strFileName.CompareNoCase(c.path)) << e.m_strFileName.GetString();
    EXPECT_FALSE(f.IsOpen());
  }
  // The throwing constructor gives the same, as a heap exception.
  try {
    CFile f(missing, CFile::modeRead);
    // Reached only if the constructor did not throw.
    ADD_FAILURE();
  } catch (CFileException* e) {
    EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
    WCHAR text[512];
    EXPECT_TRUE(e->GetErrorMessage(text, 512));
    // The message names the file, so it can be shown to a user as it is.
    EXPECT_NE(nullptr, wcsstr(text, L"missing.bin")) << text;
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
    e->Delete();
  }
}

// Several system errors map to a cause of their own; the last row, a memory error, falls to
// genericException.
TEST(File, OsErrorMapping) {
  const std::pair<LONG, int> table[] = {
      {0, CFileException::none},
      {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
      {ERROR_PATH_NOT_FOUND, CFileException::badPath},
      {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
      {ERROR_ACCESS_DENIED, CFileException::accessDenied},
      {ERROR_INVALID_HANDLE, CFileException::invalidFile},
      {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
      {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
      {ERROR_CRC, CFileException::hardIO},
      {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
      {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
      {ERROR_DISK_FULL, CFileException::diskFull},
      {ERROR_HANDLE_EOF, CFileException::endOfFile},
      {ERROR_NOT_ENOUGH_MEMORY, CFileException::genericException},
  };
  for (auto [os, cause] : table) EXPECT_EQ(cause, CFileException::OsErrorToException(os)) << os;
}

TEST(File, ReadWriteSeekLength) {
  CString path = Scratch(L"data.bin");
  {
    // The inner block closes the file before Bytes opens it again.
    CFile f(path, CFile::modeCreate | CFile::modeReadWrite);
    f.Write("0123456789", 10);
    EXPECT_EQ(10u, f.GetLength());
    EXPECT_EQ(4u, f.Seek(4, CFile::begin));
    char buf[16] = {};
    EXPECT_EQ(3u, f.Read(buf, 3));
    // The buffer was zeroed, so the three bytes read are followed by a terminator.
    EXPECT_STREQ("456", buf);
    EXPECT_EQ(7u, f.GetPosition());
    // From position 7 of 10 just three bytes are left; the next read returns 0, which is how the
    // end shows.
    EXPECT_EQ(3u, f.Read(buf, 16));  // short read at the end, no exception
    EXPECT_EQ(0u, f.Read(buf, 16));
    // Counted back from the end: 10 - 2 = 8.
    EXPECT_EQ(8u, f.Seek(-2, CFile::end));
    // Cuts the file below the current position of 8; SeekToEnd then goes to the new end at 5.
    f.SetLength(5);
    EXPECT_EQ(5u, f.SeekToEnd());
    f.Flush();
    EXPECT_STREQ(L"data.bin", f.GetFileName());
    EXPECT_STREQ(L"data", f.GetFileTitle());
    // A seek before the start is an error.
    try {
      f.Seek(-100, CFile::begin);
      ADD_FAILURE();
    } catch (CFileException* e) {
      EXPECT_EQ(CFileException::badSeek, e->m_cause);
      e->Delete();
    }
  }
  EXPECT_EQ("01234", Bytes(path));
  // modeCreate truncates; with modeNoTruncate it keeps the data.
  { CFile f(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); }
  EXPECT_EQ("01234", Bytes(path));
  { CFile f(path, CFile::modeCreate | CFile::modeWrite); }
  EXPECT_EQ("", Bytes(path));
  CString moved = Scratch(L"moved.bin");
  CFile::Rename(path, moved);
  CFile::Remove(moved);
  try {
    // The file is already gone, so a second removal must throw.
    CFile::Remove(moved);
    ADD_FAILURE();
  } catch (CFileException* e) {
    EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
    e->Delete();
  }
}

TEST(File, WriteToReadOnlyHandleThrows) {
  CString path = Scratch(L"ro.bin");
  { CFile f(path, CFile::modeCreate | CFile::modeWrite); }
  // Opening succeeds; the missing write access shows only at the Write below.
  CFile f(path, CFile::modeRead);
  try {
    f.Write("x", 1);
    ADD_FAILURE();
  } catch (CFileException* e) {
    EXPECT_EQ(CFileException::accessDenied, e->m_cause);
    EXPECT_EQ(ERROR_ACCESS_DENIED, e->m_lOsError);
    e->Delete();
  }
}

// Text mode writes each "\n" as CR LF and converts wide text to the thread's ANSI code page.
// Reading reverses both.
TEST(StdioFile, TextModeLinesInAnsiWithCrLf) {
  CString path = Scratch(L"text.txt");
  {
    CStdioFile f(path, CFile::modeCreate | CFile::modeReadWrite | CFile::modeNoTruncate |
                           CFile::shareDenyWrite | CFile::typeText);
    f.WriteString(L"first line\n");
    f.WriteString(L"Gr\u00FC\u00DFe\n");
    f.WriteString(L"no end");
  }
  char expected[64] = {};
  // The expected bytes are made with the same code page, since the bytes of the umlaut depend on
  // the system. The line ends are written out as CR LF because this call does not translate them.
  WideCharToMultiByte(CP_THREAD_ACP, 0, L"first line\r\nGr\u00FC\u00DFe\r\nno end", -1, expected, 64,
                      nullptr, nullptr);
  EXPECT_EQ(std::string(expected), Bytes(path));

  CStdioFile f(path, CFile::modeRead | CFile::typeText);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"first line", line);
  ULONGLONG second = f.GetPosition();
  // Ten characters plus CR LF make 12. The file has been read further ahead, but the position
  // counts what the caller has consumed.
  EXPECT_EQ(12u, second);  // the read buffer does not show in the position
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"Gr\u00FC\u00DFe", line);
  ASSERT_TRUE(f.ReadString(line));
  // A last line without a line end still counts as a line; only the following call returns false
  // and empties the string.
  EXPECT_STREQ(L"no end", line);
  EXPECT_FALSE(f.ReadString(line));
  EXPECT_TRUE(line.IsEmpty());
  // Seeking must drop what was read ahead, or the next read would go on from the old place.
  f.Seek((LONGLONG)second, CFile::begin);
  WCHAR buf[8];
  ASSERT_NE(nullptr, f.ReadString(buf, 8));
  // This overload keeps the line end, unlike the CString one. Five characters, "\n" and the
  // terminator fit in the buffer of 8.
  EXPECT_STREQ(L"Gr\u00FC\u00DFe\n", buf);
}

TEST(StdioFile, AppendAfterReadingAndLongLines) {
  CString path = Scratch(L"mixed.txt");
  std::wstring longLine(10000, L'L');
  CStdioFile f(path, CFile::modeCreate | CFile::modeReadWrite);
  f.WriteString(L"a\n");
  f.WriteString(longLine.c_str());
  f.WriteString(L"\nb\n");
  f.SeekToBegin();
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"a", line);
  // Writing after a buffered read lands at the logical position.
  f.SeekToEnd();
  f.WriteString(L"c\n");
  // Skips "a" and its CR LF, three bytes, to the start of the long line.
  f.Seek(3, CFile::begin);
  ASSERT_TRUE(f.ReadString(line));
  // The line comes back whole, so ReadString must join pieces if a line spans more than one buffer
  // fill.
  EXPECT_EQ(10000, line.GetLength());
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"b", line);
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"c", line);
  EXPECT_FALSE(f.ReadString(line));
  // A write in the middle of buffered reading overwrites at the position.
  f.Seek(0, CFile::begin);
  ASSERT_TRUE(f.ReadString(line));
  // After "a" and CR LF the caller stands at byte 3, so the X replaces the first L there, wherever
  // the read-ahead had left the system's file pointer.
  f.Write("X", 1);
  // Closing comes first so that the write has reached the file when Bytes reads it.
  f.Close();
  EXPECT_EQ('X', Bytes(path)[3]);
}

TEST(StdioFile, BinaryModeIsUtf16) {
  CString path = Scratch(L"wide.txt");
  {
    CStdioFile f(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    f.WriteString(L"\u20AC1\nx");
  }
  // Four UTF-16 units, low byte first, and "\n" stays a single unit. The literal is split because
  // the digit 1 would otherwise join the hex escape before it, and the length 8 keeps the embedded
  // nulls.
  EXPECT_EQ(std::string("\xAC\x20" "1\0\n\0x\0", 8), Bytes(path));
  CStdioFile f(path, CFile::modeRead | CFile::typeBinary);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"\u20AC1", line);
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(L"x", line);
  EXPECT_FALSE(f.ReadString(line));
}

}  // namespace
