/*
 * Implements the file platform of the log file handlers with Win32 calls. CreateNew hands out a
 * CWinLogFile that owns its handle and closes it when destroyed; the other methods supply a
 * folder, the local time and wide texts. The object keeps no state of its own.
 */
#include <winsock2.h>
#include <windows.h>

#include "protolog/wiring/WinLogFilePlatform.h"

#include "devicelink/client/Z4ToolClient.h"

namespace {

// Takes over the handle, which must be a valid one: CreateNew checks it before it makes the
// object.
class CWinLogFile : public IPro2LogFile {
 public:
  explicit CWinLogFile(HANDLE file) : m_file(file) {}
  ~CWinLogFile() override { CloseHandle(m_file); }
  bool Write(const void* data, size_t size) override {
    DWORD written = 0;
    // A partial write, as on a full disk, counts as a failure too.
    return WriteFile(m_file, data, DWORD(size), &written, nullptr) && written == size;
  }

 private:
  HANDLE m_file;
};

}  // namespace

void CWinLogFilePlatform::MakeFolder(const std::wstring& path) {
  CreateDirectoryW(path.c_str(), nullptr);  // a folder that exists stays as it is
}

// CREATE_NEW never opens or truncates an existing file. On a null result `taken` tells a name
// already in use from other failures, such as a missing folder.
std::unique_ptr<IPro2LogFile> CWinLogFilePlatform::CreateNew(const std::wstring& path, bool& taken) {
  // Keeps Windows from showing a message box, for example for a drive without a disk. The mode
  // applies to the whole process, so it is put back below.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read at once, because the calls that follow can overwrite the thread's last error.
  const DWORD error = GetLastError();
  // A folder of that name refuses with "access denied".
  taken = file == INVALID_HANDLE_VALUE &&
          (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES));
  SetErrorMode(mode);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<CWinLogFile>(file);
}

std::wstring CWinLogFilePlatform::ServerName() {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  SERVER_INFO info;
  if (!client || !client->GetServerInfo("", 0, &info, 1000)) return L"";
  // With length -1 the count includes the terminator: "PC1" gives 4, and pop_back below cuts the
  // name to its 3 characters.
  const int n = MultiByteToWideChar(CP_ACP, 0, info.computerName, -1, nullptr, 0);
  std::wstring name(n > 0 ? size_t(n) : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, info.computerName, -1, name.data(), n);
  if (!name.empty()) name.pop_back();
  return name;
}

void CWinLogFilePlatform::LocalTime(Pro2NameValues& v) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  v.year = t.wYear, v.month = t.wMonth, v.day = t.wDay;
  v.hour = t.wHour, v.minute = t.wMinute, v.second = t.wSecond;
}

std::wstring CWinLogFilePlatform::Widen(const std::string& text) {
  // MultiByteToWideChar fails for a length of 0, so an empty text is answered here. With the
  // explicit length below no terminator is counted and nothing has to be cut off.
  if (text.empty()) return L"";
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(n > 0 ? size_t(n) : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}
