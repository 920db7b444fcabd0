#include "foundation/profile/Profile.h"

#include <sddl.h>

#include <cstring>
#include <memory>

#include "foundation/profile/IniDocument.h"
#include "foundation/profile/ProfileCodec.h"
#include "foundation/profile/Utf8.h"

namespace z4 {
namespace {

std::string ToUtf8(LPCWSTR text) {
  if (!text) return std::string();
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), wcslen(text)));
}

std::wstring ToWide(std::string_view bytes) {
  std::u16string w = Utf8ToUtf16(bytes);
  return std::wstring(w.begin(), w.end());
}

bool ReadWholeFile(const std::wstring& path, std::string& out) {
  out.clear();
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart < 0x10000000;
  if (ok) {
    out.resize(size_t(size.QuadPart));
    DWORD done = 0;
    size_t at = 0;
    while (ok && at < out.size()) {
      ok = ReadFile(f, &out[at], DWORD(out.size() - at), &done, nullptr) && done > 0;
      at += done;
    }
  }
  CloseHandle(f);
  return ok;
}

IniDocument Load(const std::wstring& path) {
  IniDocument doc;
  std::string bytes;
  if (ReadWholeFile(path, bytes)) doc.Parse(bytes);
  return doc;
}

// Writes next to the file, then replaces it, so that readers see the old or
// the new file but never a part of one.
bool Store(const std::wstring& path, const std::string& bytes) {
  std::wstring temp = path + L".new~";
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = bytes.empty() ||
            (WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size());
  ok = FlushFileBuffers(f) && ok;
  CloseHandle(f);
  if (ok) ok = MoveFileExW(temp.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    SetLastError(error);
  }
  return ok;
}

// Serialises read-modify-write cycles on one file across processes: the
// user's programs and the service, in whatever session or account. The
// mutex lives in the global namespace; whoever makes it first lets every
// account wait for it and release it. One made by another account that
// this one may not open for everything is opened for waiting only. A
// system without the global namespace (Windows 9x) has only one.
class FileLock {
 public:
  explicit FileLock(const std::wstring& path) {
    m_mutex = OpenProfileLock(path);
    if (!m_mutex) {
      m_error = GetLastError();
      return;
    }
    const DWORD w = WaitForSingleObject(m_mutex, kProfileLockWaitMs);
    m_owned = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    if (!m_owned) m_error = w == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
  }
  ~FileLock() {
    if (m_owned) ReleaseMutex(m_mutex);
    if (m_mutex) CloseHandle(m_mutex);
  }
  // Whether the file is this process's until the end of the scope; if not,
  // why (the error a write then fails with).
  bool Held() const { return m_owned; }
  DWORD Error() const { return m_error ? m_error : ERROR_ACCESS_DENIED; }

 private:
  HANDLE m_mutex = nullptr;
  bool m_owned = false;
  DWORD m_error = 0;
};

// Readers take the file's lock too: a writer replaces the file as a whole,
// which fails while another process has it open. A reader that waited in
// vain reads all the same: at worst the writer's replacement fails.
IniDocument LoadLocked(const std::wstring& path) {
  FileLock lock(path);
  return Load(path);
}

bool StorableName(const std::string& n, bool key) {
  if (n.find_first_of("\r\n") != std::string::npos) return false;
  if (key) {
    if (n.empty() || n.find('=') != std::string::npos || n[0] == '[' || n[0] == ';') return false;
  } else if (n.find(']') != std::string::npos) {
    return false;
  }
  return true;
}

}  // namespace

