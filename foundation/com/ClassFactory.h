/*
 * Makes objects of class T on request and hands them out through whichever interface the client
 * asks for. The factory is itself reference counted, starting with one reference that belongs to
 * the caller of NewClassFactory, and LockServer shares the module count with the living objects.
 */
#pragma once
// The class object of an automation class T: makes a new T for each
// CreateInstance (no aggregation).
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <new>

#include "foundation/com/ObjectCount.h"
#include "foundation/com/RefCount.h"

namespace z4::com {

template <class T>
class CClassFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.Add(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Drop(this); }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T;
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, out);
    // Gives up the reference T starts with. After a successful query the caller's reference
    // remains; after a failed one this deletes the object.
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      LockModule();
    else
      UnlockModule();
    return S_OK;
  }

 private:
  CRefCount m_refs;
};

template <class T>
IClassFactory* NewClassFactory() {
  return new (std::nothrow) CClassFactory<T>;
}

}  // namespace z4::com
