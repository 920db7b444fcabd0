#pragma once
// One log file (class Z4Log): putting FileName opens and indexes the file;
// until that succeeds every other property answers E_FAIL.
#include <Z4Logs.h>

#include <mutex>
#include <string>

#include "foundation/com/DualObject.h"
#include "protolog/automation/logdata/LogFileIndex.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

class CZ4Log : public com::CDualObject<IZ4Log, &IID_IZ4Log, &kZ4LogsTypeLib> {
 public:
  STDMETHODIMP get_Count(long* v) override;
  STDMETHODIMP get_Date(DATE* v) override;
  STDMETHODIMP get_FileName(BSTR* v) override;
  STDMETHODIMP put_FileName(BSTR name) override;
  STDMETHODIMP get_InventoryNum(BSTR* v) override;
  STDMETHODIMP get_LogMsg(long nMsg, IZ4LogMsg** v) override;
  STDMETHODIMP get_PartSerialNum(BSTR* v) override;
  STDMETHODIMP get_V4oComPort(short* v) override;
  STDMETHODIMP get_V4oFirmwareVersion(BSTR* v) override;
  STDMETHODIMP get_V4oSerialNum(long* v) override;
  STDMETHODIMP get_Version(BSTR* v) override;

  // The same as put FileName, for the folder list that makes it.
  HRESULT Open(const std::wstring& name);

 private:
  std::mutex m_lock;
  std::wstring m_fileName;
  LogFileIndex m_index;
  bool m_loaded = false;
};

}  // namespace z4::automation
