/*
 * Attaches a description and source to the calling thread's COM error, returning hr unchanged even
 * when that fails.
 */
#include "foundation/com/ErrorInfo.h"

#include <oleauto.h>

namespace z4::com {

HRESULT ReportError(const CLSID& clsid, const wchar_t* description, HRESULT hr) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return hr;
  create->SetGUID(GUID_NULL);
  create->SetDescription(const_cast<LPOLESTR>(description));
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
    create->SetSource(progId);
    CoTaskMemFree(progId);
  }
  create->SetHelpFile(nullptr);
  create->SetHelpContext(0);
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    // SetErrorInfo holds its own reference, so both local ones are released afterwards.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return hr;
}

}  // namespace z4::com
