/*
 * Decides from a file's owner and access list whether an account outside the trusted ones could
 * change it. WhoMayChange reads both in one call, judges the owner first, then a missing list,
 * then the allowing entries in turn, and stops at the first account that fails. Deny entries are
 * not weighed, so an account that is both allowed and denied still counts as able to change the
 * file.
 */
#include "app/backup/TrustedFile.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "foundation/security/TrustedAccounts.h"
#include "foundation/texts/Texts.h"

namespace {

constexpr ACCESS_MASK kChanging =
    FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool IsSid(PSID sid, const wchar_t* text) {
  PSID known = nullptr;
  if (!ConvertStringSidToSidW(text, &known)) return false;
  const bool same = EqualSid(sid, known) != FALSE;
  LocalFree(known);
  return same;
}

// The trusted owners and the installer's service.
bool IsTrusted(PSID sid) {
  return IsTrustedOwner(sid) || IsSid(sid, L"S-1-5-80-956008885-3418522649-1831038044-1850803645-3810054106");
}

}  // namespace

FileTrust WhoMayChange(const std::wstring& path, std::wstring* who) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD read = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                           nullptr, &dacl, nullptr, &sd);
  if (read != ERROR_SUCCESS) {
    *who = GetErrorText(read).GetString();
    return FileTrust::kUnreadable;
  }
  FileTrust trust = FileTrust::kOnlyAdministrators;
  auto other = [&](PSID sid) {
    *who = sid ? AccountName(sid) : L"?";
    trust = FileTrust::kChangedByOthers;
  };
  // Its owner may give itself any access; without an access list everybody
  // has every access.
  if (!owner || !IsTrusted(owner)) {
    other(owner);
  } else if (!dacl) {
    PSID world = nullptr;
    other(ConvertStringSidToSidW(L"S-1-1-0", &world) ? world : nullptr);
    if (world) LocalFree(world);
  }
  // A null dacl is never read here: the branch above has already changed trust, which ends the
  // loop first.
  for (DWORD i = 0; trust == FileTrust::kOnlyAdministrators && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    if (ace->AceFlags & INHERIT_ONLY_ACE) continue;  // for what is made inside, not for the file
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE && ace->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
    // Both accepted entry types keep the mask and the SID at the same offsets, so one cast serves
    // them.
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = &allowed->SidStart;
    if (!(allowed->Mask & kChanging)) continue;
    // "OWNER RIGHTS" stands for the owner, who is trusted here.
    if (IsTrusted(sid) || IsSid(sid, L"S-1-3-4")) continue;
    other(sid);
  }
  // The owner, the list and the SIDs in it all point into sd, so it is freed last.
  LocalFree(sd);
  return trust;
}
