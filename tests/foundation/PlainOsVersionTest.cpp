// The OS version code from version facts, row by row.
#include <cstdint>
#include <cwchar>

#include <gtest/gtest.h>

#include "foundation/osversion/OsVersionCode.h"
#include "foundation/osversion/TickExtension.h"

namespace {

// Passes hand-built version facts to OsVersionCodeFrom and counter readings to ExtendTick, so the
// results do not depend on the system the tests run on. Nt and Nine fill in the facts for platform
// ids 2 and 1, and the tables pair them with the expected codes. Nt marks the extended information
// as present; the NT4 test clears that mark again to reach the product type text.
OsVersionFacts Nt(uint32_t major, uint32_t minor, uint8_t type, uint16_t suite) {
  OsVersionFacts f;
  f.available = f.extended = true;
  f.platformId = 2;
  f.major = major;
  f.minor = minor;
  f.productType = type;
  f.suiteMask = suite;
  return f;
}

// The major version is 4 throughout, so the minor version and the service letter alone tell these
// systems apart: 10 with 'A' gives 0x50, 10 with a blank 0x40.
OsVersionFacts Nine(uint32_t minor, wchar_t letter) {
  OsVersionFacts f;
  f.available = true;
  f.platformId = 1;
  f.major = 4;
  f.minor = minor;
  f.serviceLetter = letter;
  return f;
}

}  // namespace

TEST(OsVersionCode, Table) {
  struct Case {
    const char* what;
    OsVersionFacts facts;
    uint32_t code;
  } cases[] = {
      {"no information", OsVersionFacts{}, 0x1},
      {"Win32s", [] { OsVersionFacts f; f.available = true; f.platformId = 0; return f; }(), 0x2},
      {"95", Nine(0, 0), 0x10},
      {"95 B", Nine(0, L'B'), 0x20},
      {"95 C", Nine(0, L'C'), 0x30},
      {"98", Nine(10, L' '), 0x40},
      {"98 SE", Nine(10, L'A'), 0x50},
      {"Me", Nine(90, 0), 0x60},
      {"other 9x", Nine(3, 0), 0xF0},
      {"NT4 server", Nt(4, 0, 3, 0), 0x100},
      {"NT4 enterprise", Nt(4, 0, 3, 0x0002), 0x200},
      {"NT4 workstation", Nt(4, 0, 1, 0), 0x300},
      {"NT4 DC", Nt(4, 0, 2, 0), 0x300},
      {"2000 pro", Nt(5, 0, 1, 0), 0x2000},
      {"2000 personal", Nt(5, 0, 1, 0x0200), 0x1000},
      {"2000 server", Nt(5, 0, 3, 0), 0x3000},
      {"2000 advanced", Nt(5, 0, 3, 0x0002), 0x4000},
      {"2000 datacenter", Nt(5, 0, 3, 0x0080 | 0x0002), 0x5000},
      {"2000 DC", Nt(5, 0, 2, 0), 0x7000},
      {"XP home", Nt(5, 1, 1, 0x0200), 0x10000},
      {"XP pro", Nt(5, 1, 1, 0), 0x20000},
      {"5.2 server", Nt(5, 2, 3, 0), 0x100000},
      {"5.2 web", Nt(5, 2, 3, 0x0400), 0x200000},
      {"5.2 enterprise", Nt(5, 2, 3, 0x0002), 0x300000},
      {"5.2 datacenter", Nt(5, 2, 3, 0x0080 | 0x0002), 0x400000},
      {"5.2 workstation", Nt(5, 2, 1, 0), 0x700000},
      {"6.0", Nt(6, 0, 1, 0), 0xFFFF00},
      {"6.1", Nt(6, 1, 1, 0), 0xFFFF00},
      {"6.2 no product info", Nt(6, 2, 1, 0), 0x1000000},
      {"6.3", Nt(6, 3, 1, 0), 0xFFFF00},
      {"10.0", Nt(10, 0, 1, 0), 0xFFFF00},
  };
  for (const Case& c : cases) EXPECT_EQ(OsVersionCodeFrom(c.facts), c.code) << c.what;
}

// Several product types share one code. Type 7 belongs to none of the groups and gets 0x1000000,
// the same code as 6.2 without product information.
TEST(OsVersionCode, Windows62Editions) {
  struct Case {
    uint32_t type;
    uint32_t code;
  } cases[] = {{2, 0x1010000},  {3, 0x1010000},  {5, 0x1010000}, {11, 0x1010000}, {26, 0x1010000},
               {6, 0x1020000},  {16, 0x1020000}, {4, 0x1030000}, {27, 0x1030000}, {1, 0x1040000},
               {28, 0x1040000}, {7, 0x1000000}};
  for (const Case& c : cases) {
    OsVersionFacts f = Nt(6, 2, 1, 0);
    f.hasProductInfo = true;
    f.productInfoType = c.type;
    EXPECT_EQ(OsVersionCodeFrom(f), c.code) << c.type;
  }
}

// The text is compared with regard to case: "lanmannt" is not recognised and falls to 0x300, like
// an empty text.
TEST(OsVersionCode, Nt4WithoutExtendedInformationReadsProductType) {
  struct Case {
    const wchar_t* text;
    uint32_t code;
  } cases[] = {{L"LANMANNT", 0x100}, {L"SERVERNT", 0x200}, {L"WINNT", 0x300}, {L"", 0x300},
               {L"lanmannt", 0x300}};
  for (const Case& c : cases) {
    OsVersionFacts f = Nt(4, 0, 0, 0);
    f.extended = false;
    // Every text here has at most 8 characters, so wcsncpy fills the rest of the 15 with zeros and
    // the copy is terminated.
    std::wcsncpy(f.nt4ProductType, c.text, 15);
    EXPECT_EQ(OsVersionCodeFrom(f), c.code);
  }
  // 0x10000 is the lowest XP code in the table above and 0x7000 the highest one for 2000, so the
  // limit is tested from both sides.
  EXPECT_TRUE(IsXpOrLaterCode(0xFFFF00));
  EXPECT_TRUE(IsXpOrLaterCode(0x10000));
  EXPECT_FALSE(IsXpOrLaterCode(0x7000));
}

// The 32-bit millisecond counter carried into 64 bits, around its wraps.
TEST(TickExtension, CarriesTheCounterPastItsWrap) {
  // A reading below the low half of last means one wrap: after 0xFFFFFF00, 0x10 gives 0x100000010.
  // An equal reading is no wrap. Two wraps between readings cannot be told from one, so the
  // counter must be read at least once per 49.7 days.
  struct Case {
    uint64_t last;
    uint32_t now;
    uint64_t expected;
  } cases[] = {
      {0, 0, 0},                                    // the first reading
      {0, 1000, 1000},                              // on from zero
      {1000, 1000, 1000},                           // no time passed
      {0xFFFFFF00ull, 0xFFFFFFFFu, 0xFFFFFFFFull},  // just before the wrap
      {0xFFFFFF00ull, 0x10u, 0x100000010ull},       // over it
      {0x100000010ull, 0x20u, 0x100000020ull},      // on after it
      {0x1FFFFFFF0ull, 5u, 0x200000005ull},         // the second wrap
      {0x2FFFFFFFFull, 0u, 0x300000000ull},         // to zero exactly
  };
  for (const Case& c : cases) EXPECT_EQ(ExtendTick(c.last, c.now), c.expected) << c.last << " " << c.now;
}
