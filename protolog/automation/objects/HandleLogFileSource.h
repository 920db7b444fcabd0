#pragma once
// A log file opened for reading as the index reads it. Files the client
// names are opened with the client's rights (see ClientRights).
#include <windows.h>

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

// Runs as the calling client while it exists (when there is a client to
// impersonate; an in-process call keeps the process's own rights).
class CClientRights {
 public:
  CClientRights() : m_impersonating(SUCCEEDED(CoImpersonateClient())) {}
  ~CClientRights() {
    if (m_impersonating) CoRevertToSelf();
  }
  CClientRights(const CClientRights&) = delete;
  CClientRights& operator=(const CClientRights&) = delete;

 private:
  bool m_impersonating;
};

}  // namespace z4::automation
