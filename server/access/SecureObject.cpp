/*
 * Decides whether a token holds a right by running AccessCheck against one descriptor kept in
 * memory. Loading, defaulting and editing go through Build, which swaps the entries and the
 * descriptor written from them together under the lock; a check takes a shared pointer and runs
 * without it. A token that fails may still pass through a kept logon of the same account, then
 * through a prompted one. Edits set a changed mark, and Save, which the destructor also calls,
 * writes them to the file.
 */
#include "server/access/SecureObject.h"

#include <optional>

#include "foundation/texts/Texts.h"
#include "server/access/AccessRights.h"
#include "server/access/Logon.h"
#include "server/access/StoredRights.h"

GENERIC_MAPPING ServerRightsMapping() {
  return GENERIC_MAPPING{0, 0, 0, rights::kFullControl};
}

namespace {

rights::Sid SidBytes(PSID sid) {
  const BYTE* p = static_cast<const BYTE*>(sid);
  return rights::Sid(p, p + GetLengthSid(sid));
}

// Owner and primary group of a token, as a new object of it gets them.
bool TokenOwnerAndGroup(HANDLE token, rights::Sid& owner, rights::Sid& group) {
  alignas(8) BYTE buffer[1000];
  DWORD length = 0;
  if (!GetTokenInformation(token, TokenOwner, buffer, sizeof buffer, &length)) return false;
  // Copied before the second query, which overwrites the buffer the owner's SID lies in.
  owner = SidBytes(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
  if (!GetTokenInformation(token, TokenPrimaryGroup, buffer, sizeof buffer, &length)) return false;
  group = SidBytes(reinterpret_cast<TOKEN_PRIMARY_GROUP*>(buffer)->PrimaryGroup);
  return true;
}

HANDLE DuplicateOf(HANDLE token) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), token, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

}  // namespace

CSecureObject::CSecureObject(LPCWSTR objectName, LPCWSTR storagePath)
    : m_objectName(objectName), m_logon(LogonNetworkUser) {
  if (!HasAccessControl() || LoadFile(storagePath)) return;
  const DWORD error = GetLastError();
  // LoadFile keeps the path only when it succeeds; later calls of Load and Save need it here too.
  m_storagePath = storagePath;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    SetDefault();  // the first save creates the file
    return;
  }
  // A file that is there but cannot be read or understood never opens the
  // rights to everyone, and the end of the process leaves it as it is.
  m_unusableFileError = error ? error : ERROR_INVALID_DATA;
  // Only Build, without the changed mark: that is what makes Save in the destructor pass the file
  // by.
  Build(rights::AdministratorsOnlyDacl());
}

CSecureObject::~CSecureObject() {
  // Save comes first because Clear empties both the entries and the path it needs.
  Save();
  Clear();
  if (m_keptToken) CloseHandle(m_keptToken);
}

// Prepares everything aside and swaps it in last, so a failure at any step leaves the rights in
// force untouched. It leaves the changed mark alone; the callers know whether the file differs.
BOOL CSecureObject::Build(const rights::Dacl& dacl) {
  HANDLE token = OpenOwnProcessToken();
  if (!token) return FALSE;
  rights::Sid owner, group;
  const bool ok = TokenOwnerAndGroup(token, owner, group);
  CloseHandle(token);
  if (!ok) return FALSE;
  rights::Dacl mapped = rights::MapDaclGenerics(dacl);
  auto descriptor = std::make_shared<std::vector<uint8_t>>(rights::WriteDescriptor(mapped, &owner, &group));
  if (descriptor->empty() || !IsValidSecurityDescriptor(descriptor->data())) return FALSE;
  std::lock_guard<std::mutex> hold(m_lock);
  m_state = State{std::move(mapped), std::move(descriptor)};
  return TRUE;
}