std::wstring ProfileLockName(const std::wstring& path) {
  uint32_t h = 2166136261u;
  for (wchar_t c : path) {
    wchar_t l = (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : (c == L'/' ? L'\\' : c);
    h = (h ^ uint32_t(l)) * 16777619u;
  }
  wchar_t name[64];
  wsprintfW(name, L"Global\\Z4ToolProfile_%08X", h);
  return name;
}

HANDLE OpenProfileLock(const std::wstring& path) {
  const std::wstring name = ProfileLockName(path);
  // The system and administrators hold every right, everybody may wait for
  // it and release it (SYNCHRONIZE | MUTEX_MODIFY_STATE).
  PSECURITY_DESCRIPTOR sd = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(kProfileLockSddl, SDDL_REVISION_1, &sd, nullptr);
  SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
  HANDLE mutex = CreateMutexW(sd ? &sa : nullptr, FALSE, name.c_str());
  DWORD error = mutex ? 0 : GetLastError();
  if (sd) LocalFree(sd);
  if (!mutex && error == ERROR_ACCESS_DENIED) {
    mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (!mutex) error = GetLastError();
  }
  if (!mutex &&
      (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME)) {
    // No global namespace on this system: its one namespace is global.
    mutex = CreateMutexW(nullptr, FALSE, name.c_str() + 7);
    if (!mutex) error = GetLastError();
  }
  if (!mutex) SetLastError(error);
  return mutex;
}

std::wstring CProfile::GetString(LPCWSTR section, LPCWSTR key, LPCWSTR def) const {
  IniDocument doc = LoadLocked(m_path);
  const std::string* v = doc.Find(ToUtf8(section), ToUtf8(key));
  if (v && !v->empty()) return ToWide(*v);
  return def ? std::wstring(def) : std::wstring();
}

BOOL CProfile::WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  if (!section || m_path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string s = ToUtf8(section), k = ToUtf8(key), v = ToUtf8(value);
  if (!StorableName(s, false) || (key && !StorableName(k, true)) ||
      v.find_first_of("\r\n") != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Never written without the lock: another process's change in between
  // would be lost.
  FileLock lock(m_path);
  if (!lock.Held()) {
    SetLastError(lock.Error());
    return FALSE;
  }
  IniDocument doc = Load(m_path);
  if (!key)
    doc.RemoveSection(s);
  else if (!value)
    doc.RemoveKey(s, k);
  else
    doc.Set(s, k, v);
  return Store(m_path, doc.Serialize()) ? TRUE : FALSE;
}

BOOL CProfile::WriteInt(LPCWSTR section, LPCWSTR key, int value) {
  wchar_t text[16];
  wsprintfW(text, L"%d", value);
  return WriteString(section, key, text);
}

int CProfile::GetInt(LPCWSTR section, LPCWSTR key, int def) const {
  IniDocument doc = LoadLocked(m_path);
  const std::string* v = doc.Find(ToUtf8(section), ToUtf8(key));
  if (!v || v->empty()) return def;
  return ParseProfileInt(*v);
}

BOOL CProfile::GetBinary(LPCWSTR section, LPCWSTR key, LPBYTE* data, UINT* bytes) const {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  IniDocument doc = LoadLocked(m_path);
  const std::string* v = doc.Find(ToUtf8(section), ToUtf8(key));
  if (!v || v->empty()) return FALSE;
  std::vector<uint8_t> decoded = DecodeProfileBinary(*v);
  BYTE* out = new (std::nothrow) BYTE[decoded.size() ? decoded.size() : 1];
  if (!out) return FALSE;
  if (!decoded.empty()) memcpy(out, decoded.data(), decoded.size());
  *data = out;
  *bytes = UINT(decoded.size());
  return TRUE;
}

BOOL CProfile::WriteBinary(LPCWSTR section, LPCWSTR key, const BYTE* data, UINT bytes) {
  std::string letters = EncodeProfileBinary(data, data ? bytes : 0);
  std::wstring w(letters.begin(), letters.end());
  return WriteString(section, key, w.c_str());
}

BOOL CProfile::ReadIniString(LPCWSTR section, LPCWSTR key, LPWSTR buffer) const {
  if (!buffer) return FALSE;
  IniDocument doc = LoadLocked(m_path);
  const std::string* v = doc.Find(ToUtf8(section), ToUtf8(key));
  std::wstring w = v ? ToWide(*v) : std::wstring();
  if (w.size() >= kValueChars) w.resize(kValueChars - 1);
  memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return v && !v->empty();
}

UINT CProfile::GetData(LPCWSTR section, LPCWSTR key, void* buffer, UINT size) const {
  LPBYTE data = nullptr;
  UINT count = 0;
  if (!GetBinary(section, key, &data, &count)) return 0;
  UINT result = 0;
  if (count <= size && buffer) {
    memcpy(buffer, data, count);
    result = count;
  }
  delete[] data;
  return result;
}

UINT CProfile::GetKeyCount(LPCWSTR section) const {
  return UINT(LoadLocked(m_path).KeyNames(ToUtf8(section)).size());
}

void CProfile::GetKeyName(LPCWSTR section, UINT index, LPWSTR buffer, UINT size) const {
  if (!buffer) return;
  std::vector<std::string> names = LoadLocked(m_path).KeyNames(ToUtf8(section));
  if (index >= names.size()) return;
  std::wstring w = ToWide(names[index]);
  if (w.size() < size) memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
}

}  // namespace z4
