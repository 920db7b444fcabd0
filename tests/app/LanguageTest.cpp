// Language libraries beside the program: which are offered, which one is
// loaded, what it changes and what stays; the manual's pages.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/language/Language.h"
#include "app/language/LocaleNames.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/app.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A program folder of its own per test, with the chosen libraries in it.
class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = Wide(z4test::ScratchDir()) + L"\\" +
              Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    m_profile.SetPath(m_folder + L"user.INI");
  }
  void TearDown() override {
    m_language.Unload();
    z4::SetProgramFolderOverride(L"");
  }
  void AddLibrary(const char* built, const wchar_t* as) {
    std::wstring from = Wide(z4test::BinaryPath(std::string("tests/app/lng/") + built));
    ASSERT_TRUE(CopyFileW(from.c_str(), (m_folder + as).c_str(), FALSE)) << built;
  }
  void Want(const wchar_t* language) {
    m_profile.WriteString(L"MAIN_WINDOW", L"language", language);
  }
  std::vector<std::wstring> MenuItems(HMENU menu, std::vector<UINT>* ids = nullptr,
                                      std::vector<bool>* checked = nullptr) {
    std::vector<std::wstring> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
      items.push_back(text);
      if (ids) ids->push_back(GetMenuItemID(menu, i));
      if (checked) checked->push_back((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0);
    }
    return items;
  }

  std::wstring m_folder;
  z4::CProfile m_profile;
  z4::CLanguage m_language;
};

TEST_F(Languages, WithoutLibrariesTheMenuIsEmptyAndTheProgramSpeaksEnglish) {
  Want(L"Deutsch");
  m_language.Load(m_profile, nullptr, true);
  EXPECT_EQ(m_language.Current(), L"English");
  EXPECT_EQ(m_language.Library(), nullptr);
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  EXPECT_EQ(m_language.HelpFile(), L"Z4_ENG.PDF");
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, L"stale item");
  EXPECT_TRUE(m_language.BuildMenu(menu).empty());
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  DestroyMenu(menu);
}

