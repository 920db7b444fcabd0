/*
 * Runs the Windows access-control editor on the server object. EditSecurity finds the editor in
 * ACLUI.DLL and gives it a CObjSecurity, through which the editor asks for the object's name, its
 * rights and its descriptor. An edit comes back through SetSecurity, which turns the Windows ACL
 * into the object's own entry list, makes sure administrators can still edit it, and passes it to
 * the owner. A flag set after that tells EditSecurity whether anything was applied.
 */
#include "server/access/ObjSecurity.h"

#include <iterator>
#include <new>
#include <optional>

#include "classlib/window/WindowLib.h"
#include "server/access/AccessRights.h"
#include "server/access/Logon.h"

namespace {

// {965FC360-16FF-11D0-91CB-00AA00BBB723}
constexpr GUID kIidSecurityInformation = {
    0x965FC360, 0x16FF, 0x11D0, {0x91, 0xCB, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x23}};

// The five rights as the editor lists them, names as string ids of the
// resource module.
SI_ACCESS* ServerAccessTable() {
  // Static because the editor receives a bare pointer to it, which must stay valid after the call
  // returns.
  static SI_ACCESS table[std::size(rights::kServerRights)];
  // The initialiser of a local static runs once, so the table is filled on the first call only.
  static const bool filled = [] {
    for (size_t i = 0; i < std::size(rights::kServerRights); ++i)
      table[i] = SI_ACCESS{&GUID_NULL, rights::kServerRights[i].mask,
                           MAKEINTRESOURCEW(rights::kServerRights[i].nameId), SI_ACCESS_GENERAL};
    return true;
  }();
  (void)filled;
  return table;
}

HRESULT LastError() {
  const DWORD error = GetLastError();
  // Error 0 would convert to S_OK and make a failure look like success, so it is replaced.
  return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_DATA);
}

// The entries of an ACL as the object keeps them; none when it holds an
// entry other than allow and deny.
std::optional<rights::Dacl> ReadAcl(PACL acl) {
  ACL_SIZE_INFORMATION size{};
  if (!GetAclInformation(acl, &size, sizeof size, AclSizeInformation)) return std::nullopt;
  rights::Dacl dacl;
  for (DWORD i = 0; i < size.AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(acl, i, &raw)) return std::nullopt;
    auto* header = static_cast<ACE_HEADER*>(raw);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
      return std::nullopt;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);  // the denied form has the same layout
    PSID sid = &ace->SidStart;
    // This is the Windows function, not the one in rights. GetLengthSid below is defined only for
    // a valid SID.
    if (!IsValidSid(sid)) return std::nullopt;
    const BYTE* p = static_cast<const BYTE*>(sid);
    dacl.push_back({header->AceType, header->AceFlags, ace->Mask, rights::Sid(p, p + GetLengthSid(sid))});
  }
  return dacl;
}

// Administrators keep "Edit security": no deny entry of theirs or of
// Everyone takes it, and an allow entry grants it.
rights::Dacl KeepAdministratorsEditRight(rights::Dacl dacl) {
  const rights::Sid admins = rights::BuiltinAdministratorsSid(), world = rights::WorldSid();
  rights::Dacl kept;
  bool granted = false;
  // Works on a copy of each entry; entries for other accounts pass through unchanged and in their
  // order.
  for (rights::Ace ace : dacl) {
    const bool forAdmins = ace.sid == admins || ace.sid == world;
    if (ace.type == rights::kAceDenied && forAdmins) {
      // Generic bits are mapped first, because one left in place could still stand for the edit
      // right after its own bit is cleared.
      ace.mask = rights::MapServerRights(ace.mask) & ~rights::kRightEditSecurity;
      // A deny entry that took nothing but the edit right has no effect left and is dropped.
      if (ace.mask == 0) continue;
    }
    // Only the first allow entry of the group needs the bit; later ones stay as they are.
    if (ace.type == rights::kAceAllowed && ace.sid == admins && !granted) {
      ace.mask |= rights::kRightEditSecurity;
      granted = true;
    }
    kept.push_back(std::move(ace));
  }
  // An allow entry for Everyone does not count as a grant here. The added entry carries the edit
  // right alone, so administrators gain nothing else by it.
  if (!granted) kept.push_back({rights::kAceAllowed, 0, rights::kRightEditSecurity, admins});
  return kept;
}

}  // namespace

CObjSecurity::CObjSecurity(CSecureObject* owner, bool readOnly) : m_owner(owner), m_readOnly(readOnly) {
  // Copies at most 63 characters and always terminates; a longer name is cut.
  lstrcpynW(m_objectName, owner->ObjectName(), 64);
}