BOOL CSecureObject::LoadFile(LPCWSTR path) {
  // Unlike Load, this drops the old rights first: after a failure there is no descriptor, and
  // TestToken refuses until one is built.
  Clear();
  std::vector<uint8_t> bytes;
  if (!ReadStoredRights(path, bytes)) return FALSE;
  auto dacl = rights::ReadDescriptorDacl(bytes.data(), bytes.size());
  if (!dacl) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!Build(*dacl)) return FALSE;
  m_storagePath = path;
  m_changed = false;
  m_unusableFileError = 0;
  return TRUE;
}

BOOL CSecureObject::Load() {
  if (!HasAccessControl()) return TRUE;
  std::vector<uint8_t> bytes;
  if (!ReadStoredRights(m_storagePath, bytes)) return FALSE;
  // The old descriptor stays in use until the new one is whole; a file that
  // cannot be read never opens the rights to everyone.
  auto dacl = rights::ReadDescriptorDacl(bytes.data(), bytes.size());
  if (!dacl) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!Build(*dacl)) return FALSE;
  // An unsaved edit has just been replaced by the file's content, so nothing is left to write.
  m_changed = false;
  m_unusableFileError = 0;
  return TRUE;
}

BOOL CSecureObject::SetDefault() {
  if (!HasAccessControl()) return TRUE;
  if (!Build(rights::DefaultDacl())) return FALSE;
  m_changed = true;
  return TRUE;
}

BOOL CSecureObject::SetDacl(const rights::Dacl& dacl) {
  if (!Build(dacl)) return FALSE;
  m_changed = true;
  return TRUE;
}

void CSecureObject::Clear() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_state = State{};
  }
  m_storagePath.Empty();
}

// The shared pointer keeps a descriptor alive for a running check even when Build replaces it
// meanwhile.
std::shared_ptr<const std::vector<uint8_t>> CSecureObject::Descriptor() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_state.descriptor;
}

rights::Dacl CSecureObject::GetDacl() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_state.dacl;
}

std::vector<uint8_t> CSecureObject::GetDaclCopy() const {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_state.descriptor) return {};
  // Written afresh without owner and group, because those come from the token of the process that
  // builds the descriptor.
  return rights::WriteDescriptor(m_state.dacl);
}

BOOL CSecureObject::Save() {
  if (!HasAccessControl() || !m_changed) return TRUE;
  std::vector<uint8_t> copy = GetDaclCopy();
  if (copy.empty() || m_storagePath.IsEmpty()) return FALSE;
  if (!WriteStoredRights(m_storagePath, copy)) return FALSE;
  m_changed = false;
  m_unusableFileError = 0;  // an edit replaced the file
  return TRUE;
}

BOOL CSecureObject::TestToken(HANDLE token, DWORD right) const {
  if (!HasAccessControl()) return TRUE;
  auto descriptor = Descriptor();
  if (!token || !descriptor || !IsValidSecurityDescriptor(const_cast<uint8_t*>(descriptor->data())))
    return FALSE;
  // AccessCheck accepts only an impersonation token, while a process token is a primary one.
  HANDLE duplicate = nullptr;
  if (!DuplicateToken(token, SecurityImpersonation, &duplicate)) return FALSE;
  GENERIC_MAPPING mapping = ServerRightsMapping();
  DWORD desired = right;
  MapGenericMask(&desired, &mapping);
  // Room for a PRIVILEGE_SET with one entry: 4 bytes count, 4 control and 12 for a LUID with its
  // attributes make 20.
  alignas(8) BYTE privileges[20];
  DWORD privilegesLength = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  const BOOL ran =
      AccessCheck(const_cast<uint8_t*>(descriptor->data()), duplicate, desired, &mapping,
                  reinterpret_cast<PRIVILEGE_SET*>(privileges), &privilegesLength, &granted, &status);
  CloseHandle(duplicate);
  return ran && status;
}

