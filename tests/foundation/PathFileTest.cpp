// PathFileExists on real files and folders.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/paths/PathFileExists.h"
#include "tests/support/TestPaths.h"

// Creates one file in the scratch folder and asks PathFileExists about that file, the folder
// itself, a name the test does not create and a null pointer, which has to count as missing rather
// than crash.
TEST(PathFileExists, FilesFoldersAndMissing) {
  const std::string dir = z4test::ScratchDir();
  const std::wstring folder(dir.begin(), dir.end());
  const std::wstring file = folder + L"\\exists.txt";
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(z4path::PathFileExists(file.c_str()));
  EXPECT_TRUE(z4path::PathFileExists(folder.c_str()));
  EXPECT_FALSE(z4path::PathFileExists((folder + L"\\missing.txt").c_str()));
  EXPECT_FALSE(z4path::PathFileExists(nullptr));
}
