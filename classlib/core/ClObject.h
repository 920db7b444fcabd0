#pragma once
// CObject with run-time class information: each class that declares itself
// dynamic carries a CRuntimeClass naming it and its base, so that IsKindOf
// can answer "is this object of that class or one derived from it".
#include "classlib/core/ClAfx.h"

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();   // NULL unless the class is creatable
  const CRuntimeClass* m_pBaseClass;  // NULL for CObject

  // A new object of this class, or NULL when it cannot be created.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  BOOL IsKindOf(const CRuntimeClass* cls) const;

 protected:
  CObject() = default;

 public:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)            \
 public:                                 \
  static const CRuntimeClass class##name; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(name, base, create)                               \
  const CRuntimeClass name::class##name = {#name, (int)sizeof(name), 0xFFFF, create, \
                                           RUNTIME_CLASS(base)};                 \
  const CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }

#define IMPLEMENT_DYNAMIC(name, base) IMPLEMENT_RUNTIMECLASS_(name, base, nullptr)

#define IMPLEMENT_DYNCREATE(name, base)                 \
  CObject* name::CreateObject() { return new name; } \
  IMPLEMENT_RUNTIMECLASS_(name, base, name::CreateObject)
