#pragma once
// Where the program keeps its files: everything lies in the program folder.
#include <string>

namespace z4 {

// The program file's folder with its trailing backslash.
std::wstring ProgramFolder();
// Lets a test host stand in for the program folder (empty: the real one).
void SetProgramFolderOverride(const std::wstring& folder);

// The program folder followed by the default name. Section and key name a
// profile entry that would hold another location; it is not read.
std::wstring GetDataFilePath(const wchar_t* section, const wchar_t* key, const wchar_t* defaultName);
// The server's own activity protocol: written by the server alone, read by
// the users' activity protocol window.
std::wstring ServerActivityProtocolPath();

// The Windows user name; else the registry's setup user name; else
// "Z4Tool user".
std::wstring ProfileUserName();
// The program folder + the user name + ".INI".
std::wstring ProfileFileName();

}  // namespace z4
