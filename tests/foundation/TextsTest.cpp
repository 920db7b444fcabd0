// Texts by string id, system texts, file-name helpers, registry values.
#include <windows.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Registry.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/foundation.h"
#include "tests/foundation/FoundationTestIds.h"
#include "tests/support/TestPaths.h"

namespace {
// Narrows by plain cast, one char per wide character, so it suits ASCII texts; anything beyond 8
// bits would be cut.
std::string N(const CString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += char(s[i]);
  return out;
}
// Widens the folder byte by byte, which keeps the path right as long as it is ASCII.
std::wstring ScratchW(const wchar_t* name) {
  const std::string dir = z4test::ScratchDir();
  return std::wstring(dir.begin(), dir.end()) + L"\\" + name;
}
}  // namespace

TEST(Texts, LoadAndFormatById) {
  EXPECT_EQ(N(LoadResString(IDS_READY)), "Ready");
  EXPECT_TRUE(LoadResString(IDS_FTEST_MISSING).IsEmpty());
  WCHAR small[8];
  // A missing id must still leave a terminated, empty buffer, not just return 0.
  EXPECT_EQ(LoadResStringBuf(IDS_FTEST_MISSING, small, 8), 0);
  EXPECT_EQ(small[0], 0);

  // A text of exactly 4095 characters needs the second, larger buffer.
  CString longText = LoadResString(IDS_FTEST_4095);
  ASSERT_EQ(longText.GetLength(), 4095);
  EXPECT_EQ(longText[4094], L'e');

  CString out;
  FormatResString(out, IDS_FTEST_FORMAT, L"Pool", 12);
  EXPECT_EQ(N(out), "Pool has 12 items");  // %s is wide in a wide format
  // The text has no placeholders, so the two extra arguments are ignored.
  FormatResString(out, IDS_FTEST_PLAIN, 1, 2);
  EXPECT_EQ(N(out), "No placeholders here");
  // Outside text as an argument stays text, percent signs and all.
  FormatResString(out, IDS_FTEST_FORMAT, L"100%s %d", 3);
  EXPECT_EQ(N(out), "100%s %d has 3 items");
}

TEST(Texts, LanguageLibraryFirstThenTheProgramFile) {
  const std::string path = Z4_LANGUAGE_LIB;
  HMODULE language = LoadLibraryW(std::wstring(path.begin(), path.end()).c_str());
  ASSERT_NE(language, nullptr);
  // The resource handle outlives this test's scope: it must be reset before the library is freed,
  // or later lookups would go to an unloaded module.
  AfxSetResourceHandle(language);
  EXPECT_EQ(N(LoadResString(IDS_READY)), "Bereit");
  // Not in the language library: the program file's text.
  EXPECT_EQ(LoadResString(IDS_FTEST_4095).GetLength(), 4095);
  EXPECT_TRUE(LoadResString(IDS_FTEST_MISSING).IsEmpty());

  // Menus follow the same search order as texts: the first is found in the language library, the
  // second comes from the program file.
  const struct {
    UINT id;
    int items;
    const wchar_t* first;
  } menus[] = {{IDM_FTEST_LANG_MENU, 2, L"Offnen"}, {IDM_FTEST_EXE_MENU, 1, L"Open"}};
  for (const auto& m : menus) {
    HMENU menu = LoadResMenu(m.id);
    ASSERT_NE(menu, nullptr) << m.id;
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), m.items);
    WCHAR text[32] = {};
    GetMenuStringW(popup, 0, text, 32, MF_BYPOSITION);
    EXPECT_STREQ(text, m.first);
    // Destroys the popup along with the menu; no window owns this menu, so the test has to free
    // it.
    DestroyMenu(menu);
  }
  EXPECT_EQ(LoadResMenu(4711), nullptr);

  AfxSetResourceHandle(nullptr);
  FreeLibrary(language);
  EXPECT_EQ(N(LoadResString(IDS_READY)), "Ready");
}