TEST_F(Languages, OnlyLibrariesOfTheProgramsVersionAreOfferedEnglishLast) {
  AddLibrary("Deutsch.lng", L"Deutsch.lng");
  AddLibrary("Francais.lng", L"Francais.lng");  // an older version
  // A file that is no library at all is passed over.
  HANDLE junk = CreateFileW((m_folder + L"Junk.lng").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(junk);
  Want(L"deutsch");
  m_language.Load(m_profile, nullptr, true);
  HMENU menu = CreatePopupMenu();
  std::vector<UINT> ids;
  std::vector<bool> checked;
  std::vector<std::wstring> names = m_language.BuildMenu(menu);
  EXPECT_EQ(MenuItems(menu, &ids, &checked), (std::vector<std::wstring>{L"Deutsch", L"English"}));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch", L"English"}));
  EXPECT_EQ(ids, (std::vector<UINT>{33002, 33003}));
  EXPECT_EQ(checked, (std::vector<bool>{true, false}));
  DestroyMenu(menu);
}

TEST_F(Languages, TheChosenLibraryGivesTextsManualAndHomePageUntilUnloaded) {
  AddLibrary("Deutsch.lng", L"Deutsch.lng");
  Want(L"DEUTSCH");  // the profile's case does not matter
  CLogFile log;
  ASSERT_TRUE(log.Open((m_folder + L"Z4Tool.Log").c_str()));
  m_language.Load(m_profile, &log, true);
  log.Close();
  ASSERT_NE(m_language.Library(), nullptr);
  EXPECT_EQ(m_language.Current(), L"Deutsch");
  EXPECT_EQ(AfxGetResourceHandle(), m_language.Library());
  EXPECT_EQ(std::wstring(LoadResString(IDS_BACKUP_USAGE)).rfind(L"Aufruf: Z4Tool /BACKUP", 0), 0u);
  // A text the library lacks comes from the program.
  EXPECT_EQ(std::wstring(LoadResString(IDS_NEED_ADMIN_RIGHTS)), L"You need administrative rights!");
  EXPECT_EQ(m_language.BlockLabels()[0], L"Schwei\u00DFparameter");
  EXPECT_EQ(m_language.BlockLabels()[5], L"Seam %04d");  // the library has none: the program's
  // The port tasks' texts follow: the library's device error texts replace
  // the first ones, the others keep theirs; a label that asks for other
  // values than a block has ("%s") is not used.
  EXPECT_STREQ(Z4ComErrorText(1), L"Zeit\u00FCberschreitung");
  EXPECT_STREQ(Z4ComErrorText(12), L"Battery low Error");
  EXPECT_EQ(DescribeBlock(0, 0, true), L"Schwei\u00DFparameter");
  EXPECT_EQ(DescribeBlock(0x25, 2, true), L"Group 2 Part 5");
  EXPECT_EQ(DescribeBlock(0x25, 2, false), L"Seam 0067");
  EXPECT_EQ(m_language.HelpFile(), L"Z4_DEU.PDF");
  EXPECT_EQ(m_language.HomePage(), L"https://de.example/z4tool/");
  EXPECT_EQ(m_language.TopicPage("3"), 103);
  // The protocol names the library loaded.
  CString line, all;
  CLogFile reader;
  ASSERT_TRUE(reader.Open((m_folder + L"Z4Tool.Log").c_str()));
  while (reader.ReadLine(line)) all += line;
  EXPECT_NE(std::wstring(all).find(L"0001 - Language file " + m_folder + L"Deutsch.lng loaded"), std::wstring::npos)
      << std::wstring(all);

  m_language.Unload();
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  EXPECT_EQ(std::wstring(LoadResString(IDS_BACKUP_USAGE)).rfind(L"Usage: Z4Tool /BACKUP", 0), 0u);
  EXPECT_EQ(m_language.BlockLabels()[0], L"Welding data");
  EXPECT_STREQ(Z4ComErrorText(1), L"Time Out");
  EXPECT_EQ(DescribeBlock(0, 0, true), L"Welding data");
  EXPECT_EQ(m_language.TopicPage("3"), 9);
}

TEST_F(Languages, AnUnofferedLanguageOrTheServerGetsEnglishWithItsOwnAddresses) {
  AddLibrary("Deutsch.lng", L"Deutsch.lng");
  const std::wstring builtInHome = m_language.HomePage();
  struct Case { const wchar_t* wanted; bool allowLibraries; } cases[] = {
      {L"Klingon", true},   // no library offers it
      {L"Deutsch", false},  // the server runs no code of the program folder
  };
  for (const Case& c : cases) {
    Want(c.wanted);
    m_language.Load(m_profile, nullptr, c.allowLibraries);
    EXPECT_EQ(m_language.Current(), L"English") << c.wanted;
    EXPECT_EQ(m_language.Library(), nullptr) << c.wanted;
    // The German library was looked at, but its home page is not taken over.
    EXPECT_EQ(m_language.HomePage(), builtInHome) << c.wanted;
    EXPECT_EQ(std::wstring(LoadResString(IDS_BACKUP_USAGE)).rfind(L"Usage:", 0), 0u) << c.wanted;
  }
}

TEST(LanguageOfLocale, ChineseLocalesShareOneNameOthersUseTheirNativeName) {
  struct Case { const wchar_t* locale; const wchar_t* language; const char* crt; } cases[] = {
      {L"zh-TW", L"\u4E2D\u6587", "zh-CN"}, {L"ZH-mo", L"\u4E2D\u6587", "zh-CN"},
      {L"zh-CN", L"\u4E2D\u6587", "zh-CN"}, {L"de-DE", L"Deutsch", "de-DE"},
      {L"en-US", L"English", "en-US"},      {L"", L"", ""},
  };
  for (const Case& c : cases) {
    std::string crt;
    EXPECT_EQ(z4::CLanguage::LanguageOfLocale(c.locale, &crt), c.language);
    EXPECT_EQ(crt, c.crt);
  }
}

// Windows XP has no locale names: the program builds them from the locale
// numbers. Both ways give the same here, where the system has both.
TEST(LocaleNames, TheWayOfSystemsWithoutLocaleNamesAgreesWithTheNamedFunctions) {
  wchar_t named[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(GetUserDefaultLocaleName(named, LOCALE_NAME_MAX_LENGTH), 0);
  EXPECT_EQ(z4::LocaleNameOfLcid(GetUserDefaultLCID()), named);
  EXPECT_EQ(z4::UserDefaultLocaleName(), named);
  for (const wchar_t* locale : {L"de-DE", L"en-US", L"fr-FR", L"zh-TW"}) {
    const LCID lcid = z4::LcidOfLocaleName(locale);
    ASSERT_NE(lcid, 0u) << locale;
    EXPECT_EQ(lcid, LocaleNameToLCID(locale, 0)) << locale;
    wchar_t native[86] = {};
    ASSERT_GT(GetLocaleInfoEx(locale, LOCALE_SNATIVELANGNAME, native, 86), 0) << locale;
    EXPECT_EQ(z4::NativeLanguageNameOfLcid(lcid), native) << locale;
    EXPECT_EQ(z4::NativeLanguageName(locale), native) << locale;
  }
  EXPECT_EQ(z4::NativeLanguageNameOfLcid(z4::LcidOfLocaleName(L"DE-de")), L"Deutsch");
  EXPECT_EQ(z4::LcidOfLocaleName(L"xx-YY"), 0u);
  EXPECT_EQ(z4::LcidOfLocaleName(L""), 0u);
  EXPECT_EQ(z4::NativeLanguageName(L"xx-YY"), L"");
}

TEST_F(Languages, ReaderGetsThePageOfTheTopicAndTheQuotedManual) {
  m_language.Load(m_profile, nullptr, true);
  std::wstring manual = m_folder + L"Z4_ENG.PDF";
  if (manual.find(L' ') != std::wstring::npos) manual = L"\"" + manual + L"\"";
  EXPECT_EQ(m_language.HelpReaderParameters("5.2"), L"/A \"page=29=OpenActions\" " + manual);
  EXPECT_EQ(m_language.HelpReaderParameters("3.5"), L"/A \"page=0=OpenActions\" " + manual);
}

}  // namespace
