#pragma once
// A log file opened for reading as the index reads it. Files the client
// names are opened with the client's rights (see ClientRights).
#include <windows.h>
#include <objbase.h>

#include "protolog/automation/logdata/LogFileIndex.h"

namespace z4::automation {

class CHandleLogFileSource : public ILogFileSource {
 public:
  // share: FILE_SHARE_* flags; 0 refuses a file another one holds open.
  CHandleLogFileSource(const wchar_t* path, DWORD share);
  ~CHandleLogFileSource() override;
  CHandleLogFileSource(const CHandleLogFileSource&) = delete;
  CHandleLogFileSource& operator=(const CHandleLogFileSource&) = delete;

  bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
  size_t Read(uint64_t offset, void* buffer, size_t size) override;
  uint64_t Size() override;

 private:
  HANDLE m_file;
};

// Runs as the calling client while it exists. An in-process call (no call
// context) keeps the process's own rights; a client that cannot be
// impersonated gets nothing done with the service's rights: Refusal() is
// then the failure to answer with.
class CClientRights {
 public:
  CClientRights() {
    IServerSecurity* call = nullptr;
    if (FAILED(CoGetCallContext(IID_IServerSecurity, reinterpret_cast<void**>(&call))) || !call) return;
    m_refusal = call->ImpersonateClient();
    if (SUCCEEDED(m_refusal)) {
      m_refusal = S_OK;
      m_call = call;
    } else {
      call->Release();
    }
  }
  ~CClientRights() {
    if (!m_call) return;
    m_call->RevertToSelf();
    m_call->Release();
  }
  CClientRights(const CClientRights&) = delete;
  CClientRights& operator=(const CClientRights&) = delete;
  HRESULT Refusal() const { return m_refusal; }

 private:
  IServerSecurity* m_call = nullptr;
  HRESULT m_refusal = S_OK;
};

}  // namespace z4::automation