HANDLE CSecureObject::KeptTokenHolding(HANDLE token, DWORD right) {
  // A handle of its own, so that a logon kept meanwhile on another thread
  // cannot close the one being checked.
  HANDLE kept = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_keptToken || !DuplicateHandle(GetCurrentProcess(), m_keptToken, GetCurrentProcess(), &kept, 0,
                                         FALSE, DUPLICATE_SAME_ACCESS))
      return nullptr;
  }
  // The lock is released by now, as TestToken takes it again through Descriptor and std::mutex
  // cannot be locked twice by one thread.
  CString user, domain, keptUser, keptDomain;
  const bool held = GetTokenAccount(token, user, domain) && GetTokenAccount(kept, keptUser, keptDomain) &&
                    user.CompareNoCase(keptUser) == 0 && domain.CompareNoCase(keptDomain) == 0 &&
                    TestToken(kept, right);
  if (held) return kept;
  CloseHandle(kept);
  return nullptr;
}

// Takes over the logon handle: it is kept or closed. It is kept only if the typed user and the
// logon's domain match the token's account; an administrator's logon typed to pass one check
// grants that check and is not remembered.
void CSecureObject::KeepOwnLogon(HANDLE token, const LogonCredentials& typed, HANDLE logon) {
  CString user, domain, logonUser, logonDomain;
  if (!GetTokenAccount(token, user, domain) || user.CompareNoCase(typed.user) != 0 ||
      !GetTokenAccount(logon, logonUser, logonDomain) || logonDomain.CompareNoCase(domain) != 0) {
    CloseHandle(logon);
    return;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_keptToken) CloseHandle(m_keptToken);
  m_keptToken = logon;
}

BOOL CSecureObject::CheckTokenAccess(HANDLE token, DWORD right, HANDLE* granting) {
  if (granting) *granting = nullptr;
  if (!HasAccessControl() || TestToken(token, right)) return TRUE;
  if (HANDLE kept = KeptTokenHolding(token, right)) {
    if (granting)
      *granting = kept;
    else
      CloseHandle(kept);
    return TRUE;
  }
  const CString names = GetRightNames(right);
  // Ask until an account that holds the right is named or the user cancels.
  for (;;) {
    LogonCredentials typed;
    if (!m_prompt || !m_prompt(names, typed)) return FALSE;
    HANDLE logon = m_logon ? m_logon(typed.user, typed.domain, typed.password) : nullptr;
    // Wiped as soon as the logon has used it, before a further prompt or check can take time.
    SecureZeroMemory(typed.password, sizeof typed.password);
    if (!logon) continue;
    const bool byLogon = TestToken(logon, right) != FALSE;
    // A logon that lacks the right may still pass through a kept token of its account. When the
    // logon itself grants, a failed duplication leaves this null and the check still succeeds,
    // with null in `granting`.
    HANDLE held = byLogon ? DuplicateOf(logon) : KeptTokenHolding(logon, right);
    if (!byLogon && !held) {
      CloseHandle(logon);
      continue;
    }
    if (granting)
      *granting = held;
    else if (held)
      CloseHandle(held);
    KeepOwnLogon(token, typed, logon);  // takes or closes the logon
    return TRUE;
  }
}

BOOL CSecureObject::CheckAccess(DWORD right, HANDLE* granting) {
  if (granting) *granting = nullptr;
  if (!HasAccessControl()) return TRUE;
  HANDLE token = OpenOwnProcessToken();
  const BOOL granted = CheckTokenAccess(token, right, granting);
  if (token) CloseHandle(token);
  return granted;
}

BOOL CSecureObject::CheckLogonAccess(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD right) {
  if (!HasAccessControl()) return TRUE;
  HANDLE logon = m_logon ? m_logon(user, domain, password) : nullptr;
  // A failed logon arrives as null, which is no immediate refusal: the check goes on to the kept
  // logon and the prompt.
  const BOOL granted = CheckTokenAccess(logon, right);
  if (logon) CloseHandle(logon);
  return granted;
}

CString CSecureObject::GetRightNames(DWORD mask) {
  CString names;
  for (uint16_t id : rights::RightNameIds(mask)) {
    CString text = LoadResString(id);
    // Rights without a text are skipped before the comma is added: "Read", "" and "Print" give
    // "Read,Print".
    if (text.IsEmpty()) continue;
    if (!names.IsEmpty()) names += L",";
    names += text;
  }
  return names;
}
