#pragma once
// Type information of one automation interface, loaded once: from the
// registered type library of the given GUID and version, or when that
// fails from the TYPELIB 1 resource of the program file. Name look-ups are
// cached per interface.
#include <windows.h>
#include <oaidl.h>

#include <map>
#include <mutex>
#include <string>

namespace z4::com {

struct TypeLibId {
  GUID libid;
  WORD major;
  WORD minor;
};

class CTypeInfoCache {
 public:
  CTypeInfoCache(const TypeLibId& lib, const IID& iid) : m_lib(lib), m_iid(iid) {}
  ~CTypeInfoCache();
  CTypeInfoCache(const CTypeInfoCache&) = delete;
  CTypeInfoCache& operator=(const CTypeInfoCache&) = delete;

  // The interface's type information, one reference added.
  HRESULT Get(ITypeInfo** out);
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
  // Invokes a member on the object's vtable. A property getter called as a
  // method (a script statement that drops the result) is invoked as getter.
  HRESULT Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError);

 private:
  HRESULT Load();

  const TypeLibId m_lib;
  const IID m_iid;
  std::mutex m_lock;
  ITypeInfo* m_info = nullptr;
  std::map<std::wstring, DISPID> m_names;
};

// The program file's own type library (its TYPELIB 1 resource).
HRESULT LoadOwnTypeLib(ITypeLib** out);

}  // namespace z4::com
