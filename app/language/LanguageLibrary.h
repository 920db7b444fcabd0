#pragma once
// The interface of a language library ("*.lng" beside the program): a
// resource-only library with the program's texts, dialogs and menus in one
// language that exports these five functions by name (C calling convention).
// The program exports the same five for its built-in English.
#include <windows.h>

extern "C" {
typedef int(__cdecl* GetLangNamesFn)(LPCWSTR* languageName, LPCWSTR* helpName, LPCWSTR* helpFile);
typedef LPCWSTR(__cdecl* GetHomePageFn)();
typedef LPCWSTR(__cdecl* GetFeedUrlFn)();
typedef int(__cdecl* GetTopicIdFn)(const char* topic);
typedef int(__cdecl* SetLocaleFn)();
}

namespace z4 {

inline constexpr char kGetLangNames[] = "GETLANGNAMES";
inline constexpr char kGetHomePage[] = "GETHOMEPAGE";
inline constexpr char kGetFeedUrl[] = "GETFEEDURL";
inline constexpr char kGetTopicId[] = "GETTOPICID";
inline constexpr char kSetLocale[] = "SETLOCALE";

// The built-in English, as the program's exports answer.
inline constexpr wchar_t kBuiltInLanguage[] = L"English";
inline constexpr wchar_t kBuiltInHelpName[] = L"English Help";
inline constexpr wchar_t kBuiltInHelpFile[] = L"Z4_ENG.PDF";

}  // namespace z4
