// Language libraries beside the program: which are offered, which one is
// loaded, what it changes and what stays; the manual's pages.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/language/Language.h"
#include "app/profile/DataPaths.h"
#include "app/profile/Profile.h"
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
    folder_ = Wide(z4test::ScratchDir()) + L"\\" +
              Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    z4::SetProgramFolderOverride(folder_);
    profile_.SetPath(folder_ + L"user.INI");
  }
  void TearDown() override {
    language_.Unload();
    z4::SetProgramFolderOverride(L"");
  }
  void AddLibrary(const char* built, const wchar_t* as) {
    std::wstring from = Wide(z4test::BinaryPath(std::string("tests/app/lng/") + built));
    ASSERT_TRUE(CopyFileW(from.c_str(), (folder_ + as).c_str(), FALSE)) << built;
  }
  void Want(const wchar_t* language) {
    profile_.WriteString(L"MAIN_WINDOW", L"language", language);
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

  std::wstring folder_;
  z4::CProfile profile_;
  z4::CLanguage language_;
};

TEST_F(Languages, WithoutLibrariesTheMenuIsEmptyAndTheProgramSpeaksEnglish) {
  Want(L"Deutsch");
  language_.Load(profile_, nullptr, true);
  EXPECT_EQ(language_.Current(), L"English");
  EXPECT_EQ(language_.Library(), nullptr);
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  EXPECT_EQ(language_.HelpFile(), L"Z4_ENG.PDF");
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, L"stale item");
  EXPECT_TRUE(language_.BuildMenu(menu).empty());
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  DestroyMenu(menu);
}

TEST_F(Languages, OnlyLibrariesOfTheProgramsVersionAreOfferedEnglishLast) {
  AddLibrary("Deutsch.lng", L"Deutsch.lng");
  AddLibrary("Francais.lng", L"Francais.lng");  // an older version
  // A file that is no library at all is passed over.
  HANDLE junk = CreateFileW((folder_ + L"Junk.lng").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(junk);
  Want(L"deutsch");
  language_.Load(profile_, nullptr, true);
  HMENU menu = CreatePopupMenu();
  std::vector<UINT> ids;
  std::vector<bool> checked;
  std::vector<std::wstring> names = language_.BuildMenu(menu);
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
  ASSERT_TRUE(log.Open((folder_ + L"Z4Tool.Log").c_str()));
  language_.Load(profile_, &log, true);
  log.Close();
  ASSERT_NE(language_.Library(), nullptr);
  EXPECT_EQ(language_.Current(), L"Deutsch");
  EXPECT_EQ(AfxGetResourceHandle(), language_.Library());
  EXPECT_EQ(std::wstring(LoadResString(IDS_BACKUP_USAGE)).rfind(L"Aufruf: Z4Tool /BACKUP", 0), 0u);
  // A text the library lacks comes from the program.
  EXPECT_EQ(std::wstring(LoadResString(IDS_NEED_ADMIN_RIGHTS)), L"You need administrative rights!");
  EXPECT_EQ(language_.BlockLabels()[0], L"Schwei\u00DFparameter");
  EXPECT_EQ(language_.BlockLabels()[5], L"Seam %04d");  // the library has none: the program's
  EXPECT_EQ(language_.HelpFile(), L"Z4_DEU.PDF");
  EXPECT_EQ(language_.HomePage(), L"https://de.example/z4tool/");
  EXPECT_EQ(language_.TopicPage("3"), 103);
  // The protocol names the library loaded.
  CString line, all;
  CLogFile reader;
  ASSERT_TRUE(reader.Open((folder_ + L"Z4Tool.Log").c_str()));
  while (reader.ReadLine(line)) all += line;
  EXPECT_NE(std::wstring(all).find(L"0001 - Language file " + folder_ + L"Deutsch.lng loaded"), std::wstring::npos)
      << std::wstring(all);

  language_.Unload();
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  EXPECT_EQ(std::wstring(LoadResString(IDS_BACKUP_USAGE)).rfind(L"Usage: Z4Tool /BACKUP", 0), 0u);
  EXPECT_EQ(language_.BlockLabels()[0], L"Welding data");
  EXPECT_EQ(language_.TopicPage("3"), 9);
}

TEST_F(Languages, AnUnofferedLanguageOrTheServerGetsEnglishWithItsOwnAddresses) {
  AddLibrary("Deutsch.lng", L"Deutsch.lng");
  const std::wstring builtInHome = language_.HomePage();
  struct Case { const wchar_t* wanted; bool allowLibraries; } cases[] = {
      {L"Klingon", true},   // no library offers it
      {L"Deutsch", false},  // the server runs no code of the program folder
  };
  for (const Case& c : cases) {
    Want(c.wanted);
    language_.Load(profile_, nullptr, c.allowLibraries);
    EXPECT_EQ(language_.Current(), L"English") << c.wanted;
    EXPECT_EQ(language_.Library(), nullptr) << c.wanted;
    // The German library was looked at, but its home page is not taken over.
    EXPECT_EQ(language_.HomePage(), builtInHome) << c.wanted;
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

TEST_F(Languages, ReaderGetsThePageOfTheTopicAndTheQuotedManual) {
  language_.Load(profile_, nullptr, true);
  std::wstring manual = folder_ + L"Z4_ENG.PDF";
  if (manual.find(L' ') != std::wstring::npos) manual = L"\"" + manual + L"\"";
  EXPECT_EQ(language_.HelpReaderParameters("5.2"), L"/A \"page=29=OpenActions\" " + manual);
  EXPECT_EQ(language_.HelpReaderParameters("3.5"), L"/A \"page=0=OpenActions\" " + manual);
}

}  // namespace
