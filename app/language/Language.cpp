/*
 * Chooses the language of the user interface and makes either a language library or the program
 * itself the source of its resources. Load unloads first, settles the wanted name, looks for it
 * among the files that FindLanguageFiles accepts, sets the resource handle and then calls
 * ApplyTexts, which hands the error texts and block labels on to the port tasks. A null m_library
 * means that the built-in English is in use; Unload and TopicPage depend on it. The help methods
 * build the manual's path from m_helpFile, which Load sets.
 */
#include "app/language/Language.h"

#include <shellapi.h>

#include <clocale>
#include <cwchar>

#include "app/language/LocaleNames.h"
#include "app/language/TopicTable.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Registry.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/app.h"
#include "resources/ids/foundation.h"

namespace z4 {
namespace {

// ApplyTexts takes the id at the same index as the label in BuiltInBlockLabels, so both must keep
// the same order and this array needs an id for every label.
const UINT kLabelIds[] = {IDS_LABEL_WELDING_PARAMETERS, IDS_LABEL_MEASURING_VALUES,
                          IDS_LABEL_NOTES_PAGE, IDS_LABEL_ALARM_PAGE, IDS_LABEL_GROUP_PART,
                          IDS_LABEL_SEAM};
// ApplyTexts stops after this many texts and ignores further lines of the resource string.
constexpr size_t kDeviceErrorCount = 23;
// The protocol entry naming the loaded language file.
constexpr UINT kLanguageLoadedId = 64243;
constexpr size_t kHomePageChars = 80;
constexpr size_t kFeedUrlChars = 140;

// "%d.%d.%d.%d" of a file's product version; empty without version data.
std::wstring FileProductVersion(const std::wstring& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return std::wstring();
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::wstring();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block is a pointer into data, not a copy, so the numbers have to be formatted while
  // data still exists.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO))
    return std::wstring();
  wchar_t text[64];
  swprintf(text, 64, L"%u.%u.%u.%u", unsigned(HIWORD(info->dwProductVersionMS)),
           unsigned(LOWORD(info->dwProductVersionMS)), unsigned(HIWORD(info->dwProductVersionLS)),
           unsigned(LOWORD(info->dwProductVersionLS)));
  return text;
}

// Null when the library does not export the name, so callers test the result before they call it.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Copies at most chars characters and does not read beyond them, even when the text has no
// terminator. Null gives an empty string.
std::wstring Bounded(LPCWSTR text, size_t chars) {
  if (!text) return std::wstring();
  return std::wstring(text, wcsnlen(text, chars));
}

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return path;
}

}  // namespace

CLanguage::CLanguage() : m_homePage(Z4_HOME_PAGE), m_feedUrl(Z4_FEED_URL) {
  m_blockLabels = BuiltInBlockLabels();
}

CLanguage::~CLanguage() { Unload(); }

