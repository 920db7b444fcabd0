// The seams the simulator's realistic machine has measured
// (tools/simulator/z4realistic.py), read as the measurement diagram reads a
// sample: every channel the part's flag word offers shows a value a welding
// engineer would expect of a MIG/MAG seam, the voltage first among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestPaths.h"
#include "welddata/record/MeasureFlags.h"
#include "workspace/views/measure/MeasureChannels.h"

using namespace measure;

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs the generator; the lines of the file it wrote.
std::vector<std::string> Generated(const char* option, int seed) {
  const std::string out = z4test::ScratchDir() + "/" + (option + 2) + std::to_string(seed) + ".txt";
  const std::string command = "python3 '" + z4test::SourcePath("tools/simulator/z4realistic.py") + "' " + option +
                              " '" + out + "' --seed " + std::to_string(seed);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

double Number(const std::wstring& text) { return text.empty() ? -1 : std::stod(text); }

}  // namespace

TEST(RealisticSeams, EachSampleShowsTheValuesOfAWeldingArc) {
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    // The part records by group and part number, as the machine holds them.
    std::map<std::pair<int, int>, std::vector<uint8_t>> parts;
    for (const std::string& line : Generated("--parts-out", seed)) {
      int group = 0, slot = 0;
      char hex[600] = {};
      ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %599s", &group, &slot, hex), 3);
      parts[{group, slot}] = FromHex(hex);
    }
    const std::vector<std::string> samples = Generated("--samples-out", seed);
    ASSERT_GE(samples.size(), 100u);
    for (const std::string& line : samples) {
      const std::vector<uint8_t> s = FromHex(line);
      ASSERT_EQ(s.size(), kSampleSize);
      // Byte 4 names the part, byte 7 its group: a part the machine has.
      const auto part = parts.find({s[7] & 3, s[4] >> 3});
      ASSERT_NE(part, parts.end()) << line;
      const uint16_t flags = GetMessRecordFlags(part->second.data());
      const double volts = Number(ValueText(flags, 0, RawValue(flags, s.data(), 0), true));
      const double amps = Number(ValueText(flags, 1, RawValue(flags, s.data(), 1), true));
      EXPECT_TRUE(volts >= 14 && volts <= 40) << line << ": " << volts << " V";
      EXPECT_TRUE(amps >= 150 && amps <= 450) << line << ": " << amps << " A";
      if (ChannelAvailable(flags, 2)) {
        const double motor = Number(ValueText(flags, 2, RawValue(flags, s.data(), 2), true));
        EXPECT_TRUE(motor >= 1 && motor <= 6) << line << ": motor " << motor << " A";
      }
      if (ChannelAvailable(flags, 3)) {
        const double wire = Number(ValueText(flags, 3, RawValue(flags, s.data(), 3), true));
        EXPECT_TRUE(wire >= 4 && wire <= 15) << line << ": wire " << wire << " m/min";
      }
    }
  }
}
