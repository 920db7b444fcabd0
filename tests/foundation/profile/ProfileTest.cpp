// The per-user profile on a real file under Wine.
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/profile/DataPaths.h"
#include "foundation/profile/FontSize.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/profile/UnlockPassword.h"
#include "tests/support/TestPaths.h"

using z4::CProfile;

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring ScratchFile(const char* name) {
  std::wstring path = Wide(z4test::ScratchDir() + "/" + name);
  DeleteFileW(path.c_str());
  return path;
}

std::string FileBytes(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Texts outside any single code page: umlauts, CJK, Cyrillic, an emoji.
const wchar_t kMixed[] = L"M\u00FCller \u4E2D\u6587 \u0416 \U0001F600";

}  // namespace

TEST(Profile, TextsRoundTripAsUtf8) {
  // The host check reads this file back with Python.
  CProfile p(Wide(z4test::ScratchDir() + "/roundtrip.INI"));
  DeleteFileW(p.Path().c_str());
  ASSERT_TRUE(p.WriteString(L"Setup", L"LastExportPath", kMixed));
  ASSERT_TRUE(p.WriteString(L"\u00C4nderung", L"Schl\u00FCssel", L"  padded  "));
  ASSERT_TRUE(p.WriteInt(L"MAIN_WINDOW", L"FONT_SIZE", -120));
  const BYTE bytes[] = {0x3C, 0x00, 0xFF};
  ASSERT_TRUE(p.WriteBinary(L"MAIN_WINDOW", L"WindowPos", bytes, 3));

  EXPECT_EQ(p.GetString(L"setup", L"lastexportpath", L"x"), kMixed);
  EXPECT_EQ(p.GetString(L"\u00C4nderung", L"Schl\u00FCssel", nullptr), L"  padded  ");
  EXPECT_EQ(p.GetInt(L"MAIN_WINDOW", L"FONT_SIZE", 5), -120);
  wchar_t buffer[CProfile::kValueChars];
  EXPECT_TRUE(p.ReadIniString(L"Setup", L"LastExportPath", buffer));
  EXPECT_STREQ(buffer, kMixed);
  BYTE out[3] = {};
  EXPECT_EQ(p.GetData(L"MAIN_WINDOW", L"WindowPos", out, 3), 3u);
  EXPECT_EQ(memcmp(out, bytes, 3), 0);

  const std::string file = FileBytes(p.Path());
  EXPECT_NE(file.find("LastExportPath=M\xC3\xBCller \xE4\xB8\xAD\xE6\x96\x87"), std::string::npos);
  EXPECT_NE(file.find("WindowPos=MDAAPP\r\n"), std::string::npos);
}

TEST(Profile, MissingAndEmptyValuesGiveTheDefault) {
  CProfile p(ScratchFile("defaults.INI"));
  EXPECT_EQ(p.GetString(L"S", L"k", L"def"), L"def");  // no file at all
  EXPECT_EQ(p.GetString(L"S", L"k", nullptr), L"");
  EXPECT_EQ(p.GetInt(L"S", L"k", 7), 7);
  ASSERT_TRUE(p.WriteString(L"S", L"k", L""));
  EXPECT_EQ(p.GetString(L"S", L"k", L"def"), L"def");
  EXPECT_EQ(p.GetInt(L"S", L"k", 7), 7);
  wchar_t buffer[CProfile::kValueChars] = L"junk";
  EXPECT_FALSE(p.ReadIniString(L"S", L"k", buffer));
  EXPECT_STREQ(buffer, L"");
  EXPECT_FALSE(p.ReadIniString(L"S", L"k", nullptr));
  LPBYTE data = nullptr;
  UINT count = 9;
  EXPECT_FALSE(p.GetBinary(L"S", L"k", &data, &count));
  EXPECT_EQ(data, nullptr);
}

TEST(Profile, DeletesKeysAndSections) {
  CProfile p(ScratchFile("delete.INI"));
  p.WriteString(L"A", L"b", L"1");
  p.WriteString(L"A", L"a", L"2");
  p.WriteString(L"B", L"x", L"3");
  EXPECT_EQ(p.GetKeyCount(L"A"), 2u);
  ASSERT_TRUE(p.WriteString(L"A", L"b", nullptr));
  EXPECT_EQ(p.GetKeyCount(L"A"), 1u);
  EXPECT_EQ(p.GetString(L"A", L"a", nullptr), L"2");
  ASSERT_TRUE(p.WriteString(L"A", nullptr, nullptr));
  EXPECT_EQ(p.GetKeyCount(L"A"), 0u);
  EXPECT_EQ(p.GetString(L"B", L"x", nullptr), L"3");
}

