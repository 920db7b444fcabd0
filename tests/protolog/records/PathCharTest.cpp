// The characters that file name patterns replace, against PathGetCharTypeW.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include "protolog/records/Pro2LogFileName.h"

TEST(PathChars, AgreeWithTheShell) {
  for (unsigned c = 1; c < 0x3000; ++c) {
    const UINT type = PathGetCharTypeW(wchar_t(c));
    const bool unusable = type == GCT_INVALID || (type & GCT_WILD);
    EXPECT_EQ(IsUnusablePathChar(wchar_t(c)), unusable) << "U+" << std::hex << c << " type " << type;
  }
}
