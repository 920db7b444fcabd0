// File name patterns into paths: every tag, case, the odd "%" and the
// characters a path cannot hold.
#include <gtest/gtest.h>

#include "protolog/records/Pro2LogFileName.h"

namespace {

Pro2NameValues Values(int hour, int minute) {
  Pro2NameValues v;
  // The first octet is in the low byte: 0xC0 is 192, 0xA8 is 168, 0x01 is 1 and 0x14 is 20.
  v.ipv4 = 0x1401A8C0;  // 192.168.1.20
  v.port = 5551;
  v.serverName = L"WELDHALL";
  v.deviceName = L"Z4 Cell 3";
  v.com = 4;
  v.year = 2026;
  v.month = 3;
  v.day = 7;
  v.hour = hour;
  v.minute = minute;
  v.second = 9;
  return v;
}

std::wstring Expand(const std::wstring& pattern, const Pro2NameValues& v) {
  std::wstring out;
  EXPECT_TRUE(ExpandPro2LogFileName(pattern, v, out)) << std::string(pattern.begin(), pattern.end());
  return out;
}

// Tags match in either case. "%%" becomes one "%", while a single "%" or an unknown tag stays as
// written. Hour 0 is 12AM and hour 12 is 12PM. The colon of the drive stays but a later one
// becomes a dot, "/" becomes a backslash, and other characters a path cannot hold become "_".
TEST(Pro2LogFileName, TagsAndTheirValues) {
  struct Case {
    const wchar_t* pattern;
    int hour, minute;
    const wchar_t* want;
  } cases[] = {
      {kDefaultLogNamePattern, 14, 5, L"192.168.1.20\\Z4 Cell 3[COM04] - 2026-03-07 14.05.09.LOG"},
      {L"%ip\\%z4[%com] - %yyyy-%mon-%dd %h24.%min.%ss.log", 14, 5,
       L"192.168.1.20\\Z4 Cell 3[COM04] - 2026-03-07 14.05.09.log"},
      {L"%YY%PRT%SVR", 1, 0, L"265551WELDHALL"},
      {L"%H12%AP", 0, 30, L"12AM"},
      {L"%H12%AP", 12, 10, L"12PM"},
      {L"%H12%AP", 13, 5, L"01PM"},
      {L"100%", 1, 0, L"100%"},
      {L"%%%", 1, 0, L"%%"},
      {L"a%x%CO", 1, 0, L"a%x%CO"},
      {L"C:\\logs\\%H24:%MIN", 8, 15, L"C:\\logs\\08.15"},
      {L"a*b?c/d\"e<f>g|h", 1, 0, L"a_b_c\\d_e_f_g_h"},
      {L"%PNS|%PND|%PNX", 1, 0, L"_0000000000_"},  // no PLC data
  };
  for (const auto& c : cases)
    EXPECT_EQ(Expand(c.pattern, Values(c.hour, c.minute)), c.want)
        << std::string(c.pattern, c.pattern + wcslen(c.pattern));
}

// %PND reads the bytes as a signed number, high byte first, padded to ten characters with the sign
// included: 00 00 01 02 is 258. %PNX prints four bytes in full but drops the trailing zeros of the
// 20-byte data, so all zeros leave nothing. %PNS ends at the first zero byte.
TEST(Pro2LogFileName, PlcData) {
  struct Case {
    std::vector<uint8_t> data;
    const wchar_t* pattern;
    const wchar_t* want;
  } cases[] = {
      {{0x00, 0x12, 0x00, 0x00}, L"%PNX", L"00120000"},
      {{0x00, 0x00, 0x01, 0x02}, L"%PND", L"0000000258"},
      {{0xFF, 0xFF, 0xFF, 0xFE}, L"%PND", L"-000000002"},
      {{0x41, 0x42}, L"%PND", L"0000016706"},
      {[] {
         std::vector<uint8_t> d(20, 0);
         d[0] = 1, d[1] = 0xAB, d[2] = 3;
         return d;
       }(),
       L"%PNX", L"01AB03"},
      {std::vector<uint8_t>(20, 0), L"%PNX", L""},
      {{'A', '1', '2', 0, 'Z'}, L"%PNS", L"A12"},
  };
  for (const auto& c : cases) {
    Pro2NameValues v = Values(1, 0);
    // Only a pointer is kept, so the case's data has to live until Expand returns.
    v.plcData = c.data.data();
    v.plcCount = int(c.data.size());
    const std::string text = PlcTextBytes(v.plcData, v.plcCount);
    v.plcText.assign(text.begin(), text.end());
    EXPECT_EQ(Expand(c.pattern, v), c.want);
  }
}

// In values from outside, separators and the dots of ".." become "_", so they cannot add or climb
// folders: "..\..\" turns into six underscores. The pattern itself may still contain both.
TEST(Pro2LogFileName, OutsideValuesStayInsideTheFolder) {
  Pro2NameValues v = Values(1, 0);
  v.deviceName = L"..\\..\\Windows/x";
  v.plcText = L"..";
  v.serverName = L"a\\..";
  EXPECT_EQ(Expand(L"C:\\log\\%Z4\\%PNS\\%SVR.LOG", v), L"C:\\log\\______Windows_x\\__\\a___.LOG");
  // Literal separators of the pattern itself stay.
  EXPECT_EQ(Expand(L"C:\\log\\..\\x", v), L"C:\\log\\..\\x");
}

TEST(Pro2LogFileName, AddressNames) {
  Pro2NameValues v = Values(1, 0);
  for (uint32_t local : {0x0100007Fu, 0xFFFFFFFFu}) {
    v.ipv4 = local;
    v.serverName.clear();
    EXPECT_EQ(Expand(L"%IP %SVR", v), L"localhost localhost");
  }
}

TEST(Pro2LogFileName, TooLongAPathIsRefused) {
  // "%YY" adds two characters and gives kMaxLogPath - 1, the longest path accepted. "%YYYY" adds
  // four and goes over the limit, and the output is then left empty.
  std::wstring pattern(kMaxLogPath - 3, L'a');
  std::wstring out;
  EXPECT_TRUE(ExpandPro2LogFileName(pattern + L"%YY", Values(1, 0), out));
  EXPECT_EQ(out.size(), kMaxLogPath - 1);
  EXPECT_FALSE(ExpandPro2LogFileName(pattern + L"%YYYY", Values(1, 0), out));
  EXPECT_TRUE(out.empty());
}

// The number goes before the last dot of the file name. A dot in a folder name does not count, so
// "x" in "a.b" gets it at the end.
TEST(Pro2LogFileName, NumberedNames) {
  EXPECT_EQ(NumberedLogPath(L"C:\\a.b\\x.LOG", 1), L"C:\\a.b\\x_0001.LOG");
  EXPECT_EQ(NumberedLogPath(L"C:\\a.b\\x", 2), L"C:\\a.b\\x_0002");
  EXPECT_EQ(NumberedLogPath(L"x.1.LOG", 12), L"x.1_0012.LOG");
}

}  // namespace
