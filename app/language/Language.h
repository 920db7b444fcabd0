#pragma once
// The language of the user interface: the built-in English of the program, or
// a language library beside the program whose product version equals the
// program's. The loaded library becomes the resource source of the class
// library (texts, dialogs, menus are looked up there first).
#include <windows.h>

#include <string>
#include <vector>

#include "app/language/LanguageLibrary.h"

class CLogFile;

namespace z4 {

class CProfile;

// One language library found beside the program.
struct LanguageFile {
  std::wstring path;
  std::wstring name;      // from GETLANGNAMES
  std::wstring homePage;  // from GETHOMEPAGE, empty when it has none
  std::wstring feedUrl;   // from GETFEEDURL, empty when it has none
};

class CLanguage {
 public:
  CLanguage();
  ~CLanguage();
  CLanguage(const CLanguage&) = delete;
  CLanguage& operator=(const CLanguage&) = delete;

  // Chooses the language (the profile's "MAIN_WINDOW"/"language", else the
  // user's locale), loads it and applies it. Without allowLibraries (the
  // server, which must run no code from the program folder) the built-in
  // English is used. Writes the activity protocol entry when log is open.
  void Load(const CProfile& profile, CLogFile* log, bool allowLibraries);
  // Gives up a loaded library: the program is the resource source again.
  void Unload();

  const std::wstring& Current() const { return m_current; }
  void SetCurrent(const std::wstring& name) { m_current = name.substr(0, kNameChars); }
  const std::wstring& HomePage() const { return m_homePage; }
  const std::wstring& FeedUrl() const { return m_feedUrl; }
  const std::wstring& HelpFile() const { return m_helpFile; }
  const std::wstring& LoadedPath() const { return m_loadedPath; }
  // The activity protocol's entry naming the language file in use.
  void LogLoaded(CLogFile& log) const;
  HMODULE Library() const { return m_library; }

  // The language libraries of the program folder that are of the program's
  // product version and name their language, in the order the folder lists
  // them.
  static std::vector<LanguageFile> FindLanguageFiles();
  // Fills a language menu: one item per library (ids 33002, 33003, ...),
  // then the built-in English; the current language checked. Returns the
  // names in item order.
  std::vector<std::wstring> BuildMenu(HMENU menu) const;

  // The manual's page of a topic through the resource source's GETTOPICID,
  // else the built-in table.
  int TopicPage(const char* topic) const;
  // Opens the manual at the topic's page: the registered reader first, then
  // the document's own association, else a message.
  void OpenHelpTopic(const wchar_t* topic) const;
  // The command line given to the reader (tests check it).
  std::wstring HelpReaderParameters(const char* topic) const;
  std::wstring HelpPath() const;

  // The wanted language of a locale name ("zh-TW" gives the Chinese name).
  static std::wstring LanguageOfLocale(const wchar_t* localeName, std::string* crtLocale);

  // Device error texts and block labels of the language (the port task
  // threads take them over when they start).
  const std::vector<std::wstring>& DeviceErrorTexts() const { return m_errorTexts; }
  const std::vector<std::wstring>& BlockLabels() const { return m_blockLabels; }

  static constexpr size_t kNameChars = 80;
  static constexpr UINT kFirstMenuId = 33002;

 private:
  void ApplyTexts();

  std::wstring m_current = L"default";
  std::wstring m_homePage;
  std::wstring m_feedUrl;
  std::wstring m_helpFile = kBuiltInHelpFile;
  std::wstring m_loadedPath;
  HMODULE m_library = nullptr;
  std::vector<std::wstring> m_errorTexts;
  std::vector<std::wstring> m_blockLabels;
};

}  // namespace z4
