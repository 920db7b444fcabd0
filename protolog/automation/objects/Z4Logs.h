#pragma once
// The log files of a folder and its subfolders (class Z4Logs).
#include <Z4Logs.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/com/DualObject.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

class CZ4Logs : public com::CDualObject<IZ4Logs, &IID_IZ4Logs, &kZ4LogsTypeLib> {
 public:
  STDMETHODIMP get_Folder(BSTR* v) override;
  STDMETHODIMP put_Folder(BSTR folder) override;
  STDMETHODIMP get_Count(long* v) override;
  STDMETHODIMP get_Log(long nLog, IZ4Log** v) override;

 private:
  std::mutex m_lock;
  std::wstring m_folder;
  std::vector<std::wstring> m_files;
};

// The full paths of the log files below folder, depth first in the order
// the file system lists them; a folder reached twice (a link back up the
// tree) is entered once.
std::vector<std::wstring> FindLogFiles(const std::wstring& folder);

}  // namespace z4::automation
