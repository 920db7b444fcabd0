/*
 * Collects the log files below a folder and opens them one at a time when asked. put_Folder walks
 * the whole tree with the client's rights and stores just the paths, so files that appear later
 * are not seen until the folder is put again. A file is listed by its leading bytes, not by its
 * name. get_Log makes a CZ4Log for a stored path and lets it open and index the file.
 */
#include "protolog/automation/objects/Z4Logs.h"

#include <new>
#include <set>
#include <utility>

#include "protolog/automation/logdata/LogFileIndex.h"
#include "protolog/automation/objects/HandleLogFileSource.h"
#include "protolog/automation/objects/Z4Log.h"

namespace z4::automation {
namespace {

using FolderId = std::pair<DWORD, uint64_t>;  // volume, file index

// Identifies a folder by volume and file index, since one folder can be reached by several paths.
// Access 0 is enough for this query, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at
// all. The id counts only when true is returned.
bool IdentifyFolder(const std::wstring& path, FolderId& id) {
  HANDLE folder = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(folder, &info) != 0;
  CloseHandle(folder);
  id = {info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return ok;
}

bool IsLogFile(const std::wstring& path) {
  // Shared with everybody: the log writer may hold the file open.
  CHandleLogFileSource file(path.c_str(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  uint8_t head[64];
  // A file shorter than 64 bytes gives a short read and is not listed.
  return file.IsOpen() && file.Read(0, head, sizeof head) == sizeof head &&
         HasLogFileMagic(head, sizeof head);
}

void Scan(const std::wstring& folder, std::set<FolderId>& entered, std::vector<std::wstring>& out) {
  FolderId id;
  // A folder already entered is skipped, so a junction that points back to a parent ends the
  // descent instead of repeating it. Folders that cannot be opened are left out without an error.
  if (!IdentifyFolder(folder, id) || !entered.insert(id).second) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Scan(path, entered, out);
    else if (IsLogFile(path))
      out.push_back(path);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

std::vector<std::wstring> FindLogFiles(const std::wstring& folder) {
  std::vector<std::wstring> files;
  std::set<FolderId> entered;
  // Trailing separators go because Scan adds its own: "D:\logs\\" becomes "D:\logs". An empty
  // folder text gives an empty list.
  std::wstring start = folder;
  while (start.size() > 1 && (start.back() == L'\\' || start.back() == L'/')) start.pop_back();
  if (!start.empty()) Scan(start, entered, files);
  return files;
}

STDMETHODIMP CZ4Logs::get_Folder(BSTR* v) {
  std::lock_guard<std::mutex> hold(m_lock);
  return ReturnText(m_folder, v, true);
}

STDMETHODIMP CZ4Logs::put_Folder(BSTR folder) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_folder = BstrText(folder);
  // Emptied before the rights are checked, so a refusal does not leave the files of the former
  // folder under the new name.
  m_files.clear();
  try {
    CClientRights asClient;
    if (FAILED(asClient.Refusal())) return asClient.Refusal();
    m_files = FindLogFiles(m_folder);
  } catch (const std::bad_alloc&) {
    m_files.clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CZ4Logs::get_Count(long* v) {
  if (!v) return E_POINTER;
  *v = long(m_files.size());
  return S_OK;
}

STDMETHODIMP CZ4Logs::get_Log(long nLog, IZ4Log** v) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (nLog < 0 || size_t(nLog) >= m_files.size()) return E_INVALIDARG;
  if (!v) return E_POINTER;
  CZ4Log* log = nullptr;
  HRESULT hr = com::NewObject(&log, v);
  if (FAILED(hr)) return hr;
  // Only a failure code takes the object back. When Open answers S_FALSE, for example because a
  // writer still holds the file, the client gets S_OK and a log whose properties answer E_FAIL.
  hr = log->Open(m_files[size_t(nLog)]);
  if (FAILED(hr)) {
    (*v)->Release();
    *v = nullptr;
    return hr;
  }
  return S_OK;
}

}  // namespace z4::automation