TEST(Texts, SystemTexts) {
  struct Ip {
    // The first octet is the lowest byte: 0x0A01A8C0 holds C0, A8, 01, 0A from the bottom up,
    // giving 192.168.1.10. Loopback and the all-ones address both read as localhost, but zero
    // stays dotted.
    DWORD ip;
    const char* text;
  } ips[] = {{0x0100007F, "localhost"}, {0xFFFFFFFF, "localhost"}, {0, "0.0.0.0"},
             {0x0A01A8C0, "192.168.1.10"}};
  for (const Ip& c : ips) EXPECT_EQ(N(IpToText(c.ip)), c.text);

  CString e = GetErrorText(2);
  // Just the prefix of 14 characters is compared, as the system's message after it depends on the
  // Windows language; the length check shows that some message follows.
  EXPECT_EQ(N(e.Left(14)), "2(0x00000002):");
  EXPECT_GT(e.GetLength(), 15);
  // Nothing may come between this and the next call, since other system calls can overwrite the
  // thread's last error.
  SetLastError(5);
  EXPECT_EQ(N(GetLastErrorText().Left(14)), "5(0x00000005):");
  EXPECT_EQ(N(GetErrorText(2102).Left(17)), "2102(0x00000836):");

  WCHAR name[256];
  DWORD size = 256;
  GetLocalUserNameW(name, &size);
  EXPECT_NE(name[0], 0);
  // The size counts characters including the terminator, so 4 leaves room for three.
  size = 4;
  GetLocalComputerNameW(name, &size);
  EXPECT_LE(wcslen(name), 3u);  // truncated to the buffer
  size = 5;
  GetLocalUserNameW(nullptr, &size);
  EXPECT_EQ(size, 0u);

  EXPECT_FALSE(IsReadOnlyMode());
  SetReadOnlyMode(TRUE);
  EXPECT_TRUE(IsReadOnlyMode());
  // The mode lasts beyond this test, so it is switched off again for those that follow.
  SetReadOnlyMode(FALSE);
}

TEST(FileHelpers, BackupNames) {
  // The limit is MAX_PATH, 260 characters with the terminator. With 250 letters the backup path
  // has 3 + 250 + 4 = 257 and fits; with 254 it would have 261. A .bak file gets no backup name,
  // whatever its case, as that would be the file itself. A dot in a folder name does not start an
  // extension.
  struct Case {
    std::wstring path;
    std::wstring backup;
  } cases[] = {
      {L"C:\\Data\\Pool.Bin", L"C:\\Data\\Pool.bak"},
      {L"C:\\Data\\Pool", L"C:\\Data\\Pool.bak"},
      {L"x.BAK", L""},
      {L"C:\\dir.v2\\Pool", L"C:\\dir.v2\\Pool.bak"},
      {L"C:\\" + std::wstring(250, L'a') + L".Bin", L"C:\\" + std::wstring(250, L'a') + L".bak"},
      // No room for ".bak": no backup name (never the path without extension).
      {L"C:\\" + std::wstring(254, L'a') + L".B", L""},
      {L"C:\\" + std::wstring(257, L'a'), L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::wstring(GetBackupFileName(c.path.c_str())), c.backup) << c.path.size();
}

// Outer blanks are trimmed and bad characters replaced one for one, so the result fits the buffer
// it is edited in. Device names are judged without extension and trailing blanks, and as a whole:
// "con .txt" is changed, COM10 is not.
TEST(FileHelpers, ValidFileNames) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"  12:30 a/b?  ", L"12_30 a_b_"},
      {L"a\"b<c>d|e*f\\g", L"a_b_c_d_e_f_g"},
      {L"tab\there", L"tab_here"},
      {L"ok, fine; v1.2", L"ok, fine; v1.2"},
      // Names that would open a device, and names of dots only.
      {L"COM1", L"_OM1"},
      {L"com3.zip", L"_om3.zip"},
      {L"NUL", L"_UL"},
      {L"con .txt", L"_on .txt"},
      {L"COM10", L"COM10"},
      {L"CONSOLE", L"CONSOLE"},
      {L"..", L"_."},
  };
  for (const Case& c : cases) {
    WCHAR buffer[64];
    wcscpy(buffer, c.in);
    MakeValidFileName(buffer);
    EXPECT_EQ(std::wstring(buffer), c.out) << N(CString(c.in));
  }
}

