/*
 * Turns credentials into a token and keeps the token only if its account can be read. A direct
 * logon is tried first and the SSPI handshake only when the process lacks the privilege for it;
 * both results pass through TokenWithAccount.
 */
#include "server/access/Logon.h"

#include "foundation/texts/ProgramInfo.h"
#include "server/access/SspiLogon.h"

bool HasAccessControl() {
  return (GetVersion() & 0xFF) >= 5;
}

HANDLE LogonNetworkUser(LPCWSTR user, LPCWSTR domain, LPCWSTR password) {
  if (!HasAccessControl()) return nullptr;
  EnablePrivilege(L"SeChangeNotifyPrivilege");
  HANDLE token = nullptr;
  if (LogonUserW(user, domain, password, LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT, &token))
    return TokenWithAccount(token);
  // The error must be read before another call can change it. A wrong password, for example, ends
  // in NULL without trying the handshake.
  if (GetLastError() == ERROR_PRIVILEGE_NOT_HELD)
    return TokenWithAccount(LogonUserThroughSspi(domain, user, password));
  return nullptr;
}

HANDLE TokenWithAccount(HANDLE token) {
  // A logon that gives no usable token (as some emulations do) is no logon.
  CString name, realm;
  if (!token || GetTokenAccount(token, name, realm)) return token;
  CloseHandle(token);
  return nullptr;
}

BOOL GetTokenAccount(HANDLE token, CString& user, CString& domain) {
  if (!token) return FALSE;
  alignas(8) BYTE buffer[1000];
  DWORD length = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) return FALSE;
  WCHAR name[64], realm[64];
  DWORD nameLength = 64, realmLength = 64;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, name, &nameLength, realm,
                         &realmLength, &use))
    return FALSE;
  // Written only after both lookups succeed, so a failure leaves the caller's strings as they
  // were.
  user = name;
  domain = realm;
  return TRUE;
}

HANDLE OpenOwnProcessToken() {
  if (!HasAccessControl()) return nullptr;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) return nullptr;
  return token;
}