// An empty locale name leaves *crtLocale untouched, so the caller's default stays. All five
// Chinese locales share one language name and "zh-CN"; another locale, such as "de-DE", gives its
// native name and its own name as narrow text.
std::wstring CLanguage::LanguageOfLocale(const wchar_t* localeName, std::string* crtLocale) {
  if (!localeName || !*localeName) return std::wstring();
  for (const wchar_t* chinese : {L"zh-CN", L"zh-SG", L"zh-TW", L"zh-HK", L"zh-MO"}) {
    if (_wcsicmp(localeName, chinese) == 0) {
      if (crtLocale) *crtLocale = "zh-CN";
      return L"\u4E2D\u6587";
    }
  }
  const std::wstring native = NativeLanguageName(localeName);
  if (crtLocale) {
    char narrow[128] = {};
    // The buffer starts zeroed and its last byte is kept back, so the text stays terminated even
    // when the name does not fit.
    WideCharToMultiByte(CP_THREAD_ACP, 0, localeName, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
    *crtLocale = narrow;
  }
  return native;
}

std::vector<LanguageFile> CLanguage::FindLanguageFiles() {
  std::vector<LanguageFile> files;
  const std::wstring folder = ProgramFolder();
  const std::wstring ownVersion = static_cast<LPCWSTR>(GetProductVersionText());
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.lng").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    // In this do-while loop, continue still evaluates the condition, so a skipped entry moves the
    // search on.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    LanguageFile file;
    file.path = folder + found.cFileName;
    // The version is read from the file as data before LoadLibraryW, so a library of another
    // version, or without version data, is not loaded at all.
    std::wstring version = FileProductVersion(file.path);
    if (version.empty() || _wcsicmp(version.c_str(), ownVersion.c_str()) != 0) continue;
    HMODULE library = LoadLibraryW(file.path.c_str());
    if (!library) continue;
    LPCWSTR name = nullptr;
    if (auto names = Export<GetLangNamesFn>(library, kGetLangNames)) names(&name, nullptr, nullptr);
    // The exports return pointers that may lie inside the library, so the texts are copied before
    // FreeLibrary. A missing export leaves name null, which becomes an empty name and drops the
    // file below.
    file.name = Bounded(name, kNameChars);
    if (auto home = Export<GetHomePageFn>(library, kGetHomePage)) file.homePage = Bounded(home(), kHomePageChars);
    if (auto feed = Export<GetFeedUrlFn>(library, kGetFeedUrl)) file.feedUrl = Bounded(feed(), kFeedUrlChars);
    FreeLibrary(library);
    if (!file.name.empty()) files.push_back(std::move(file));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

void CLanguage::Load(const CProfile& profile, CLogFile* log, bool allowLibraries) {
  // Releases the previous library first, so Load can be called again to change the language.
  Unload();
  wchar_t value[CProfile::kValueChars] = {};
  std::wstring wanted;
  if (profile.ReadIniString(profile::kMainWindow, profile::kLanguage, value)) wanted = value;
  std::string crtLocale = "English";
  if (wanted.empty()) {
    const std::wstring localeName = UserDefaultLocaleName();
    if (!localeName.empty()) wanted = LanguageOfLocale(localeName.c_str(), &crtLocale);
  }
  // File names are cut to the same length, so an overlong wanted name can still match.
  wanted = wanted.substr(0, kNameChars);

  // Only the chosen library's addresses count; the built-in ones otherwise.
  m_homePage = Z4_HOME_PAGE;
  m_feedUrl = Z4_FEED_URL;
  if (allowLibraries && !wanted.empty()) {
    for (const LanguageFile& file : FindLanguageFiles()) {
      if (_wcsicmp(file.name.c_str(), wanted.c_str()) != 0) continue;
      // FindLanguageFiles has already freed its own reference; this one is held until Unload.
      if (HMODULE library = LoadLibraryW(file.path.c_str())) {
        m_library = library;
        m_loadedPath = file.path;
        m_current = file.name;
        if (!file.homePage.empty()) m_homePage = file.homePage;
        if (!file.feedUrl.empty()) m_feedUrl = file.feedUrl;
      }
      // The first match in folder order decides. If it fails to load, m_library stays null and the
      // built-in English follows.
      break;
    }
  }
  LPCWSTR helpFile = nullptr;
  if (m_library) {
    // Has to come before ApplyTexts, whose strings are to come from the source chosen here.
    AfxSetResourceHandle(m_library);
    if (auto setLocale = Export<SetLocaleFn>(m_library, kSetLocale)) setLocale();
    if (auto names = Export<GetLangNamesFn>(m_library, kGetLangNames)) names(nullptr, nullptr, &helpFile);
    // A library that names no help file uses the built-in manual.
    m_helpFile = helpFile && *helpFile ? Bounded(helpFile, MAX_PATH) : kBuiltInHelpFile;
  } else {
    // Also reached when the wanted language was not found, so m_current names what is really shown
    // and BuildMenu checks the right item.
    m_current = kBuiltInLanguage;
    m_loadedPath = ProgramPath();
    AfxSetResourceHandle(AfxGetInstanceHandle());
    _wsetlocale(LC_ALL, L"English");
    m_helpFile = kBuiltInHelpFile;
  }
  ApplyTexts();
  if (log) {
    log->SetTimeFormat(IDS_LOG_TIME_FORMAT);
    LogLoaded(*log);
  }
}

void CLanguage::LogLoaded(CLogFile& log) const {
  CString format = LoadResFormat(kLanguageLoadedId);
  // The format needs exactly one string placeholder, which receives the library's path or, for the
  // built-in English, the program's.
  if (format.IsEmpty()) format = L"0001 - Language file %s loaded";
  log.LogText(L"MSG", format, m_loadedPath.c_str());
}

void CLanguage::ApplyTexts() {
  m_errorTexts.clear();
  CString errors = LoadResString(IDS_DEVICE_ERROR_TEXTS);
  std::wstring all = static_cast<LPCWSTR>(errors);
  size_t start = 0;
  // The resource holds one text per line, and an empty line ends the list: "A\nB\n\nC" yields A
  // and B. A line break at the very end adds no empty text.
  while (m_errorTexts.size() < kDeviceErrorCount && start < all.size()) {
    size_t end = all.find(L'\n', start);
    std::wstring piece = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (piece.empty()) break;
    m_errorTexts.push_back(piece);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  // Starts from the built-in labels, so a string that the library lacks keeps its built-in text
  // instead of one left from the previous language.
  m_blockLabels = BuiltInBlockLabels();
  for (size_t i = 0; i < m_blockLabels.size(); ++i) {
    CString text = LoadResString(kLabelIds[i]);
    if (!text.IsEmpty()) m_blockLabels[i] = static_cast<LPCWSTR>(text);
  }
  // The port tasks' error and progress texts follow the language.
  SetZ4ComErrorTexts(m_errorTexts);
  SetBlockLabels(m_blockLabels);
}

// Resets texts and resources only; the current name, the addresses, the help file and the loaded
// path keep their values until the next Load.
void CLanguage::Unload() {
  m_errorTexts.clear();
  m_blockLabels = BuiltInBlockLabels();
  SetZ4ComErrorTexts(m_errorTexts);
  SetBlockLabels(m_blockLabels);
  if (m_library) {
    // The handle goes back to the program before the library is freed; otherwise resource lookups
    // would use an unloaded module.
    AfxSetResourceHandle(AfxGetInstanceHandle());
    FreeLibrary(m_library);
    m_library = nullptr;
  }
}

std::vector<std::wstring> CLanguage::BuildMenu(HMENU menu) const {
  std::vector<std::wstring> names;
  if (!menu) return names;
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
  std::vector<LanguageFile> files = FindLanguageFiles();
  // Without libraries there is no choice to offer, so the menu stays empty and not even English is
  // listed.
  if (files.empty()) return names;
  for (const LanguageFile& file : files) names.push_back(file.name);
  names.push_back(kBuiltInLanguage);  // the program itself comes last
  UINT id = kFirstMenuId;
  // Ids run in step with the returned names: with two libraries they get 33002 and 33003 and
  // English gets 33004, so id minus kFirstMenuId is the index into names.
  for (const std::wstring& name : names) {
    UINT flags = MF_STRING;
    if (_wcsicmp(name.c_str(), m_current.c_str()) == 0) flags |= MF_CHECKED;
    AppendMenuW(menu, flags, id++, name.c_str());
  }
  return names;
}

int CLanguage::TopicPage(const char* topic) const {
  if (m_library)
    if (auto topicId = Export<GetTopicIdFn>(m_library, kGetTopicId)) return topicId(topic);
  return BuiltInTopicPage(topic);
}

// Quoted only when it contains a space, because the path becomes part of a command line that would
// otherwise split there.
std::wstring CLanguage::HelpPath() const {
  std::wstring path = ProgramFolder() + m_helpFile;
  return path.find(L' ') != std::wstring::npos ? L"\"" + path + L"\"" : path;
}

// For page 12 this gives /A "page=12=OpenActions" followed by the manual's path, which has to come
// last as the document to open.
std::wstring CLanguage::HelpReaderParameters(const char* topic) const {
  wchar_t text[64];
  swprintf(text, 64, L"/A \"page=%d=OpenActions\" ", TopicPage(topic));
  return text + HelpPath();
}

void CLanguage::OpenHelpTopic(const wchar_t* topic) const {
  char narrow[256] = {};
  // The topic is either a string or a resource id packed into the pointer, which is recognised by
  // a value below 65536.
  if (IS_INTRESOURCE(topic)) {
    CString text = LoadResString(UINT(reinterpret_cast<UINT_PTR>(topic)));
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
  } else {
    WideCharToMultiByte(CP_THREAD_ACP, 0, topic, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
  }
  std::wstring parameters = HelpReaderParameters(narrow);
  const CString reader = RegReadExpandedString(HKEY_CLASSES_ROOT, L"SOFTWARE\\Adobe\\Acrobat\\Exe", nullptr);
  if (!reader.IsEmpty()) {
    // ShellExecuteW reports success with a value above 32; anything else falls through to the next
    // way.
    if (INT_PTR(ShellExecuteW(nullptr, L"open", reader, parameters.c_str(), nullptr, SW_SHOWNORMAL)) > 32)
      return;
  }
  // Opened through its association, the manual gets no page parameter and the topic is not passed
  // on.
  if (INT_PTR(ShellExecuteW(nullptr, L"open", HelpPath().c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32)
    return;
  Z4MessageBox(nullptr, LoadResString(IDS_NO_HELP_READER), MB_OK | MB_ICONERROR);
}

}  // namespace z4
