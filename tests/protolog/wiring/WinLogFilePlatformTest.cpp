// The log files of the file handler on a real file system: a name that is
// taken, by a file or a folder, is never opened, and the handler goes on to
// the next number; other failures are no "taken".
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "protolog/wiring/WinLogFilePlatform.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring Scratch(const wchar_t* name) {
  const std::string dir = z4test::ScratchDir();
  return std::wstring(dir.begin(), dir.end()) + L"\\" + name;
}

std::string Contents(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<none>";
  char buffer[256];
  DWORD got = 0;
  ReadFile(f, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(f);
  return std::string(buffer, got);
}

void Put(const std::wstring& path, const std::string& text) {
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, text.data(), DWORD(text.size()), &put, nullptr);
  CloseHandle(f);
}

}  // namespace

TEST(WinLogFilePlatform, ATakenNameIsNeverOpened) {
  CWinLogFilePlatform platform;
  const std::wstring file = Scratch(L"taken.LOG");
  Put(file, "an earlier part");
  const std::wstring folder = Scratch(L"folder.LOG");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // Others may not write to an open log; a second writer of the same name
  // finds it taken too.
  const std::wstring busy = Scratch(L"busy.LOG");
  bool taken = false;
  auto open = platform.CreateNew(busy, taken);
  ASSERT_TRUE(open);
  EXPECT_FALSE(taken);
  for (const std::wstring& path : {file, folder, busy}) {
    taken = false;
    EXPECT_FALSE(platform.CreateNew(path, taken)) << std::string(path.begin(), path.end());
    EXPECT_TRUE(taken) << std::string(path.begin(), path.end());
  }
  EXPECT_EQ(Contents(file), "an earlier part");
  EXPECT_TRUE(open->Write("new", 3));
  open.reset();
  EXPECT_EQ(Contents(busy), "new");
}

TEST(WinLogFilePlatform, AFailureOtherThanATakenNameIsNotTaken) {
  CWinLogFilePlatform platform;
  bool taken = true;
  EXPECT_FALSE(platform.CreateNew(Scratch(L"no such folder\\a.LOG"), taken));
  EXPECT_FALSE(taken);
}
