/*
 * Opens web addresses through one WinINet session and hands each answer out as a file object,
 * which the caller has to delete and which closes its own handle; a failed open comes back as
 * null.
 */
#include "app/update/InternetSession.h"

#include <cwchar>

namespace z4 {

uint64_t CInternetFile::ContentLength() const {
  wchar_t text[32] = {};
  DWORD size = sizeof(text);
  if (!m_handle || !::HttpQueryInfoW(m_handle, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return 0;
  // Read as text: a length beyond 32 bits must not wrap.
  uint64_t value = 0;
  for (const wchar_t* c = text; *c; ++c) {
    // Checked before the multiplication: up to this bound, value * 10 + 9 still fits into 64 bits.
    // A character that is no digit makes the whole length 0.
    if (*c < L'0' || *c > L'9' || value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + uint64_t(*c - L'0');
  }
  return value;
}

bool CInternetFile::Read(void* buffer, DWORD size, DWORD& read) {
  read = 0;
  return m_handle && ::InternetReadFile(m_handle, buffer, size, &read);
}

void CInternetFile::Close() {
  if (m_handle) ::InternetCloseHandle(m_handle);
  m_handle = nullptr;
}

CInternetSession::CInternetSession() {
  m_session = ::InternetOpenW(L"Microsoft Internet Explorer", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

CInternetSession::~CInternetSession() {
  if (m_session) ::InternetCloseHandle(m_session);
}

CInternetFile* CInternetSession::OpenUrl(const std::wstring& address) {
  if (!m_session) return nullptr;
  HINTERNET file = ::InternetOpenUrlW(m_session, address.c_str(), nullptr, 0,
                                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_TRANSFER_BINARY, 1);
  if (!file) return nullptr;
  DWORD status = 0, size = sizeof(status);
  // Only a status that was read and is not 200 refuses the file; when the query itself fails, the
  // handle is kept.
  if (::HttpQueryInfoW(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
      status != 200) {
    ::InternetCloseHandle(file);  // "not found" pages are no file
    return nullptr;
  }
  return new CInternetFile(file);
}

}  // namespace z4
