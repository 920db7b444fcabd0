#pragma once
// A profile as the program keeps one beside itself (its settings, window
// placements, ports and logging jobs), for the benchmarks that read the
// sheet's settings as the program reads them.
#include <windows.h>

#include <string>

#include "foundation/profile/Profile.h"

inline void WriteProgramProfile(const std::wstring& path) {
  DeleteFileW(path.c_str());
  z4::CProfile profile(path);
  const wchar_t* setup[][2] = {{L"Z4UseMetricMeasures", L"1"},      {L"Z4UseGroups", L"1"},
                               {L"LastExportPath", L"C:\\Exports"}, {L"StdFilterIndex", L"2"},
                               {L"TextFilterIndex", L"1"},          {L"Language", L"English"}};
  for (auto& kv : setup) profile.WriteString(L"Setup", kv[0], kv[1]);
  profile.WriteInt(L"MAIN_WINDOW", L"FONT_SIZE", 100);
  profile.WriteString(L"MAIN_WINDOW", L"MainFramePos", L"10 10 1200 900 1");
  for (int n = 1; n <= 24; ++n) {
    const std::wstring key = L"COM" + std::to_wstring(n);
    profile.WriteInt(L"Ports", key.c_str(), 40);
    profile.WriteInt(L"Ports", (key + L"Z4Type").c_str(), n % 3);
  }
  for (int job = 0; job < 4; ++job) {
    wchar_t section[8];
    wsprintfW(section, L"P2L%02d", job);
    profile.WriteString(section, L"Name", L"Line job");
    profile.WriteString(section, L"Folder", L"C:\\Logs");
    profile.WriteInt(section, L"On", 1);
  }
}