TEST(Profile, RefusesWhatTheFileCannotHold) {
  CProfile p(ScratchFile("refuse.INI"));
  struct Case { const wchar_t* section; const wchar_t* key; const wchar_t* value; } cases[] = {
      {L"S", L"k", L"line\r\nbreak"}, {L"S", L"a=b", L"v"}, {L"S", L"[k", L"v"},
      {L"S", L";k", L"v"},          {L"S]", L"k", L"v"}, {nullptr, L"k", L"v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(p.WriteString(c.section, c.key, c.value));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(GetFileAttributesW(p.Path().c_str()), INVALID_FILE_ATTRIBUTES);  // nothing written
  CProfile unwritable(L"Z:\\no\\such\\folder\\x.INI");
  EXPECT_FALSE(unwritable.WriteString(L"S", L"k", L"v"));
}

TEST(Profile, BinaryValuesAndTheirLimits) {
  CProfile p(ScratchFile("binary.INI"));
  p.WriteString(L"S", L"odd", L"MDB");
  BYTE one[1] = {};
  EXPECT_EQ(p.GetData(L"S", L"odd", one, 1), 1u);
  EXPECT_EQ(one[0], 0x3C);
  const BYTE four[4] = {1, 2, 3, 4};
  p.WriteBinary(L"S", L"four", four, 4);
  BYTE small[3] = {9, 9, 9};
  EXPECT_EQ(p.GetData(L"S", L"four", small, 3), 0u);  // one byte too small: nothing copied
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(p.GetData(L"S", L"missing", small, 3), 0u);
}

TEST(Profile, KeyNamesInFileOrder) {
  CProfile p(ScratchFile("keys.INI"));
  p.WriteString(L"S", L"b", L"1");
  p.WriteString(L"S", L"a", L"2");
  wchar_t name[8] = {};
  p.GetKeyName(L"S", 0, name, 8);
  EXPECT_STREQ(name, L"b");
  p.GetKeyName(L"S", 1, name, 8);
  EXPECT_STREQ(name, L"a");
  wchar_t untouched[8] = L"keep";
  p.GetKeyName(L"S", 2, untouched, 8);   // no such index
  EXPECT_STREQ(untouched, L"keep");
  p.WriteString(L"S", L"longname", L"3");
  p.GetKeyName(L"S", 2, untouched, 8);   // 8 characters do not fit into 8
  EXPECT_STREQ(untouched, L"keep");
  EXPECT_EQ(p.GetKeyCount(L"None"), 0u);
}

TEST(Profile, LongValuesAreKeptWhole) {
  CProfile p(ScratchFile("long.INI"));
  std::wstring value(10000, L'\u00E4');
  ASSERT_TRUE(p.WriteString(L"S", L"k", value.c_str()));
  EXPECT_EQ(p.GetString(L"S", L"k", nullptr), value);
  wchar_t buffer[CProfile::kValueChars];
  EXPECT_TRUE(p.ReadIniString(L"S", L"k", buffer));  // a caller's fixed buffer gets a cut copy
  EXPECT_EQ(wcslen(buffer), CProfile::kValueChars - 1);
}

TEST(Profile, ReadsFilesThePlatformWrote) {
  CProfile p(ScratchFile("platform.INI"));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Setup", L"Z4UseGroups", L"0", p.Path().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"Setup", L"LastExportPath", L"C:\\out", p.Path().c_str()));
  EXPECT_EQ(p.GetInt(L"Setup", L"Z4UseGroups", 1), 0);
  p.WriteString(L"Setup", L"StdFilterIndex", L"3");
  wchar_t back[64] = {};
  GetPrivateProfileStringW(L"Setup", L"LastExportPath", L"", back, 64, p.Path().c_str());
  EXPECT_STREQ(back, L"C:\\out");
  EXPECT_EQ(GetPrivateProfileIntW(L"Setup", L"StdFilterIndex", 0, p.Path().c_str()), 3u);
}

TEST(DataPaths, EverythingLiesInTheProgramFolder) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder(exe);
  folder.resize(folder.find_last_of(L'\\') + 1);
  EXPECT_EQ(z4::ProgramFolder(), folder);
  EXPECT_EQ(z4::GetDataFilePath(L"Paths", L"LogFile", L"Z4Tool.Log"), folder + L"Z4Tool.Log");
  std::wstring user = z4::ProfileUserName();
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(z4::ProfileFileName(), folder + user + L".INI");
  z4::SetProgramFolderOverride(L"C:\\elsewhere");
  EXPECT_EQ(z4::GetDataFilePath(L"Paths", L"Z4DefMat.Bin", L"Z4DefMat.Bin"),
            L"C:\\elsewhere\\Z4DefMat.Bin");
  z4::SetProgramFolderOverride(L"");
}

TEST(FontSize, ChangesAreLimitedInRangeAndRate) {
  CProfile p(ScratchFile("font.INI"));
  z4::CFontSizeSetting font(p, 1000);
  font.Load();
  EXPECT_EQ(font.Get(), 120);
  EXPECT_FALSE(font.Change(10, 1200));  // within 301 ms of the start
  EXPECT_TRUE(font.Change(10, 1301));
  EXPECT_EQ(font.Get(), 130);
  EXPECT_FALSE(font.Change(10, 1500));  // too soon: ignored, time stamp not moved
  EXPECT_TRUE(font.Change(10, 1602));
  EXPECT_EQ(p.GetInt(L"MAIN_WINDOW", L"FONT_SIZE", 0), 140);
  font.Set(235);
  EXPECT_TRUE(font.Change(10, 2000));
  EXPECT_EQ(font.Get(), 240);
  EXPECT_FALSE(font.Change(10, 3000));  // at the limit nothing changes
  font.Set(85);
  EXPECT_TRUE(font.Change(-10, 4000));
  EXPECT_EQ(font.Get(), 80);
  p.WriteInt(L"MAIN_WINDOW", L"FONT_SIZE", 500);  // a stored value is taken as it is
  font.Load();
  EXPECT_EQ(font.Get(), 500);
}

TEST(UnlockPassword, DefaultUntilChangedThenStoredProtected) {
  CProfile p(ScratchFile("unlock.INI"));
  EXPECT_TRUE(z4::CheckUnlockPassword(p, L"QZJ"));
  EXPECT_FALSE(z4::CheckUnlockPassword(p, L"qzj"));
  EXPECT_FALSE(z4::CheckUnlockPassword(p, nullptr));
  ASSERT_TRUE(z4::SetUnlockPassword(p, L"N\u00FCu-Secret"));
  EXPECT_TRUE(z4::CheckUnlockPassword(p, L"N\u00FCu-Secret"));
  EXPECT_FALSE(z4::CheckUnlockPassword(p, L"QZJ"));
  const std::string file = FileBytes(p.Path());
  EXPECT_EQ(file.find("Secret"), std::string::npos);
  EXPECT_NE(file.find("ReadOnlyPassword="), std::string::npos);
  // A damaged stored value unlocks nothing, not even the default.
  p.WriteString(L"MAIN_WINDOW", L"ReadOnlyPassword", L"ABAB");
  EXPECT_FALSE(z4::CheckUnlockPassword(p, L"QZJ"));
  ASSERT_TRUE(z4::SetUnlockPassword(p, L""));
  EXPECT_TRUE(z4::CheckUnlockPassword(p, L"QZJ"));
}

namespace {

// The owner and rights of a lock that another program made first: an
// administrator's program (the system and administrators), the service
// (its own, the system's account, with every account allowed to wait and
// release, as the program makes it), and an older service (the system
// alone).
constexpr wchar_t kAdministrators[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr wchar_t kServiceForEveryone[] = L"O:SYD:(A;;GA;;;SY)(A;;0x00100001;;;WD)";
constexpr wchar_t kSystemOnly[] = L"O:SYD:(A;;GA;;;SY)";

// A holder of a file's lock as another process would hold it: made first,
// with those rights, and held.
struct LockHolder {
  HANDLE mutex = nullptr;
  LockHolder(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr);
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    mutex = CreateMutexW(&sa, TRUE, z4::ProfileLockName(path).c_str());
    if (sd) LocalFree(sd);
  }
  ~LockHolder() {
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
  }
};

// Whether this account may open the lock for everything, as a second
// CreateMutexW asks.
bool OpensWhole(const std::wstring& path) {
  HANDLE h = CreateMutexW(nullptr, FALSE, z4::ProfileLockName(path).c_str());
  if (h) CloseHandle(h);
  return h != nullptr;
}

// Work on a thread of its own; its end may be waited for with a limit.
struct Background {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread;
  explicit Background(std::function<void()> work)
      : thread([this, work = std::move(work)] {
          work();
          SetEvent(done);
        }) {}
  bool EndsWithin(DWORD ms) { return WaitForSingleObject(done, ms) == WAIT_OBJECT_0; }
  ~Background() {
    thread.join();
    CloseHandle(done);
  }
};

}  // namespace

TEST(ProfileLock, AWriteWaitsForTheOtherHolderAndLosesNothingOfItsChange) {
  struct Case {
    const char* what;
    const wchar_t* rights;
    bool whole;  // this account may open it for everything
  };
  const Case cases[] = {{"an administrator's lock, opened whole", kAdministrators, true},
                        {"the service's lock, opened to wait only", kServiceForEveryone, false}};
  for (const Case& c : cases) {
    const std::wstring path = ScratchFile("shared.INI");
    ASSERT_TRUE(CProfile(path).WriteString(L"S", L"A", L"1"));
    std::optional<LockHolder> holder(std::in_place, path, c.rights);
    ASSERT_NE(holder->mutex, nullptr) << c.what;
    ASSERT_EQ(OpensWhole(path), c.whole) << c.what;
    // The holder reads the file, the other writer tries meanwhile, the
    // holder writes what it read with its change: a write that did not wait
    // would be lost.
    const std::string before = FileBytes(path);
    BOOL written = FALSE;
    Background writer([&] { written = CProfile(path).WriteString(L"S", L"B", L"2"); });
    EXPECT_FALSE(writer.EndsWithin(1000)) << c.what << ": the write did not wait for the lock";
    std::ofstream(std::string(path.begin(), path.end()), std::ios::binary | std::ios::trunc)
        << before << "C=3\r\n";
    holder.reset();
    ASSERT_TRUE(writer.EndsWithin(10000)) << c.what;
    EXPECT_TRUE(written) << c.what;
    CProfile profile(path);
    EXPECT_EQ(profile.GetString(L"S", L"A", L""), L"1") << c.what;
    EXPECT_EQ(profile.GetString(L"S", L"B", L""), L"2") << c.what;
    EXPECT_EQ(profile.GetString(L"S", L"C", L""), L"3") << c.what << ": lost to the waiting write";
  }
}

// A lock that this account may not even wait for (an older service's):
// the write fails at once and leaves the file as it is, never written
// without the lock; a read reads.
TEST(ProfileLock, ALockThatThisAccountMayNotWaitForFailsTheWriteAndAReadReads) {
  const std::wstring path = ScratchFile("shut.INI");
  ASSERT_TRUE(CProfile(path).WriteString(L"S", L"A", L"1"));
  const std::string before = FileBytes(path);
  LockHolder holder(path, kSystemOnly);
  ASSERT_NE(holder.mutex, nullptr);
  ASSERT_FALSE(OpensWhole(path));
  SetLastError(0);
  EXPECT_FALSE(CProfile(path).WriteString(L"S", L"B", L"2"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(CProfile(path).GetString(L"S", L"A", L""), L"1");
}

// A lock held past the wait: the write fails and leaves the file as it is,
// never written without the lock; a read beside it reads.
TEST(ProfileLock, AWriteThatNeverGetsTheLockFailsAndAReadReads) {
  const std::wstring path = ScratchFile("held.INI");
  ASSERT_TRUE(CProfile(path).WriteString(L"S", L"A", L"1"));
  const std::string before = FileBytes(path);
  LockHolder holder(path, kAdministrators);
  ASSERT_NE(holder.mutex, nullptr);
  BOOL written = TRUE;
  DWORD error = 0;
  std::wstring read;
  const DWORD start = GetTickCount();
  {
    Background writer([&] {
      written = CProfile(path).WriteString(L"S", L"B", L"2");
      error = GetLastError();
    });
    Background reader([&] { read = CProfile(path).GetString(L"S", L"A", L""); });
  }
  EXPECT_GE(GetTickCount() - start, z4::kProfileLockWaitMs - 100);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(read, L"1");
}

// The first process to take a lock makes it open to every account for
// waiting and releasing, and to no account for more but the system's and
// the administrators'.
TEST(ProfileLock, TheLockMadeFirstLetsEveryAccountWaitAndRelease) {
  const std::wstring path = ScratchFile("fresh.INI");
  HANDLE lock = z4::OpenProfileLock(path);
  ASSERT_NE(lock, nullptr) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(GetSecurityInfo(lock, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd),
            DWORD(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  std::map<std::wstring, DWORD> granted;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    LPWSTR sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
    granted[sid] |= ace->Mask;
    LocalFree(sid);
  }
  LocalFree(sd);
  CloseHandle(lock);
  GENERIC_MAPPING mutexes{STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE,
                          STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTANT_ALL_ACCESS};
  for (auto& [sid, mask] : granted) MapGenericMask(&mask, &mutexes);
  const std::map<std::wstring, DWORD> expected = {{L"S-1-5-18", MUTANT_ALL_ACCESS},
                                                  {L"S-1-5-32-544", MUTANT_ALL_ACCESS},
                                                  {L"S-1-1-0", SYNCHRONIZE | MUTEX_MODIFY_STATE}};
  EXPECT_EQ(granted, expected);
}
