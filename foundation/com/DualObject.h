#pragma once
// Base of the automation objects: reference counting, QueryInterface for
// IUnknown, IDispatch, the object's dual interface and ISupportErrorInfo,
// and an IDispatch answered from the interface's type information. Every
// object counts in the module lock for as long as it exists. Objects start
// with one reference.
#include <windows.h>
#include <oaidl.h>

#include <atomic>

#include "foundation/com/ObjectCount.h"
#include "foundation/com/RefCount.h"
#include "foundation/com/TypeInfoCache.h"

namespace z4::com {

template <class Itf, const IID* kIid, const TypeLibId* kLib>
class CDualObject : public Itf, public ISupportErrorInfo {
 public:
  CDualObject() { LockModule(); }
  virtual ~CDualObject() { UnlockModule(); }
  CDualObject(const CDualObject&) = delete;
  CDualObject& operator=(const CDualObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == *kIid)
      *out = static_cast<Itf*>(this);
    else if (riid == IID_ISupportErrorInfo)
      *out = static_cast<ISupportErrorInfo*>(this);
    else
      return QueryOther(riid, out);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.Add(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Drop(this); }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;  // 0x8002000B, as automation servers answer
    return TypeInfo().Get(out);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return TypeInfo().GetIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override {
    return TypeInfo().Invoke(static_cast<Itf*>(this), id, flags, params, result, exception, argError);
  }

  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override { return riid == *kIid ? S_OK : S_FALSE; }

 protected:
  // Further interfaces of a class (connection points, class information).
  virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

  static CTypeInfoCache& TypeInfo() {
    // Kept to the end of the process: released type information must not
    // outlive the COM runtime at exit.
    static CTypeInfoCache* cache = new CTypeInfoCache(*kLib, *kIid);
    return *cache;
  }

 private:
  CRefCount m_refs;
};

// A new object of class T handed out as its interface (the caller's one
// reference); E_OUTOFMEMORY when it cannot be made.
template <class T, class Itf>
HRESULT NewObject(T** object, Itf** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* made = new (std::nothrow) T;
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  if (object) *object = made;
  return S_OK;
}

}  // namespace z4::com
