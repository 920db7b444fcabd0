// Address masks and the preset names the profile can keep.
#include <gtest/gtest.h>

#include "server/netcfg/NetMask.h"

using namespace netmask;

TEST(NetMask, ChecksRoundTripAndNodeZeroStaysClear) {
  std::vector<bool> checks(510, false);
  checks[0] = true;    // 001.0
  // Check i stands for mask character i + 2, so the last of the 510, 509, lands on 511 = 255 * 2 +
  // 1.
  checks[509] = true;  // 255.1
  std::wstring mask = MaskFromChecks(checks);
  ASSERT_EQ(mask.size(), 512u);
  // Characters 0 and 1 belong to node 0 and have no check; 001.0 follows at index 2.
  EXPECT_EQ(mask.substr(0, 3), L"001");
  EXPECT_EQ(mask.back(), L'1');
  std::vector<bool> back;
  ASSERT_TRUE(ChecksFromMask(mask, back));
  EXPECT_EQ(back, checks);
}

TEST(NetMask, MaskOfAnotherLengthLeavesAllUnchecked) {
  for (std::wstring mask : {std::wstring(), std::wstring(511, L'1'), std::wstring(513, L'1')}) {
    // Starts empty: even a refused mask must leave 510 cleared entries.
    std::vector<bool> checks;
    EXPECT_FALSE(ChecksFromMask(mask, checks));
    EXPECT_EQ(checks, std::vector<bool>(510, false));
  }
}

TEST(NetMask, PresetNames) {
  std::vector<std::wstring> others = {L"Line A", L"Hall"};
  // A clash ignores case but needs the whole name, so "Hall 2" passes; '[' and ';' are refused
  // only in front.
  struct Case {
    const wchar_t* name;
    bool refused;
  } cases[] = {
      {L"", true},          {L"line a", true},  {L"HALL", true},     {L"a=b", true},
      {L"[x", true},        {L";x", true},      {L"two\nlines", true}, {L"Line B", false},
      {L"x[;", false},      {L"Hall 2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PresetNameProblem(c.name, others) != 0, c.refused) << std::wstring(c.name).size();
}
