/*
 * Reads a file through a 4096-byte read-ahead buffer laid over CFile's handle. NextByte fills the
 * buffer, ReadLineUnits assembles lines from it, and the two ReadString forms turn those units
 * into text. After a fill the handle stands ahead of the caller by m_buf.size() - m_bufPos bytes.
 * The methods that write, seek or report a position must allow for that gap, or they would act at
 * the wrong place in the file.
 */
#include "classlib/core/ClStdioFile.h"

#include <algorithm>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
constexpr size_t kChunk = 4096;
}

CStdioFile::CStdioFile(LPCWSTR fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error))
    throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

BOOL CStdioFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error) {
  m_buf.clear();
  m_bufPos = 0;
  // The mode bits are taken here and masked off below, so CFile::Open is passed neither of them.
  m_binary = (openFlags & typeBinary) != 0;
  return CFile::Open(fileName, openFlags & ~(UINT)(typeText | typeBinary), error);
}

// With 4096 bytes buffered and 100 consumed, the handle moves back 3996 bytes. The unread count
// must be taken before the buffer is cleared.
void CStdioFile::DropBuffer() {
  size_t unread = m_buf.size() - m_bufPos;
  m_buf.clear();
  m_bufPos = 0;
  if (unread) CFile::Seek(-(LONGLONG)unread, current);
}

// Returns one byte, 0 to 255, in both modes; ReadLineUnits pairs them in binary mode. At the end
// of the file the buffer is left empty, so the gap is zero.
int CStdioFile::NextByte() {
  if (m_bufPos >= m_buf.size()) {
    m_buf.resize(kChunk);
    m_bufPos = 0;
    UINT n = CFile::Read(m_buf.data(), (UINT)kChunk);
    m_buf.resize(n);
    if (n == 0) return -1;
  }
  return m_buf[m_bufPos++];
}

// Collects one line as code units: bytes in text mode (widened later),
// UTF-16 units in binary mode. Stops after "\n" or at limit units.
BOOL CStdioFile::ReadLineUnits(std::vector<wchar_t>& units, bool keepNewline, size_t limit) {
  units.clear();
  bool any = false;
  while (units.size() < limit) {
    int c;
    if (m_binary) {
      int lo = NextByte();
      if (lo < 0) break;
      int hi = NextByte();
      if (hi < 0) break;  // an odd last byte is not a character
      c = lo | (hi << 8);
    } else {
      c = NextByte();
      if (c < 0) break;
    }
    any = true;
    if (c == '\n') {
      if (!m_binary && !units.empty() && units.back() == L'\r') units.pop_back();
      if (keepNewline) units.push_back(L'\n');
      return TRUE;
    }
    units.push_back((wchar_t)c);
  }
  // A last line without "\n" still counts as a line, and a blank line has already returned TRUE
  // above.
  return any;
}

BOOL CStdioFile::ReadString(CString& line) {
  std::vector<wchar_t> units;
  if (!ReadLineUnits(units, false, (size_t)-1)) {
    line.Empty();
    return FALSE;
  }
  if (m_binary) {
    line.SetString(units.data(), (int)units.size());
  } else {
    // The whole line is converted at once, so a double-byte character is not split between
    // conversions.
    std::string bytes(units.begin(), units.end());
    line = CString(bytes.data(), (int)bytes.size());
  }
  return TRUE;
}

LPWSTR CStdioFile::ReadString(LPWSTR buffer, UINT max) {
  if (!buffer || max < 2) return nullptr;
  std::vector<wchar_t> units;
  if (m_binary) {
    if (!ReadLineUnits(units, true, max - 1)) return nullptr;
    std::copy(units.begin(), units.end(), buffer);
    buffer[units.size()] = 0;
    return buffer;
  }
  // Text: read bytes, then widen; a double-byte code page may need fewer
  // characters than bytes, never more.
  if (!ReadLineUnits(units, true, max - 1)) return nullptr;
  std::string bytes(units.begin(), units.end());
  int n = MultiByteToWideChar(CL_STRING_CODE_PAGE, 0, bytes.data(), (int)bytes.size(), buffer,
                              (int)max - 1);
  buffer[n > 0 ? n : 0] = 0;
  return buffer;
}

void CStdioFile::WriteString(LPCWSTR text) {
  if (!text || !*text) return;
  if (m_binary) {
    Write(text, (UINT)(wcslen(text) * sizeof(wchar_t)));
    return;
  }
  CString withCr(text);
  withCr.Replace(L"\n", L"\r\n");
  CStringA bytes(withCr);
  Write(bytes.GetString(), (UINT)bytes.GetLength());
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  UINT done = 0;
  size_t have = m_buf.size() - m_bufPos;
  if (have) {
    done = (UINT)std::min<size_t>(have, count);
    memcpy(buffer, m_buf.data() + m_bufPos, done);
    m_bufPos += done;
  }
  // What the buffer cannot supply comes straight from the handle, which already stands just behind
  // the buffered bytes.
  if (done < count) done += CFile::Read((BYTE*)buffer + done, count - done);
  return done;
}

void CStdioFile::Write(const void* buffer, UINT count) {
  DropBuffer();
  CFile::Write(buffer, count);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
  // With 3996 bytes unread at handle position 4096, Seek(10, current) becomes -3986 and lands on
  // 110, ten past the caller's 100.
  if (from == current) offset -= (LONGLONG)(m_buf.size() - m_bufPos);
  m_buf.clear();
  m_bufPos = 0;
  return CFile::Seek(offset, from);
}

ULONGLONG CStdioFile::GetPosition() const {
  return CFile::GetPosition() - (ULONGLONG)(m_buf.size() - m_bufPos);
}

void CStdioFile::SetLength(ULONGLONG length) {
  DropBuffer();
  ULONGLONG pos = CFile::GetPosition();
  CFile::SetLength(length);
  // Goes back to the caller's position, or to the new end if the file became shorter than that.
  CFile::Seek((LONGLONG)std::min(pos, length), begin);
}

void CStdioFile::Flush() {
  DropBuffer();
  CFile::Flush();
}

void CStdioFile::Close() {
  m_buf.clear();
  m_bufPos = 0;
  CFile::Close();
}

void CStdioFile::Abort() {
  m_buf.clear();
  m_bufPos = 0;
  CFile::Abort();
}
