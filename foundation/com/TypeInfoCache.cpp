/*
 * Serves IDispatch calls from the type information of one interface. Get loads it on first use and
 * hands out a reference; GetIDsOfNames and Invoke each take one through Get and release it before
 * returning. The one lock guards both the loaded pointer and the name map, and is not held during
 * the calls into the type information.
 */
#include "foundation/com/TypeInfoCache.h"

#include <oleauto.h>

#include <cwctype>

namespace z4::com {

HRESULT LoadOwnTypeLib(ITypeLib** out) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off.
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  // REGKIND_NONE loads the library without registering it.
  return LoadTypeLibEx(path, REGKIND_NONE, out);
}

CTypeInfoCache::~CTypeInfoCache() {
  if (m_info) m_info->Release();
}

// The caller must hold m_lock. When no library can be loaded m_info stays null, so the next call
// tries again.
HRESULT CTypeInfoCache::Load() {
  if (m_info) return S_OK;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(m_lib.libid, m_lib.major, m_lib.minor, LOCALE_NEUTRAL, &lib);
  if (FAILED(hr)) hr = LoadOwnTypeLib(&lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(m_iid, &m_info);
  lib->Release();
  return hr;
}

HRESULT CTypeInfoCache::Get(ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::lock_guard<std::mutex> hold(m_lock);
  const HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  m_info->AddRef();
  *out = m_info;
  return S_OK;
}

HRESULT CTypeInfoCache::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  ITypeInfo* info = nullptr;
  HRESULT hr = Get(&info);
  if (FAILED(hr)) return hr;
  // Only the member name is cached; names of parameters go to the type
  // information each time.
  std::wstring key = names[0] ? names[0] : L"";
  // Automation names ignore case, so spellings that differ only in case share one entry.
  for (wchar_t& c : key) c = wchar_t(std::towlower(c));
  if (count == 1) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_names.find(key);
    if (found != m_names.end()) {
      ids[0] = found->second;
      info->Release();
      return S_OK;
    }
  }
  hr = info->GetIDsOfNames(names, count, ids);
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Also done when parameter names came along, since ids[0] is the member's own id.
    m_names[key] = ids[0];
  }
  info->Release();
  return hr;
}

HRESULT CTypeInfoCache::Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argError) {
  ITypeInfo* info = nullptr;
  HRESULT hr = Get(&info);
  if (FAILED(hr)) return hr;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  hr = info->Invoke(object, id, flags, params, result, exception, argError);
  // Only a pure method call is retried; flags that already include the getter went through the
  // first Invoke.
  if (hr == DISP_E_MEMBERNOTFOUND && flags == DISPATCH_METHOD) {
    VARIANT dropped;
    VariantInit(&dropped);
    // A getter needs somewhere to put its value, so a null result is replaced by a local one that
    // is cleared afterwards.
    hr = info->Invoke(object, id, DISPATCH_PROPERTYGET, params, result ? result : &dropped, exception,
                      argError);
    VariantClear(&dropped);
  }
  info->Release();
  return hr;
}

}  // namespace z4::com
