// Host names and dotted texts into addresses, without a name service for
// "localhost" (no test asks one for a name of another computer).
#include <gtest/gtest.h>

#include <string>

#include "foundation/hosts/HostAddress.h"

TEST(HostAddress, NamesAndDottedTexts) {
  struct Case {
    const wchar_t* host;
    uint32_t address;
  } cases[] = {
      {L"localhost", htonl(INADDR_LOOPBACK)},
      {L"127.0.0.1", htonl(INADDR_LOOPBACK)},
      {L"10.1.2.3", htonl(0x0A010203)},
      {L"255.255.255.255", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveIPv4Address(c.host), c.address) << c.host;
    char narrow[32] = {};
    WideCharToMultiByte(CP_ACP, 0, c.host, -1, narrow, sizeof(narrow), nullptr, nullptr);
    EXPECT_EQ(ResolveIPv4AddressA(narrow), c.address) << narrow;
  }
  // This computer has some address of its own (perhaps the loopback).
  const uint32_t own = ResolveIPv4Address(nullptr);
  EXPECT_NE(own, 0u);
  EXPECT_NE(own, 0xFFFFFFFFu);
}

// A name longer than any host name is refused before any lookup, with the
// reason in the last error.
TEST(HostAddress, OverlongNamesAreRefused) {
  const std::string longName(300, 'a');
  const std::wstring longWide(300, L'a');
  SetLastError(0);
  EXPECT_EQ(ResolveIPv4AddressA(longName.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(ResolveIPv4Address(longWide.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}
