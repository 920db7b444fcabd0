/*
 * Finds locale names and native language names, by name where kernel32 offers the functions and
 * through locale numbers elsewhere. On the second path NativeLanguageName calls LcidOfLocaleName,
 * which enumerates the locales and compares their ISO names, and then reads the text by number.
 * That search passes its input and result through globals under g_searchLock.
 */
#include "app/language/LocaleNames.h"

#include <cwchar>
#include <mutex>

#include "foundation/osversion/SystemFunction.h"

namespace z4 {
namespace {

std::wstring LocaleText(LCID lcid, LCTYPE type) {
  wchar_t text[86] = {};
  if (GetLocaleInfoW(lcid, type, text, 86) <= 0) return std::wstring();
  return text;
}

// EnumSystemLocalesW hands its callback no context: one search at a time.
std::mutex g_searchLock;
// Points to the caller's text and is valid only while LcidOfLocaleName holds the lock.
const wchar_t* g_searchedName = nullptr;
LCID g_found = 0;

// The system passes the number as hex text: "00000407" becomes 0x407, whose name is "de-DE". FALSE
// ends the enumeration at the first match.
BOOL CALLBACK MatchLocale(LPWSTR hexLcid) {
  const LCID lcid = LCID(wcstoul(hexLcid, nullptr, 16));
  if (_wcsicmp(LocaleNameOfLcid(lcid).c_str(), g_searchedName) != 0) return TRUE;
  g_found = lcid;
  return FALSE;
}

}  // namespace

std::wstring LocaleNameOfLcid(LCID lcid) {
  const std::wstring language = LocaleText(lcid, LOCALE_SISO639LANGNAME);
  const std::wstring country = LocaleText(lcid, LOCALE_SISO3166CTRYNAME);
  if (language.empty()) return std::wstring();
  return country.empty() ? language : language + L"-" + country;
}

LCID LcidOfLocaleName(const wchar_t* localeName) {
  if (!localeName || !*localeName) return 0;
  std::lock_guard<std::mutex> hold(g_searchLock);
  g_searchedName = localeName;
  // Without a match the callback never writes it, so an earlier result must not remain.
  g_found = 0;
  EnumSystemLocalesW(MatchLocale, LCID_SUPPORTED);
  return g_found;
}

std::wstring NativeLanguageNameOfLcid(LCID lcid) {
  return lcid ? LocaleText(lcid, LOCALE_SNATIVELANGNAME) : std::wstring();
}

std::wstring UserDefaultLocaleName() {
  using Fn = int(WINAPI*)(LPWSTR, int);
  // Looked up at run time, because a direct import would keep the program from starting on Windows
  // XP.
  static const Fn byName = SystemFunction<Fn>(L"kernel32.dll", "GetUserDefaultLocaleName");
  if (!byName) return LocaleNameOfLcid(GetUserDefaultLCID());
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  return byName(name, LOCALE_NAME_MAX_LENGTH) > 0 ? std::wstring(name) : std::wstring();
}

std::wstring NativeLanguageName(const wchar_t* localeName) {
  if (!localeName || !*localeName) return std::wstring();
  using Fn = int(WINAPI*)(LPCWSTR, LCTYPE, LPWSTR, int);
  static const Fn byName = SystemFunction<Fn>(L"kernel32.dll", "GetLocaleInfoEx");
  if (!byName) return NativeLanguageNameOfLcid(LcidOfLocaleName(localeName));
  wchar_t native[86] = {};
  return byName(localeName, LOCALE_SNATIVELANGNAME, native, 86) > 0 ? std::wstring(native) : std::wstring();
}

}  // namespace z4
