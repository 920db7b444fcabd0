// The file wrapper on real files: reads and writes, write-through, sizes
// past 4 GiB, copies and moves (also onto read-only and busy files).
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/files/FileObject.h"
#include "tests/support/TestPaths.h"

namespace {

// Drives CFileObject on real files and checks the result through plain Win32 calls, so the wrapper
// is not its own witness. PutText and GetText prepare and read the files, and Thrown turns an
// expected exception into a Failure that can be compared. The tests run from simple reads and
// writes to copies and moves, where the object closes and reopens its file; there they check which
// path it holds, whether it is open, and what is left on disk.
std::wstring Scratch(const std::wstring& name) {
  const std::string dir = z4test::ScratchDir();
  return std::wstring(dir.begin(), dir.end()) + L"\\fileobject-" + name;
}

void PutText(const std::wstring& path, const char* text) {
  // CREATE_ALWAYS fails on a read-only file, and an earlier run may have left one. For a missing
  // file the call just fails, which does no harm.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, text, DWORD(strlen(text)), &n, nullptr);
  CloseHandle(h);
}

// Reads at most 256 bytes, enough for the short texts here. Sharing for writing lets it open a
// file that another handle has open for writing. Any failure to open gives "<missing>", so the
// comparison fails with a readable text.
std::string GetText(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buffer[256];
  DWORD n = 0;
  ReadFile(h, buffer, sizeof buffer, &n, nullptr);
  CloseHandle(h);
  return std::string(buffer, n);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What is kept of an exception after it is deleted. The preset -1 is no CFileException cause, so a
// missing exception cannot pass for an expected one.
struct Failure {
  int m_cause = -1;
  LONG m_lOsError = 0;
  std::wstring m_strFileName;
};

// Runs f, which must throw a file exception; gives its cause, error and name.
template <typename F>
Failure Thrown(F f) {
  try {
    f();
  } catch (CFileException* e) {
    // Copied before Delete, which frees the exception; MFC throws these by pointer and the catcher
    // has to release them.
    Failure copy{e->m_cause, e->m_lOsError, e->m_strFileName.GetString()};
    e->Delete();
    return copy;
  }
  // Not fatal: the test goes on with a default Failure.
  ADD_FAILURE() << "no file exception";
  return {};
}

}  // namespace

TEST(FileObject, ReadWriteSeekAndEndOfFile) {
  const std::wstring path = Scratch(L"rw.bin");
  DeleteFileW(path.c_str());
  CFileObject file(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  DWORD written = 0;
  EXPECT_TRUE(file.Write("abcdef", 6, &written));
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(file.GetSize(), 6u);
  // Low part, high part, origin. From offset 2 the first read takes "cde" and stops at 5, so the
  // next finds only "f" (one byte) and the last nothing.
  EXPECT_EQ(file.Seek(2, 0, FILE_BEGIN), 2u);

  char buffer[8] = {};
  DWORD read = 99;
  EXPECT_TRUE(file.Read(buffer, 3, &read));
  EXPECT_EQ(std::string(buffer, read), "cde");
  // A short read at the end is false, not an exception.
  EXPECT_FALSE(file.Read(buffer, 3, &read));
  EXPECT_EQ(read, 1u);
  EXPECT_FALSE(file.Read(buffer, 3, &read));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(file.FlushCount(), 0u);  // not write-through

  // The file was opened unshared, so GetText could not read it before this.
  file.Close();
  file.Close();  // harmless
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ(file.GetFileName(), path.c_str());
  EXPECT_EQ(GetText(path), "abcdef");
  // Works on the closed object, which still knows its path.
  file.Delete();
  EXPECT_FALSE(Exists(path));
}

TEST(FileObject, WriteThroughFlushesAfterEveryWriteAndOnClose) {
  const std::wstring path = Scratch(L"through.bin");
  CFileObject file(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH);
  EXPECT_TRUE(file.IsWriteThrough());
  file.Write("a", 1);
  file.Write("bc", 2);
  // One flush for each of the two writes; Close adds the third.
  EXPECT_EQ(file.FlushCount(), 2u);
  file.Close();
  EXPECT_EQ(file.FlushCount(), 3u);
  EXPECT_EQ(GetText(path), "abc");
}

TEST(FileObject, SizeAndPositionPastFourGiB) {
  const std::wstring path = Scratch(L"big.bin");
  CFileObject file(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  const ULONGLONG five = 5ull << 30;
  // 5 GiB is 0x140000000: low part 0x40000000, high part 1.
  EXPECT_EQ(file.Seek(LONG(five & 0xFFFFFFFF), LONG(five >> 32), FILE_BEGIN), five);
  // Cuts or extends the file at the current position, so the seek has to come first.
  ASSERT_TRUE(SetEndOfFile(file.GetHandle()));  // sparse on the host file system
  EXPECT_EQ(file.GetSize(), five);
  // The two halves form one signed 64-bit distance: -1 and -1 together mean one byte back from the
  // end.
  EXPECT_EQ(file.Seek(-1, -1, FILE_END), five - 1);
  file.Delete();
}

TEST(FileObject, FailuresThrowWithTheErrorAndThePath) {
  const std::wstring missing = Scratch(L"missing.bin");
  DeleteFileW(missing.c_str());
  Failure e = Thrown([&] { CFileObject f(missing.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0); });
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(e.m_lOsError, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(e.m_strFileName, missing);

  // A path that would have to be shortened is refused, never truncated.
  std::wstring tooLong = Scratch(std::wstring(CFileObject::kMaxPath, L'x'));
  e = Thrown([&] { CFileObject f(tooLong.c_str(), GENERIC_READ, 0, OPEN_ALWAYS, 0); });
  EXPECT_EQ(e.m_cause, CFileException::badPath);

  // Writing through a read-only handle.
  const std::wstring path = Scratch(L"readonly-handle.bin");
  PutText(path, "x");
  CFileObject file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  e = Thrown([&] { file.Write("y", 1); });
  EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  EXPECT_EQ(e.m_strFileName, path);
}

TEST(FileObject, CopyReopensTheOriginalAndStaysClosedOnFailure) {
  const std::wstring path = Scratch(L"copy-src.bin"), copy = Scratch(L"copy-dst.bin");
  PutText(path, "original");
  // With TRUE an existing target makes the copy fail, so one from an earlier run must go first.
  DeleteFileW(copy.c_str());
  CFileObject file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  EXPECT_TRUE(file.Copy(copy.c_str(), TRUE));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_STREQ(file.GetFileName(), path.c_str());
  EXPECT_EQ(GetText(copy), "original");

  // The same call again: now the copy exists.
  Failure e = Thrown([&] { file.Copy(copy.c_str(), TRUE); });
  EXPECT_EQ(e.m_lOsError, ERROR_FILE_EXISTS);
  EXPECT_FALSE(file.IsOpen());
}

TEST(FileObject, MoveReplacesReadOnlyTargetAndOpensItForReadWrite) {
  const std::wstring path = Scratch(L"move-src.bin"), target = Scratch(L"move-dst.bin");
  PutText(path, "new data");
  PutText(target, "old data");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

  // Opened read-only and unshared; after the move read/write, shared for reading.
  CFileObject file(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH);
  EXPECT_TRUE(file.MoveTo(target.c_str()));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.IsWriteThrough());
  EXPECT_STREQ(file.GetFileName(), target.c_str());
  EXPECT_FALSE(Exists(path));

  // Has to share writing, since the object now holds the file with write access.
  HANDLE reader = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // Refused because the object shares its file for reading only.
  HANDLE writer = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

  // Goes to the end so that "!" is appended and the moved text stays whole.
  file.Seek(0, 0, FILE_END);
  EXPECT_TRUE(file.Write("!", 1));
  file.Close();
  EXPECT_EQ(GetText(target), "new data!");
  file.Delete();
}

TEST(FileObject, FailedMoveKeepsTheTargetAndThePath) {
  const std::wstring path = Scratch(L"busy-src.bin"), target = Scratch(L"busy-dst.bin");
  PutText(path, "new data");
  PutText(target, "the good file");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

  CFileObject file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  // Another holder of the source that allows no delete or rename: the move fails.
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  Failure e = Thrown([&] { file.MoveTo(target.c_str()); });
  // Released before the checks; the move has already failed by now.
  CloseHandle(holder);
  EXPECT_NE(e.m_lOsError, 0);
  // The exception names the source, not the target.
  EXPECT_EQ(e.m_strFileName, path);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ(file.GetFileName(), path.c_str());
  EXPECT_EQ(GetText(target), "the good file");
  // The attribute must be there after the failure too, not only the content.
  EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetText(path), "new data");

  // Onto a folder that does not exist: nothing is lost either.
  e = Thrown([&] { file.MoveTo(Scratch(L"no-such-folder\\x.bin").c_str()); });
  // The object was already closed by the first failure; a second one leaves its path alone as
  // well.
  EXPECT_STREQ(file.GetFileName(), path.c_str());
  EXPECT_EQ(GetText(path), "new data");
  // Lets later runs overwrite or delete the file.
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileObject, MoveOntoItselfOrAFreshNameKeepsTheData) {
  const std::wstring path = Scratch(L"self.bin"), fresh = Scratch(L"fresh.bin");
  PutText(path, "kept");
  DeleteFileW(fresh.c_str());
  CFileObject file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  // Source and target are one file here, so clearing the target away first would destroy the only
  // copy.
  EXPECT_TRUE(file.MoveTo(path.c_str()));
  EXPECT_TRUE(file.IsOpen());
  file.Close();
  EXPECT_EQ(GetText(path), "kept");

  // Called on a closed object: the stored path is enough for a move.
  EXPECT_TRUE(file.MoveTo(fresh.c_str()));  // no target: nothing to clear or replace
  file.Close();
  EXPECT_EQ(GetText(fresh), "kept");
  EXPECT_FALSE(Exists(path));
  file.Delete();
}