TEST(FileHelpers, LoadAndWriteFiles) {
  const std::wstring path = ScratchW(L"mem.bin");
  const char bytes[] = "0123456789";
  ASSERT_TRUE(WriteBufferToFile(bytes, 10, path.c_str()));
  EXPECT_TRUE(FileExists(path.c_str()));
  BYTE* block = nullptr;
  EXPECT_EQ(LoadFileToMemory(path.c_str(), &block), 10u);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 10), "0123456789");
  std::free(block);
  // A junk pointer shows that a failed load resets it to null, so a caller can free it without
  // checking the result.
  block = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(LoadFileToMemory(path.c_str(), &block, 11), 0u);  // wrong expected size
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(LoadFileToMemory(ScratchW(L"none.bin").c_str(), &block), 0u);
  EXPECT_FALSE(FileExists(ScratchW(L"none.bin").c_str()));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(WriteBufferToFile(nullptr, 1, path.c_str()));
  // Fails because the folder does not exist; writing does not create it.
  EXPECT_FALSE(WriteBufferToFile(bytes, 1, ScratchW(L"no\\dir\\x").c_str()));
}

TEST(Registry, WriteCreatesKeyAndReadsBackByType) {
  const wchar_t* key = L"Software\\Z4ToolTest\\Foundation\\Fresh";
  // Removes what an interrupted run may have left, so that the first write has to create the key.
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
  EXPECT_TRUE(RegWriteDword(HKEY_CURRENT_USER, key, L"Count", 42));
  EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, key, L"Count", 7), 42u);
  EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, key, L"Missing", 7), 7u);
  EXPECT_TRUE(RegWriteString(HKEY_CURRENT_USER, key, L"Name", L"Z4 cell"));
  EXPECT_EQ(N(RegReadString(HKEY_CURRENT_USER, key, L"Name")), "Z4 cell");
  // A value of another type reads as missing.
  EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, key, L"Name", 9), 9u);
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, key, L"Count").IsEmpty());
  const wchar_t expand[] = L"%TEMP%\\x";
  // The size is in bytes and includes the terminator. The text is read back below with %TEMP%
  // unexpanded.
  EXPECT_TRUE(RegWriteValue(HKEY_CURRENT_USER, key, L"Exp", REG_EXPAND_SZ, expand, sizeof(expand)));
  EXPECT_EQ(N(RegReadString(HKEY_CURRENT_USER, key, L"Exp")), "%TEMP%\\x");
  EXPECT_TRUE(RegDeleteEntry(HKEY_CURRENT_USER, key, L"Name"));
  // The value is already gone, so a second deletion reports failure.
  EXPECT_FALSE(RegDeleteEntry(HKEY_CURRENT_USER, key, L"Name"));
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

#include "foundation/texts/ProgramInfo.h"

TEST(ProgramInfo, VersionCommandLineResourcesPrivileges) {
  struct Case {
    WORD a, b, c, d;
    DWORD number;
  } cases[] = {{3, 2, 0, 0, 3200}, {17, 2, 0, 0, 1200}, {1, 2, 3, 4, 1234}, {15, 15, 15, 15, 16665}};
  // The low four bits of each part count, weighted 1000, 100, 10 and 1: 17 becomes 1, hence 1200.
  // Parts above 9 carry over: 15000 + 1500 + 150 + 15 = 16665.
  for (const Case& c : cases) EXPECT_EQ(ProductVersionNumberFrom(c.a, c.b, c.c, c.d), c.number);
  // The test program carries no version resource.
  EXPECT_EQ(GetProductVersionNumber(), 0u);
  EXPECT_TRUE(GetProductVersionText().IsEmpty());

  CString line = GetOwnCommandLine(L"/STOP");
  // The opening quote and the seven characters of the ending make 8, so a longer line proves that
  // the path between the quotes is not empty.
  ASSERT_GT(line.GetLength(), 8);
  EXPECT_EQ(line[0], L'"');
  EXPECT_EQ(N(line.Right(7)), "\" /STOP");
  // Without arguments the line ends at the closing quote, with no trailing blank.
  EXPECT_EQ(GetOwnCommandLine()[GetOwnCommandLine().GetLength() - 1], L'"');

  BYTE* data = nullptr;
  EXPECT_EQ(LoadResourceData(L"NO_SUCH_TYPE", L"NONE", &data), 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(LoadResMenu(4711), nullptr);

  // A thread without a token of its own: the process token decides.
  EXPECT_TRUE(EnablePrivilege(L"SeShutdownPrivilege"));
  // An unknown privilege name has to be reported as failure.
  EXPECT_FALSE(EnablePrivilege(L"SeNoSuchPrivilege"));
}
