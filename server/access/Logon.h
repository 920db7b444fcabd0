#pragma once
// Turning typed credentials into a token and reading the account of a token.
// Nothing here is shown or logged; every failure is a NULL token.
#include <windows.h>

#include "classlib/core/ClassLib.h"

// Access control exists from Windows 5.0 on (the low byte of the version).
bool HasAccessControl();

// A network logon (type 3); where the process may not call LogonUserW
// (error 1314), the loopback handshake of LogonUserThroughSspi. NULL before
// Windows 5.0 and on every failure; the caller closes the token.
HANDLE LogonNetworkUser(LPCWSTR user, LPCWSTR domain, LPCWSTR password);

// The token of a logon when its account can be read; otherwise the token is
// closed and the result is NULL.
HANDLE TokenWithAccount(HANDLE token);

// The account (user name and domain) of a token; FALSE for a NULL token or
// when it cannot be read.
BOOL GetTokenAccount(HANDLE token, CString& user, CString& domain);

// The process's own token with all access; NULL before Windows 5.0.
HANDLE OpenOwnProcessToken();
