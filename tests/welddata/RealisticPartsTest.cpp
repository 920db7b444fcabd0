// The realistic machine of the simulator (tools/simulator/z4realistic.py):
// its value ranges are those of the sheet templates, and showing any of its
// parts changes no byte of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/sheet/DispRect.h"

namespace {

// The field kinds whose values the normalization holds between the cell's
// lowest and highest value.
bool IsRangeKind(int kind) {
  static const int kinds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 31, 32,
                              33, 34, 35, 46, 48, 63, 64, 70, 86, 87, 88, 89};
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// Per process, per record byte: the range every editable cell of that byte
// allows (the intersection when several cells show it).
std::map<int, std::map<int, std::pair<int, int>>> TemplateRanges() {
  std::map<int, std::map<int, std::pair<int, int>>> ranges;
  for (int process = 0; process <= 10; ++process) {
    auto& bytes = ranges[process];
    for (const DispRect& c : SheetTemplate(process)) {
      if (!IsRangeKind(c.kind) || !(c.format & Fmt::Editable) || c.offset >= kRecordSize) continue;
      const int lo = c.caption, hi = int(std::min<uint32_t>(c.parameter, 255));
      auto it = bytes.find(c.offset);
      if (it == bytes.end())
        bytes[c.offset] = {lo, hi};
      else
        it->second = {std::max(it->second.first, lo), std::min(it->second.second, hi)};
    }
  }
  return ranges;
}

// The ranges as the generator reads them: one line per process.
std::string RangesJson() {
  std::ostringstream out;
  out << "{\n";
  const auto ranges = TemplateRanges();
  for (auto p = ranges.begin(); p != ranges.end(); ++p) {
    out << "  \"" << p->first << "\": {";
    bool first = true;
    for (const auto& [offset, range] : p->second) {
      out << (first ? "" : ", ") << '"' << offset << "\": [" << range.first << ", " << range.second << ']';
      first = false;
    }
    out << '}' << (std::next(p) == ranges.end() ? "\n" : ",\n");
  }
  out << "}\n";
  return out.str();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Part {
  int group = 0, slot = 0;
  std::vector<uint8_t> bytes;
};

// The parts of the realistic machine as the generator writes them.
std::vector<Part> RealisticParts(int seed) {
  const std::string out = z4test::ScratchDir() + "/parts-" + std::to_string(seed) + ".txt";
  const std::string command = "python3 '" + z4test::SourcePath("tools/simulator/z4realistic.py") +
                              "' --parts-out '" + out + "' --seed " + std::to_string(seed);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Part> parts;
  std::ifstream in(out);
  std::string hex;
  Part p;
  while (in >> p.group >> p.slot >> hex) {
    p.bytes.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      p.bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    parts.push_back(p);
  }
  return parts;
}

}  // namespace

TEST(RealisticMachine, ItsRangesAreThoseOfTheSheetTemplates) {
  const std::string path = z4test::SourcePath("tools/simulator/z4ranges.json");
  const std::string now = RangesJson();
  if (std::getenv("Z4_WRITE_RANGES")) std::ofstream(path, std::ios::binary) << now;
  if (ReadText(path) != now) {
    const std::string fresh = z4test::ScratchDir() + "/z4ranges.json";
    std::ofstream(fresh, std::ios::binary) << now;
    FAIL() << path << " differs from the sheet templates; the current ranges are in " << fresh
           << " (or run this test with Z4_WRITE_RANGES=1)";
  }
}

TEST(RealisticMachine, ShowingAPartChangesNoByteOfIt) {
  const auto ranges = TemplateRanges();
  for (int seed : {1, 2, 3}) {
    const std::vector<Part> parts = RealisticParts(seed);
    ASSERT_GE(parts.size(), 32u) << "seed " << seed;
    for (const Part& part : parts) {
      ASSERT_EQ(part.bytes.size(), size_t(kRecordSize));
      uint8_t shown[kRecordSize];
      memcpy(shown, part.bytes.data(), kRecordSize);
      SchweissDaten::NormalizeRecord(shown, false);
      std::string changed;
      for (int i = 0; i < kRecordSize; ++i)
        if (shown[i] != part.bytes[size_t(i)])
          changed += " " + std::to_string(i) + ":" + std::to_string(part.bytes[size_t(i)]) + "->" +
                     std::to_string(shown[i]);
      EXPECT_TRUE(changed.empty()) << "seed " << seed << " group " << part.group << " part " << part.slot
                                   << " process " << int(part.bytes[Off::Process]) << ", bytes" << changed;
      // Every value is one its cells allow, shown or not.
      const int process = part.bytes[Off::Process];
      ASSERT_LE(process, 10);
      for (const auto& [offset, range] : ranges.at(process)) {
        if (range.first > range.second) continue;  // cells of other modes disagree
        const int v = part.bytes[size_t(offset)];
        EXPECT_TRUE(v >= range.first && v <= range.second)
            << "seed " << seed << " group " << part.group << " part " << part.slot << " byte " << offset
            << " = " << v << " outside " << range.first << "-" << range.second;
      }
    }
  }
}
