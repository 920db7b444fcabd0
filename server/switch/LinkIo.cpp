/*
 * Opens a kernel object to every account and then records whose it is, in two steps that each
 * write one part of its security descriptor. The access list is read, extended by one entry and
 * written back; the owner is then taken from the process token. The caller gets no result: a
 * failure to read the list ends the work before the owner step, while a failure to build or write
 * the new list does not.
 */
#include "server/switch/LinkIo.h"

#include <aclapi.h>

#include <cstring>

#include "server/rules/SwitchRules.h"

void GrantEveryoneAccess(HANDLE object) {
  if (IsWindows9x()) return;
  using GetInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                   PSECURITY_DESCRIPTOR*);
  using SetInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
  using AllocSidFn = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                   DWORD, DWORD, PSID*);
  using SetEntriesFn = DWORD(WINAPI*)(ULONG, PEXPLICIT_ACCESS_W, PACL, PACL*);
  // Looked up at run time, so a system lacking any of the four functions leaves the object as it
  // was.
  HMODULE advapi = GetModuleHandleW(L"ADVAPI32.DLL");
  if (!advapi) advapi = LoadLibraryW(L"ADVAPI32.DLL");
  if (!advapi) return;
  auto getInfo = reinterpret_cast<GetInfoFn>(GetProcAddress(advapi, "GetSecurityInfo"));
  auto setInfo = reinterpret_cast<SetInfoFn>(GetProcAddress(advapi, "SetSecurityInfo"));
  auto allocSid = reinterpret_cast<AllocSidFn>(GetProcAddress(advapi, "AllocateAndInitializeSid"));
  auto setEntries = reinterpret_cast<SetEntriesFn>(GetProcAddress(advapi, "SetEntriesInAclW"));
  if (!getInfo || !setInfo || !allocSid || !setEntries) return;
  PACL oldAcl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (getInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldAcl, nullptr, &sd) !=
      ERROR_SUCCESS)
    return;
  // One subauthority of value 0 under the world authority makes S-1-1-0, the Everyone group.
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (allocSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    EXPLICIT_ACCESS_W ea{};
    // Read and write only: nobody but the owner may change the pipe's rights.
    ea.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
    // GRANT_ACCESS merges with the entries in oldAcl; SET_ACCESS would replace those Everyone
    // already has.
    ea.grfAccessMode = GRANT_ACCESS;
    ea.grfInheritance = NO_INHERITANCE;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    ea.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    ea.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL newAcl = nullptr;
    if (setEntries(1, &ea, oldAcl, &newAcl) == ERROR_SUCCESS) {
      setInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl, nullptr);
      LocalFree(newAcl);
    }
    FreeSid(everyone);
  }
  // oldAcl points into this block, so it is freed only after the merge and never by itself.
  LocalFree(sd);
  // The owner a new object gets may be a group of the account (Windows
  // gives administrators' objects to their group, Wine gives a pipe none):
  // the account itself says whose it is.
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    // Holds TOKEN_USER and the SID it points to: at most 16 + 68 bytes in a 64-bit process.
    alignas(8) BYTE user[512];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, user, sizeof(user), &size))
      setInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
              reinterpret_cast<TOKEN_USER*>(user)->User.Sid, nullptr, nullptr, nullptr);
    CloseHandle(token);
  }
}
