/*
 * Keeps a data file and a second file of line offsets in step, so a line's extent is the distance
 * between two neighbouring offsets. Open accepts the index or has Rebuild regenerate it, and so
 * settles the line count and the covered length. Appends and reads then work from these two
 * counters, not from the file sizes. Both handles, their file pointers and the counters are shared
 * by all methods: the methods that use them take m_lock, while Rebuild, ReadOffset and
 * ReadLineUnlocked rely on the lock their caller already holds.
 */
#include "foundation/logfile/IndexedTextFile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/logfile/TextIndex.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/threads/InstanceProbe.h"
#include "foundation/waitguards/WaitGuards.h"
#include "resources/ids/foundation.h"

namespace {

// Moves the handle's single file pointer, which the next read, write or SetEndOfFile then uses.
// Seek and transfer must therefore stay under one hold of the lock.
bool SeekTo(HANDLE h, uint64_t pos) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(pos);
  return SetFilePointerEx(h, li, nullptr, FILE_BEGIN) != FALSE;
}

// Repeats after a partial write until all bytes are out. A write that succeeds with zero bytes
// counts as failure, since the loop would otherwise not end. With a count of 0 it returns true
// without writing.
bool WriteAll(HANDLE h, const void* data, DWORD count) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (count) {
    DWORD put = 0;
    if (!WriteFile(h, p, count, &put, nullptr) || !put) return false;
    p += put;
    count -= put;
  }
  return true;
}

// A failed query counts as size 0, so an index whose size cannot be read is too short for its head
// and does not pass as usable.
uint64_t SizeOf(HANDLE h) {
  LARGE_INTEGER size;
  return GetFileSizeEx(h, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

HANDLE OpenShared(const CString& path) {
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The line as it goes to disk: ANSI, one line, ended by CR LF.
std::string EncodeLine(const CString& line) {
  std::wstring text(static_cast<LPCWSTR>(line), line.GetLength());
  // Takes off one LF, then one CR, in that order, so "abc\n" and "abc\r\n" both leave "abc".
  // Breaks that remain inside the text are blanked below: "a\nb" becomes "a b".
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  if (!text.empty() && text.back() == L'\r') text.pop_back();
  for (wchar_t& c : text)
    if (c < 32 && c != L'\t') c = L' ';
  std::string bytes;
  if (!text.empty()) {
    // The first call only measures. With an explicit length no terminating zero is counted or
    // written.
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), int(text.size()), nullptr, 0,
                                nullptr, nullptr);
    // If the conversion fails, bytes stays empty and the entry becomes a bare line break, so it
    // still counts as a line.
    bytes.resize(n > 0 ? n : 0);
    if (n > 0)
      WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), int(text.size()), &bytes[0], n, nullptr,
                          nullptr);
  }
  bytes += "\r\n";
  return bytes;
}

}  // namespace

CIndexedTextFile::~CIndexedTextFile() { Close(); }

BOOL CIndexedTextFile::Open(LPCWSTR dataPath) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  // Opening again while open drops the old pair first. The two handles are set and reset together,
  // so either both are valid here or neither is.
  if (m_data != INVALID_HANDLE_VALUE || m_index != INVALID_HANDLE_VALUE) {
    CloseHandle(m_data);
    CloseHandle(m_index);
    m_data = m_index = INVALID_HANDLE_VALUE;
  }
  m_path = dataPath;
  m_readOnly = false;
  m_data = OpenShared(m_path);
  if (m_data == INVALID_HANDLE_VALUE) return FALSE;
  m_index = OpenShared(GetIndexPath());
  if (m_index == INVALID_HANDLE_VALUE) {
    CloseHandle(m_data);
    m_data = INVALID_HANDLE_VALUE;
    return FALSE;
  }
  m_lineCount = m_currentLine = 0;
  const uint64_t dataSize = SizeOf(m_data), indexSize = SizeOf(m_index);
  uint8_t head[4] = {};
  // The index is taken over only if its head names exactly the present data size and whole 4-byte
  // offsets follow. For example, 120 bytes of data, a head of 120 and an index of 20 bytes give
  // (20 - 8) / 4 = 3 lines. A newly created index has 0 bytes, fails the first test and gets its
  // head from Rebuild.
  bool covered = indexSize >= kTextIndexHeadSize && dataSize < 0xFFFFFFFFull && SeekTo(m_index, 0) &&
                 ReadFileFull(m_index, head, 4) && GetLe32(head) == dataSize &&
                 (indexSize - kTextIndexHeadSize) % 4 == 0;
  // Holds for an index that was taken over; Rebuild sets the length again, as it may add a line
  // break to the data.
  m_dataLength = static_cast<DWORD>(dataSize);
  if (!covered && !Rebuild()) {
    CloseHandle(m_data);
    CloseHandle(m_index);
    m_data = m_index = INVALID_HANDLE_VALUE;
    return FALSE;
  }
  // Rebuild leaves the line count alone, so it is derived here from the index size for both cases.
  m_lineCount = TextIndexLineCount(SizeOf(m_index));
  return TRUE;
}

