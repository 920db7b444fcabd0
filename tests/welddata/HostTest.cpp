/*
 * Checks that a gas list block is parsed only as far as its bytes reach, and that the password
 * comparison is exact and follows the settings object currently installed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "welddata/object/SheetHost.h"
#include "welddata/object/WeldSettings.h"

TEST(WeldHost, GasListBlockIsClampedToItsSize) {
  // A 4-byte count, low byte first, precedes 9-byte entries of an 8-character name and a code, so
  // (22 - 4) / 9 = 2 fit.
  uint8_t block[4 + 2 * 9] = {5, 0, 0, 0};  // claims five entries, holds two
  memcpy(block + 4, "Argon   ", 8);
  block[12] = 0;
  memcpy(block + 13, "CO2     ", 8);
  block[21] = 16;
  auto list = ParseGasListBlock(block, sizeof block);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].code, 16);
  EXPECT_TRUE(ParseGasListBlock(block, 3).empty());
  EXPECT_TRUE(ParseGasListBlock(nullptr, 100).empty());
  block[0] = 1;
  EXPECT_EQ(ParseGasListBlock(block, sizeof block).size(), 1u);
}

TEST(WeldHost, ServicePasswordIsASettingWithTheDefault) {
  DefaultWeldSettings s;
  EXPECT_TRUE(s.CheckServicePassword(L"QJ"));
  EXPECT_FALSE(s.CheckServicePassword(L"qj"));
  EXPECT_FALSE(s.CheckServicePassword(L"QJ "));
  EXPECT_FALSE(s.CheckServicePassword(L""));
  s.SetServicePassword(L"AB");
  EXPECT_FALSE(s.CheckServicePassword(L"QJ"));
  EXPECT_TRUE(s.CheckServicePassword(L"AB"));
  EXPECT_TRUE(WeldSettings().CheckServicePassword(L"QJ"));
  SetWeldSettings(&s);
  EXPECT_TRUE(WeldSettings().CheckServicePassword(L"AB"));
  // Must come before s goes out of scope.
  SetWeldSettings(nullptr);
}
