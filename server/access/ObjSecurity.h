#pragma once
// The rights editor's view of the server object: the Windows access-control
// editor reads and writes the descriptor through this ISecurityInformation.
// A written DACL always leaves the Administrators group "Edit security".
#include <windows.h>
// after windows.h, which they need
#include <aclui.h>

#include "foundation/com/RefCount.h"
#include "server/access/SecureObject.h"

class CObjSecurity : public ISecurityInformation {
 public:
  // Count 1; the owner outlives the object.
  CObjSecurity(CSecureObject* owner, bool readOnly);

  STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetObjectInformation)(PSI_OBJECT_INFO info) override;
  STDMETHOD(GetSecurity)(SECURITY_INFORMATION requested, PSECURITY_DESCRIPTOR* out, BOOL defaultOne) override;
  STDMETHOD(SetSecurity)(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) override;
  STDMETHOD(GetAccessRights)
  (const GUID* objectType, DWORD flags, PSI_ACCESS* access, ULONG* count, ULONG* defaultIndex) override;
  STDMETHOD(MapGeneric)(const GUID* objectType, UCHAR* aceFlags, ACCESS_MASK* mask) override;
  STDMETHOD(GetInheritTypes)(PSI_INHERIT_TYPE* types, ULONG* count) override;
  STDMETHOD(PropertySheetPageCallback)(HWND page, UINT message, SI_PAGE_TYPE type) override;

  // TRUE once an edit was applied to the owner's descriptor.
  bool Applied() const { return m_applied; }

 private:
  // Through Release only; after the interface's slots in the table.
  virtual ~CObjSecurity() = default;
  friend class z4::com::CRefCount;
  z4::com::CRefCount m_refs;
  CSecureObject* m_owner;
  WCHAR m_objectName[64] = {};
  bool m_readOnly;
  bool m_applied = false;
};