BOOL CIndexedTextFile::OpenForReading(LPCWSTR dataPath) {
  // Close takes the lock itself, so it runs before this method does.
  Close();
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  m_path = dataPath;
  m_readOnly = true;
  // The writer holds both files with reading shared: so must this reader
  // share writing, and it asks for reading alone.
  auto openRead = [](const CString& path) {
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  m_data = openRead(m_path);
  m_index = m_data == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE : openRead(GetIndexPath());
  // The head first: lines appended after it was read start at or past the
  // length it covers and are left for the next look.
  uint8_t head[4] = {};
  const bool usable = m_index != INVALID_HANDLE_VALUE && SizeOf(m_index) >= kTextIndexHeadSize &&
                      SeekTo(m_index, 0) && ReadFileFull(m_index, head, 4) && GetLe32(head) <= SizeOf(m_data);
  if (!usable) {
    if (m_data != INVALID_HANDLE_VALUE) CloseHandle(m_data);
    if (m_index != INVALID_HANDLE_VALUE) CloseHandle(m_index);
    m_data = m_index = INVALID_HANDLE_VALUE;
    return FALSE;
  }
  // From here on the reader works with this fixed length; lines appended later become visible only
  // after opening again.
  m_dataLength = GetLe32(head);
  m_lineCount = TextIndexLineCount(SizeOf(m_index));
  // Offsets at the end of the index that lie at or past the head's length belong to appends the
  // head did not yet cover. They are dropped from the back until the last line starts inside the
  // covered data. With a length of 100 and offsets 0, 60, 100, two lines remain.
  DWORD offset = 0;
  while (m_lineCount && (!ReadOffset(m_lineCount - 1, &offset) || offset >= m_dataLength)) --m_lineCount;
  m_currentLine = 0;
  return TRUE;
}

BOOL CIndexedTextFile::Rebuild() {
  // The index is made from the data as it stands; a last line that lacks its
  // line break gets one. Progress goes to the status bar once a second.
  uint64_t size = SizeOf(m_data);
  if (size >= 0xFFFFFFFFull) return FALSE;  // outside the 32-bit format
  // A long protocol takes a while: the user waits with the main window
  // disabled under the wait cursor until the index is there again.
  CWaitDisableMainWnd busy;
  std::vector<uint32_t> starts;
  std::vector<uint8_t> chunk(65536);
  // Lies more than a second back, so the first pass through the loop shows progress at once. The
  // unsigned difference also holds when the tick count wraps.
  DWORD lastProgress = GetTickCount() - 1001;
  // Starting as if a line break came before the data makes offset 0 a line start. A start is noted
  // only when a byte follows a break, so a final line break opens no empty extra line. The value
  // lives across chunks, so a break at the end of one chunk still counts for the next. "a\r\nb"
  // gives 0 and 3.
  uint8_t previous = '\n';
  if (!SeekTo(m_data, 0)) return FALSE;
  for (uint64_t at = 0; at < size;) {
    if (GetTickCount() - lastProgress > 1000) {
      SetStatusBarText(0, IDS_CREATING_LOG_INDEX, static_cast<int>(at * 100 / size));
      lastProgress = GetTickCount();
    }
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(chunk.size(), size - at));
    if (!ReadFileFull(m_data, chunk.data(), want)) return FALSE;
    for (DWORD i = 0; i < want; ++i) {
      if (previous == '\n') starts.push_back(static_cast<uint32_t>(at + i));
      previous = chunk[i];
    }
    at += want;
  }
  // Without this break the next append would run on in the same line. An empty file is left empty.
  if (size && previous != '\n') {
    if (!SeekTo(m_data, size) || !WriteAll(m_data, "\r\n", 2)) return FALSE;
    size += 2;
  }
  std::vector<uint8_t> index = EncodeTextIndex(static_cast<uint32_t>(size), starts);
  // The old index is cut to nothing first, so no offsets from a longer one remain behind the new
  // ones and inflate the line count.
  if (!SeekTo(m_index, 0) || !SetEndOfFile(m_index) ||
      !WriteAll(m_index, index.data(), DWORD(index.size())))
    return FALSE;
  FlushFileBuffers(m_data);
  FlushFileBuffers(m_index);
  m_dataLength = static_cast<DWORD>(size);
  SetStatusBarText(0, IDS_READY);
  return TRUE;
}

