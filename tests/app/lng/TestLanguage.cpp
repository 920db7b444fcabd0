// A language library for the tests: the five exports with the texts that the
// build gives it (name, manual, home page), and a topic table of its own.
#include <windows.h>

#include <clocale>

extern "C" {

__declspec(dllexport) int __cdecl GETLANGNAMES(LPCWSTR* languageName, LPCWSTR* helpName,
                                               LPCWSTR* helpFile) {
  if (languageName) *languageName = LNG_NAME;
  if (helpName) *helpName = LNG_NAME L" Hilfe";
  if (helpFile) *helpFile = LNG_HELP_FILE;
  return 1;
}

__declspec(dllexport) LPCWSTR __cdecl GETHOMEPAGE() { return LNG_HOME_PAGE; }
__declspec(dllexport) LPCWSTR __cdecl GETFEEDURL() { return LNG_HOME_PAGE L"feed.xml"; }
// Every topic on its own page number plus 100: the manual of this language.
__declspec(dllexport) int __cdecl GETTOPICID(const char* topic) { return topic && *topic ? 100 + (*topic - '0') : 0; }
__declspec(dllexport) int __cdecl SETLOCALE() {
  setlocale(LC_ALL, "german");
  return 1;
}

}  // extern "C"
