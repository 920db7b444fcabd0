/*
 * Decides whether the owner of an object is one of the accepted accounts, and turns a SID into
 * text. The checks go from plain SID comparisons to the group lookup, so netapi32 is loaded only
 * when the cheaper ones have failed. A helper whose system call fails answers false, so an owner
 * that cannot be checked is not accepted.
 */
#include "foundation/security/TrustedAccounts.h"

#include <lm.h>
#include <sddl.h>

#include <vector>

namespace {

bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE known[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(known);
  return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

bool IsOwnAccount(PSID sid) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // GetTokenInformation puts the SID behind the TOKEN_USER in the same buffer, so there must be
  // room for both, aligned for the pointer inside. The SID is valid only as long as the buffer.
  alignas(8) BYTE buffer[512];
  DWORD size = 0;
  const bool same = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) &&
                    EqualSid(sid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  CloseHandle(token);
  return same;
}

// The local groups an account belongs to, directly or through a global
// group, by the network functions (taken at run time: Windows 9x has none).
bool IsLocalAdministrator(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  // Only user accounts go on to the group query; a SID that has no name here or names a group ends
  // as false.
  if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) || use != SidTypeUser)
    return false;
  using GroupsFn = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD);
  using FreeFn = NET_API_STATUS(WINAPI*)(LPVOID);
  HMODULE netapi = LoadLibraryW(L"netapi32.dll");
  if (!netapi) return false;
  auto groups =
      reinterpret_cast<GroupsFn>(reinterpret_cast<void*>(GetProcAddress(netapi, "NetUserGetLocalGroups")));
  auto release =
      reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(netapi, "NetApiBufferFree")));
  bool member = false;
  if (groups && release) {
    const std::wstring account = std::wstring(domain) + L"\\" + name;
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    // The null server means this computer, and level 0 returns bare group names.
    if (groups(nullptr, account.c_str(), 0, LG_INCLUDE_INDIRECT, &buffer, MAX_PREFERRED_LENGTH, &read,
               &total) == NERR_Success &&
        buffer) {
      const auto* entries = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(buffer);
      for (DWORD i = 0; i < read && !member; ++i) {
        BYTE group[SECURITY_MAX_SID_SIZE];
        DWORD groupSize = sizeof(group);
        wchar_t groupDomain[256];
        DWORD groupDomainSize = 256;
        SID_NAME_USE groupUse;
        // Each name is turned back into a SID, because the Administrators group is named
        // differently in other languages of Windows. The loop ends at the first match.
        member = LookupAccountNameW(nullptr, entries[i].lgrui0_name, group, &groupSize, groupDomain,
                                    &groupDomainSize, &groupUse) &&
                 IsSid(group, WinBuiltinAdministratorsSid);
      }
    }
    // The list belongs to the network library's allocator and must be released before FreeLibrary,
    // since the release function lies in that library.
    if (buffer) release(buffer);
  }
  FreeLibrary(netapi);
  return member;
}

}  // namespace

bool IsTrustedOwner(PSID owner) {
  // EqualSid needs valid SIDs, so this test comes before all the comparisons.
  if (!owner || !IsValidSid(owner)) return false;
  return IsSid(owner, WinLocalSystemSid) || IsSid(owner, WinBuiltinAdministratorsSid) ||
         IsOwnAccount(owner) || IsLocalAdministrator(owner);
}

std::wstring AccountName(PSID sid) {
  if (!sid) return L"?";
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  // Some well-known accounts, such as Everyone, have no domain; they are shown without the
  // backslash.
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring out = text;
  LocalFree(text);
  return out;
}
