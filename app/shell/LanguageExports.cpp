// The language-library interface for the built-in English: the program
// exports the same five functions as every "*.lng" file.
#include <clocale>

#include "app/language/LanguageLibrary.h"
#include "app/language/TopicTable.h"

extern "C" {

__declspec(dllexport) int __cdecl GETLANGNAMES(LPCWSTR* languageName, LPCWSTR* helpName,
                                               LPCWSTR* helpFile) {
  if (languageName) *languageName = z4::kBuiltInLanguage;
  if (helpName) *helpName = z4::kBuiltInHelpName;
  if (helpFile) *helpFile = z4::kBuiltInHelpFile;
  return 1;
}

__declspec(dllexport) LPCWSTR __cdecl GETHOMEPAGE() { return Z4_HOME_PAGE; }
__declspec(dllexport) LPCWSTR __cdecl GETFEEDURL() { return Z4_FEED_URL; }
__declspec(dllexport) int __cdecl GETTOPICID(const char* topic) { return z4::BuiltInTopicPage(topic); }

__declspec(dllexport) int __cdecl SETLOCALE() {
  setlocale(LC_ALL, "english");
  return 1;
}

}  // extern "C"