void CIndexedTextFile::Close() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_data != INVALID_HANDLE_VALUE) CloseHandle(m_data);
  if (m_index != INVALID_HANDLE_VALUE) CloseHandle(m_index);
  m_data = m_index = INVALID_HANDLE_VALUE;
  m_lineCount = m_currentLine = 0;
}

BOOL CIndexedTextFile::AppendLine(const CString& line) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_data == INVALID_HANDLE_VALUE || m_readOnly) return FALSE;
  const std::string bytes = EncodeLine(line);
  // The new line starts where the covered data ends, and that position is also its index entry.
  const uint64_t end = m_dataLength;
  if (end + bytes.size() >= 0xFFFFFFFFull) return FALSE;  // outside the 32-bit format
  uint8_t word[4];
  PutLe32(word, static_cast<uint32_t>(end));
  // The slot follows from the line count: with 3 lines the new offset goes to byte 8 + 12 = 20.
  const uint64_t indexEnd = kTextIndexHeadSize + 4ull * m_lineCount;
  if (!SeekTo(m_index, indexEnd) || !WriteAll(m_index, word, 4)) return FALSE;
  if (!SeekTo(m_data, end) || !WriteAll(m_data, bytes.data(), DWORD(bytes.size()))) {
    // Leave the index as it was: the offset just written is cut again.
    SeekTo(m_index, indexEnd);
    SetEndOfFile(m_index);
    return FALSE;
  }
  // The counters move only after both writes succeeded, so a failed append leaves the readers'
  // view unchanged.
  ++m_lineCount;
  m_dataLength = static_cast<DWORD>(end + bytes.size());
  // The data is flushed before the head that claims to cover it is written. If the program ends in
  // between, the head is smaller than the data and the next Open rebuilds the index.
  FlushFileBuffers(m_data);
  PutLe32(word, m_dataLength);
  bool ok = SeekTo(m_index, 0) && WriteAll(m_index, word, 4);
  FlushFileBuffers(m_index);
  return ok;
}

// Gives the start of line n. For n equal to the line count it gives the end of the data, so the
// last line has an end like the others. The caller holds the lock and keeps n within 0 to
// m_lineCount.
bool CIndexedTextFile::ReadOffset(DWORD n, DWORD* offset) {
  if (n == m_lineCount) {
    *offset = m_dataLength;
    return true;
  }
  uint8_t word[4];
  if (!SeekTo(m_index, kTextIndexHeadSize + 4ull * n) || !ReadFileFull(m_index, word, 4)) return false;
  *offset = GetLe32(word);
  return true;
}

// Only sets the position for the next ReadLine; no file is touched.
BOOL CIndexedTextFile::SeekToLine(DWORD n) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_data == INVALID_HANDLE_VALUE || n >= m_lineCount) return FALSE;
  m_currentLine = n;
  return TRUE;
}