STDMETHODIMP CObjSecurity::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIidSecurityInformation)) {
    *out = static_cast<ISecurityInformation*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CObjSecurity::AddRef() {
  return m_refs.Add();
}

STDMETHODIMP_(ULONG) CObjSecurity::Release() {
  return m_refs.Drop(this);
}

STDMETHODIMP CObjSecurity::GetObjectInformation(PSI_OBJECT_INFO info) {
  if (!info) return E_POINTER;
  *info = SI_OBJECT_INFO{};
  info->dwFlags = m_readOnly ? SI_READONLY : 0;
  info->hInstance = wndlib::ResourceHandle() ? wndlib::ResourceHandle() : GetModuleHandleW(nullptr);
  // Points into this object, so the name is valid only while the object lives.
  info->pszObjectName = m_objectName;
  return S_OK;
}

STDMETHODIMP CObjSecurity::GetSecurity(SECURITY_INFORMATION requested, PSECURITY_DESCRIPTOR* out,
                                       BOOL defaultOne) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // There is no default descriptor to offer; the caller is told so with an error.
  if (defaultOne) return E_NOTIMPL;
  // The DACL alone, or the whole descriptor when owner or group are asked.
  std::vector<uint8_t> copy;
  if (requested & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION)) {
    // If the owner has no descriptor, copy stays empty and the check below reports the failure.
    if (auto whole = m_owner->Descriptor()) copy = *whole;
  } else {
    copy = m_owner->GetDaclCopy();
  }
  if (copy.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_SECURITY_DESCR);
  // The editor releases the descriptor with LocalFree, so it must come from LocalAlloc.
  void* block = LocalAlloc(LMEM_FIXED, copy.size());
  if (!block) return LastError();
  memcpy(block, copy.data(), copy.size());
  *out = block;
  return S_OK;
}

STDMETHODIMP CObjSecurity::SetSecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
  // Refuses the write here as well, independently of the SI_READONLY flag given to the editor.
  if (m_readOnly) return E_ACCESSDENIED;
  if (!(information & DACL_SECURITY_INFORMATION)) return S_OK;  // only the DACL is kept
  if (!descriptor) return E_POINTER;
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) return LastError();
  std::optional<rights::Dacl> dacl;
  // A missing DACL differs from an empty one. An ACL with no entries goes through ReadAcl, gives
  // an empty list, and ends up with just the administrators' edit entry.
  if (!present || !acl) {
    dacl = rights::DefaultDacl();  // no DACL: everybody holds everything, as Windows reads it
  } else {
    dacl = ReadAcl(acl);
    if (!dacl) return HRESULT_FROM_WIN32(ERROR_INVALID_ACL);
  }
  if (!m_owner->SetDacl(KeepAdministratorsEditRight(std::move(*dacl))))
    return HRESULT_FROM_WIN32(ERROR_INVALID_ACL);
  // Set only after the owner has accepted the list, and never reset by a later failed edit.
  m_applied = true;
  return S_OK;
}

// The table stays ours; the first right is the default for a new entry.
STDMETHODIMP CObjSecurity::GetAccessRights(const GUID*, DWORD, PSI_ACCESS* access, ULONG* count,
                                           ULONG* defaultIndex) {
  if (!access || !count || !defaultIndex) return E_POINTER;
  *access = ServerAccessTable();
  *count = (ULONG)std::size(rights::kServerRights);
  *defaultIndex = 0;
  return S_OK;
}

// Uses the server's own mapping, so the editor shows generic bits as the rights they stand for on
// this object.
STDMETHODIMP CObjSecurity::MapGeneric(const GUID*, UCHAR*, ACCESS_MASK* mask) {
  if (!mask) return E_POINTER;
  GENERIC_MAPPING mapping = ServerRightsMapping();
  MapGenericMask(mask, &mapping);
  return S_OK;
}

// No types and a count of 0: entries are not offered for inheritance.
STDMETHODIMP CObjSecurity::GetInheritTypes(PSI_INHERIT_TYPE* types, ULONG* count) {
  if (types) *types = nullptr;
  if (count) *count = 0;
  return S_OK;
}

STDMETHODIMP CObjSecurity::PropertySheetPageCallback(HWND, UINT, SI_PAGE_TYPE) {
  return S_OK;
}

BOOL CSecureObject::EditSecurity(HWND owner, BOOL readOnly, bool* applied) {
  if (applied) *applied = false;
  if (!HasAccessControl()) return FALSE;
  using EditSecurityFn = BOOL(WINAPI*)(HWND, LPSECURITYINFO);
  // Looked up once and kept, with the library left loaded because the pointer is used by later
  // calls.
  static const EditSecurityFn edit = [] {
    HMODULE lib = LoadLibraryW(L"ACLUI.DLL");
    return lib ? reinterpret_cast<EditSecurityFn>(GetProcAddress(lib, "EditSecurity")) : nullptr;
  }();
  if (!edit) return FALSE;
  auto* info = new (std::nothrow) CObjSecurity(this, readOnly != FALSE);
  if (!info) return FALSE;
  // The editor's own result is not passed on: TRUE means that it was called, and applied tells
  // whether something changed.
  edit(owner, info);
  // Read before Release, which may delete the object.
  if (applied) *applied = info->Applied();
  info->Release();
  return TRUE;
}
