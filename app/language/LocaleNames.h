#pragma once
// The user's locale by name ("de-DE") and a locale's native language name
// ("Deutsch"). Windows Vista and later answer by name; on Windows XP the
// same comes from the locale numbers (LCID) and their ISO codes.
#include <windows.h>

#include <string>

namespace z4 {

// Empty when the platform gives none.
std::wstring UserDefaultLocaleName();
// Empty for a name that no locale of this system carries.
std::wstring NativeLanguageName(const wchar_t* localeName);

// The ways of systems without locale names, also used where there are.
// "language-COUNTRY" from a locale's ISO 639 and ISO 3166 codes; empty when
// the system does not know the locale.
std::wstring LocaleNameOfLcid(LCID lcid);
// The installed locale whose ISO name is localeName (case-insensitive);
// 0 when there is none.
LCID LcidOfLocaleName(const wchar_t* localeName);
std::wstring NativeLanguageNameOfLcid(LCID lcid);

}  // namespace z4