// Reads at m_currentLine under the caller's lock, which lets ReadLineAt set the position and read
// without another thread moving it in between.
BOOL CIndexedTextFile::ReadLineUnlocked(CString& line) {
  line.Empty();
  if (m_data == INVALID_HANDLE_VALUE || m_currentLine >= m_lineCount) return FALSE;
  DWORD start, end;
  // Offsets come from a file, so they are checked before their difference is used as a buffer
  // size.
  if (!ReadOffset(m_currentLine, &start) || !ReadOffset(m_currentLine + 1, &end) || end < start ||
      end > m_dataLength)
    return FALSE;
  std::string bytes(end - start, '\0');
  if (!bytes.empty() && (!SeekTo(m_data, start) || !ReadFileFull(m_data, &bytes[0], DWORD(bytes.size()))))
    return FALSE;
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // Moves on only after the bytes were read; after a failure the same line is tried again. An
  // empty line still returns TRUE, so callers must tell the end by the result and not by the text.
  ++m_currentLine;
  if (bytes.empty()) return TRUE;
  int n = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  if (n <= 0) return TRUE;
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), int(bytes.size()), &wide[0], n);
  line = wide.c_str();
  return TRUE;
}

BOOL CIndexedTextFile::ReadLine(CString& line) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  return ReadLineUnlocked(line);
}

BOOL CIndexedTextFile::ReadLineAt(DWORD n, CString& line) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_data == INVALID_HANDLE_VALUE || n >= m_lineCount) return FALSE;
  m_currentLine = n;
  return ReadLineUnlocked(line);
}

BOOL CIndexedTextFile::ReadLines(DWORD first, DWORD count, CStringArray& lines) {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_data == INVALID_HANDLE_VALUE || first >= m_lineCount) return FALSE;
  // Compared by subtraction, as first + count could overflow. With 10 lines, first 8 and count 5,
  // 2 lines are read.
  count = std::min(count, m_lineCount - first);
  if (count == 0) return TRUE;
  // The offsets of the lines and of the line after the last.
  std::vector<uint8_t> raw(4ull * count);
  if (!SeekTo(m_index, kTextIndexHeadSize + 4ull * first) ||
      !ReadFileFull(m_index, raw.data(), DWORD(raw.size())))
    return FALSE;
  // One entry more than lines: the last one closes the last line, taken from the index or, at the
  // end of the file, from the data length.
  std::vector<DWORD> offsets(count + 1);
  for (DWORD i = 0; i < count; ++i) offsets[i] = GetLe32(&raw[4ull * i]);
  if (!ReadOffset(first + count, &offsets[count])) return FALSE;
  // Offsets that rise steadily and stay within the data keep the buffer size and each slice below
  // in bounds.
  for (DWORD i = 0; i < count; ++i)
    if (offsets[i + 1] < offsets[i] || offsets[i + 1] > m_dataLength) return FALSE;
  const DWORD start = offsets[0];
  std::string bytes(offsets[count] - start, '\0');
  if (!bytes.empty() && (!SeekTo(m_data, start) || !ReadFileFull(m_data, &bytes[0], DWORD(bytes.size()))))
    return FALSE;
  // All reads have succeeded by now, so a failed call adds nothing to lines.
  std::wstring wide;
  for (DWORD i = 0; i < count; ++i) {
    size_t from = offsets[i] - start, to = offsets[i + 1] - start;
    while (to > from && (bytes[to - 1] == '\n' || bytes[to - 1] == '\r')) --to;
    const int n = to > from ? MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data() + from, int(to - from), nullptr, 0) : 0;
    wide.assign(n > 0 ? size_t(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data() + from, int(to - from), &wide[0], n);
    lines.Add(CString(wide.c_str()));
  }
  // A following ReadLine continues behind the block.
  m_currentLine = first + count;
  return TRUE;
}

void CIndexedTextFile::Clear() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  if (m_data == INVALID_HANDLE_VALUE || m_readOnly) return;
  SeekTo(m_data, 0);
  SetEndOfFile(m_data);
  std::vector<uint8_t> head = EncodeTextIndex(0, {});
  SeekTo(m_index, 0);
  SetEndOfFile(m_index);
  WriteAll(m_index, head.data(), DWORD(head.size()));
  FlushFileBuffers(m_data);
  FlushFileBuffers(m_index);
  // The next append then goes to data offset 0 and to the first index slot.
  m_lineCount = m_currentLine = m_dataLength = 0;
}

DWORD CIndexedTextFile::GetLineCount() {
  CLockedCode guard(&m_lock, CExecutionLock::kForever);
  return m_lineCount;
}
