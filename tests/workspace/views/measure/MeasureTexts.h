#pragma once
// The English texts of the diagram and the alarm list by id, read from the
// program's string-table fragment, so that plain tests see the real texts.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "resources/ids/measure.h"
#include "workspace/views/measure/MeasureChannels.h"

#ifndef Z4_SOURCE_DIR
#error "Z4_SOURCE_DIR must name the source tree"
#endif

inline std::wstring Widen(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      out += wchar_t(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0) {
      out += wchar_t(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
      i += 2;
    } else {
      out += wchar_t(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
      i += 3;
    }
  }
  return out;
}

// Ids and texts of resources/strings/measure.rc, with the ids of
// resources/ids/measure.h resolved; the phase names are the sheet's.
inline const std::map<unsigned, std::wstring>& MeasureTextTable() {
  static const std::map<unsigned, std::wstring> table = [] {
    std::map<std::string, unsigned> ids;
    std::ifstream h(Z4_SOURCE_DIR "/resources/ids/measure.h");
    std::regex def(R"(#define (\w+) (\d+))");
    for (std::string line; std::getline(h, line);) {
      std::smatch m;
      if (std::regex_search(line, m, def)) ids[m[1]] = unsigned(std::stoul(m[2]));
    }
    std::map<unsigned, std::wstring> out;
    std::ifstream rc(Z4_SOURCE_DIR "/resources/strings/measure.rc");
    std::regex entry(R"(^\s+(\w+) \"(.*)\"\s*$)");
    for (std::string line; std::getline(rc, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, entry)) continue;
      std::string key = m[1];
      unsigned id = std::isdigit((unsigned char)key[0]) ? unsigned(std::stoul(key)) : ids[key];
      out[id] = Widen(m[2]);
    }
    const wchar_t* phases[] = {L"Start", L"P2", L"P3", L"P4", L"P5", L"P6", L"P7", L"End"};
    for (unsigned p = 0; p < 8; ++p) out[IDS_MEAS_PHASE_FIRST + p] = phases[p];
    return out;
  }();
  return table;
}

inline measure::TextFn TestTexts() {
  return [](unsigned id) {
    auto it = MeasureTextTable().find(id);
    return it == MeasureTextTable().end() ? std::wstring() : it->second;
  };
}
