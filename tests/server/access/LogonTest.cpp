// The token of a logon: kept when its account can be read, else closed.
#include <gtest/gtest.h>
#include <windows.h>

#include "server/access/Logon.h"

namespace {

TEST(Logon, ATokenWithoutAReadableAccountIsClosed) {
  EXPECT_EQ(TokenWithAccount(nullptr), nullptr);
  // The process's own token names its account: it is handed back, open.
  HANDLE own = OpenOwnProcessToken();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(TokenWithAccount(own), own);
  CString user, domain;
  EXPECT_TRUE(GetTokenAccount(own, user, domain));
  EXPECT_FALSE(user.IsEmpty());
  CloseHandle(own);
  // A handle whose account cannot be read is closed, not left to the caller.
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(TokenWithAccount(other), nullptr);
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(other, &flags));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
