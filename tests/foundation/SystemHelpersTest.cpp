// Names in 8 bits, handles duplicated from another process, resources
// written to files.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "tests/foundation/ProbeProcess.h"
#include "tests/support/TestPaths.h"

namespace {

std::string Narrow(const WCHAR* text) {
  char buffer[512];
  WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}

std::string FileText(const std::wstring& path) {
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::wstring ScratchW() {
  const std::string dir = z4test::ScratchDir();
  return std::wstring(dir.begin(), dir.end());
}

const char kSample[] = "Bytes of a resource, written to a file.\n";

}  // namespace

TEST(SystemHelpers, NarrowNamesMatchTheWideOnesAndAreTruncated) {
  using WideGetter = void (*)(WCHAR*, DWORD*);
  using NarrowGetter = void (*)(char*, DWORD*);
  const struct {
    WideGetter wide;
    NarrowGetter narrow;
  } getters[] = {{GetLocalUserNameW, GetLocalUserNameA}, {GetLocalComputerNameW, GetLocalComputerNameA}};
  for (const auto& g : getters) {
    WCHAR wide[256];
    DWORD size = 256;
    g.wide(wide, &size);
    ASSERT_NE(wide[0], 0);
    char narrow[256];
    size = 256;
    g.narrow(narrow, &size);
    EXPECT_EQ(std::string(narrow), Narrow(wide));

    // A buffer of 3 holds two characters and the terminator (of whatever
    // name the wide getter finds for so small a buffer).
    WCHAR wideSmall[3];
    size = 3;
    g.wide(wideSmall, &size);
    char small[3] = {'x', 'x', 'x'};
    size = 3;
    g.narrow(small, &size);
    EXPECT_EQ(std::string(small), Narrow(wideSmall));
    EXPECT_EQ(strlen(small), 2u);
    size = 5;
    g.narrow(nullptr, &size);
    EXPECT_EQ(size, 0u);
  }
}

TEST(SystemHelpers, DuplicatesAHandleOfAnotherProcess) {
  // An event the child inherits: its handle has the same value there. Ours
  // is closed before the duplication, so the copy can only come from the child.
  const std::wstring name = L"Z4DupTest_" + std::to_wstring(GetCurrentProcessId());
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  probe::Holder child(L"hold-mutex Z4DupTestMutex_" + std::to_wstring(GetCurrentProcessId()), L"dup", true);
  ASSERT_TRUE(child.Ready());
  CloseHandle(event);

  HANDLE copy = DuplicateHandleFromProcess(child.ProcessId(), event);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WaitForSingleObject(copy, 0), DWORD(WAIT_TIMEOUT));
  HANDLE byName = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  ASSERT_NE(byName, nullptr);
  SetEvent(byName);
  EXPECT_EQ(WaitForSingleObject(copy, 0), DWORD(WAIT_OBJECT_0));
  CloseHandle(byName);
  CloseHandle(copy);

  // A handle value the child does not have: the duplication fails.
  EXPECT_EQ(DuplicateHandleFromProcess(child.ProcessId(), reinterpret_cast<HANDLE>(UINT_PTR(0x7FF0))),
            nullptr);
  child.Release();
  // A process that cannot be opened.
  EXPECT_EQ(DuplicateHandleFromProcess(0xFFFFFFF0u, event), INVALID_HANDLE_VALUE);
}

TEST(SystemHelpers, ResourcesWrittenToFiles) {
  BYTE* data = nullptr;
  DWORD size = LoadResourceData(L"FTEST_DATA", L"FTEST_SAMPLE.TXT", &data);
  ASSERT_EQ(size, strlen(kSample));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), kSample);
  EXPECT_EQ(data[size], 0);
  free(data);

  const std::wstring path = ScratchW() + L"\\extracted.bin";
  EXPECT_TRUE(ExtractResourceBytesToFile(L"FTEST_DATA", L"FTEST_SAMPLE.TXT", path.c_str()));
  EXPECT_EQ(FileText(path), kSample);
  EXPECT_FALSE(ExtractResourceBytesToFile(L"FTEST_DATA", L"NO_SUCH_NAME", path.c_str()));

  // Named like the resource, in the given folder or beside the program.
  EXPECT_TRUE(ExtractResourceToFile(L"FTEST_DATA", L"FTEST_SAMPLE.TXT", ScratchW().c_str()));
  EXPECT_EQ(FileText(ScratchW() + L"\\FTEST_SAMPLE.TXT"), kSample);
  EXPECT_TRUE(ExtractResourceToFile(L"FTEST_DATA", L"FTEST_SAMPLE.TXT"));
  WCHAR beside[MAX_PATH];
  GetModuleFileNameW(nullptr, beside, MAX_PATH);
  *wcsrchr(beside, L'\\') = 0;
  const std::wstring besidePath = std::wstring(beside) + L"\\FTEST_SAMPLE.TXT";
  EXPECT_EQ(FileText(besidePath), kSample);
  DeleteFileW(besidePath.c_str());

  // A name that is a number or a path is not a file name.
  EXPECT_FALSE(ExtractResourceToFile(L"FTEST_DATA", MAKEINTRESOURCEW(7), ScratchW().c_str()));
  EXPECT_FALSE(ExtractResourceToFile(L"FTEST_DATA", L"..\\FTEST_SAMPLE.TXT", ScratchW().c_str()));
}
