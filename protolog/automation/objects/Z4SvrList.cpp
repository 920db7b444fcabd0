/*
 * Serves a copied server list: get_nServers gives the count, and get_SvrInfo makes a new object
 * for one entry, with indexes running from 0 to count - 1.
 */
#include "protolog/automation/objects/Z4SvrList.h"

#include "foundation/com/ErrorInfo.h"
#include "protolog/automation/objects/Z4SvrInfo.h"

namespace z4::automation {

CZ4SvrList::CZ4SvrList() : m_list(new SERVER_LIST{}) {}

STDMETHODIMP CZ4SvrList::get_nServers(short* v) {
  if (!v) return com::ReportError(CLSID_Z4SvrList, L"pVal==NULL", E_POINTER);
  *v = short(m_list->count);
  return S_OK;
}

STDMETHODIMP CZ4SvrList::get_SvrInfo(short nSvr, IZ4SvrInfo** v) {
  // With a count of 3, indexes 0 to 2 pass; the kMaxServers test also bounds the index should the
  // count be larger.
  if (nSvr < 0 || nSvr >= m_list->count || size_t(nSvr) >= kMaxServers)
    return com::ReportError(CLSID_Z4SvrList, L"Value nSvr is to great", E_INVALIDARG);
  if (!v) return com::ReportError(CLSID_Z4SvrList, L"Value pSvrInfo==NULL", E_POINTER);
  CZ4SvrInfo* info = nullptr;
  const HRESULT hr = com::NewObject(&info, v);
  if (FAILED(hr)) return hr;
  info->Fill(m_list->servers[nSvr]);
  return S_OK;
}

}  // namespace z4::automation
