/*
 * Reads a file through a Win32 handle that the object owns from construction to destruction. A
 * failed open is kept as an invalid handle, on which reads and size return 0.
 */
#include "protolog/automation/objects/HandleLogFileSource.h"

namespace z4::automation {

CHandleLogFileSource::CHandleLogFileSource(const wchar_t* path, DWORD share)
    : m_file(CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
}

CHandleLogFileSource::~CHandleLogFileSource() {
  if (IsOpen()) CloseHandle(m_file);
}

size_t CHandleLogFileSource::Read(uint64_t offset, void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(offset);
  // Seek and read are two calls on one shared file position, so a source must not be read from two
  // threads at once.
  if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN)) return 0;
  size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < size) {
    const DWORD piece = size - done > 0x10000000u ? 0x10000000u : DWORD(size - done);
    DWORD got = 0;
    if (!ReadFile(m_file, bytes + done, piece, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

uint64_t CHandleLogFileSource::Size() {
  LARGE_INTEGER size;
  return IsOpen() && GetFileSizeEx(m_file, &size) ? uint64_t(size.QuadPart) : 0;
}

}  // namespace z4::automation
