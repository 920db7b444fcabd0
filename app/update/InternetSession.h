#pragma once
// A thin wrapper of WinINet for the update check: a session, and a file
// opened by its address with its announced length and its reads.
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <string>

namespace z4 {

class CInternetFile {
 public:
  explicit CInternetFile(HINTERNET handle) : m_handle(handle) {}
  ~CInternetFile() { Close(); }
  CInternetFile(const CInternetFile&) = delete;
  CInternetFile& operator=(const CInternetFile&) = delete;
  // The Content-Length of the answer; 0 when it has none (or an unreadable one).
  uint64_t ContentLength() const;
  // Reads up to size bytes; false on a failed read, read = 0 at the end.
  bool Read(void* buffer, DWORD size, DWORD& read);
  void Close();

 private:
  HINTERNET m_handle;
};

class CInternetSession {
 public:
  CInternetSession();
  ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;
  // Opens the address (reloaded from the server, binary); null when it fails.
  CInternetFile* OpenUrl(const std::wstring& address);

 private:
  HINTERNET m_session = nullptr;
};

}  // namespace z4
