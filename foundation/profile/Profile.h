#pragma once
// The per-user settings file. Every value is stored as UTF-8 text in an INI
// file of the private-profile form; section and key names are stored the same
// way. Reads and writes go to the file each time (other processes see them at
// once); a write replaces the file as a whole, so that a crash never leaves a
// half-written profile behind.
#include <windows.h>

#include <string>

namespace z4 {

// The lock that every process takes around a read or write of one file:
// a mutex named after the path (letters' case and the slash's direction
// do not count), in the global namespace, so that the user's programs and
// the service take the same one.
std::wstring ProfileLockName(const std::wstring& path);
// The rights of the lock made by the first that takes it.
inline constexpr wchar_t kProfileLockSddl[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;WD)";
// The lock, made or opened for waiting and releasing; null, with the
// system's error, when it is there and this account may not wait for it.
HANDLE OpenProfileLock(const std::wstring& path);
// How long a read or a write waits for the lock: a write that did not get
// it fails with ERROR_TIMEOUT and leaves the file as it is; a read reads.
inline constexpr DWORD kProfileLockWaitMs = 10000;

class CProfile {
 public:
  CProfile() = default;
  explicit CProfile(std::wstring path) : m_path(std::move(path)) {}

  void SetPath(std::wstring path) { m_path = std::move(path); }
  const std::wstring& Path() const { return m_path; }

  // The stored value when it is not empty, else the default (null: empty).
  std::wstring GetString(LPCWSTR section, LPCWSTR key, LPCWSTR def) const;
  // A null value deletes the key; a null key deletes the whole section.
  // FALSE when the file cannot be written or a name or value cannot be
  // stored (line breaks, '=' or a leading '[' / ';' in a key name).
  BOOL WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value);
  BOOL WriteInt(LPCWSTR section, LPCWSTR key, int value);
  int GetInt(LPCWSTR section, LPCWSTR key, int def) const;
  // A new[] array the caller frees with delete[]; FALSE for a missing or
  // empty value.
  BOOL GetBinary(LPCWSTR section, LPCWSTR key, LPBYTE* data, UINT* bytes) const;
  BOOL WriteBinary(LPCWSTR section, LPCWSTR key, const BYTE* data, UINT bytes);

  // The raw value into a buffer of kValueChars characters; TRUE when the
  // value had at least one byte. FALSE at once for a null buffer.
  BOOL ReadIniString(LPCWSTR section, LPCWSTR key, LPWSTR buffer) const;
  // The binary value copied into the buffer when it fits; its byte count,
  // else 0.
  UINT GetData(LPCWSTR section, LPCWSTR key, void* buffer, UINT size) const;
  UINT GetKeyCount(LPCWSTR section) const;
  // The name of key number index (file order) when it is shorter than size
  // characters; the buffer stays as it is otherwise.
  void GetKeyName(LPCWSTR section, UINT index, LPWSTR buffer, UINT size) const;

  static constexpr UINT kValueChars = 4096;

 private:
  std::wstring m_path;
};

}  // namespace z4
