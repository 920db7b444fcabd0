/*
 * Keeps just the file offset of each record in memory and reads the records again from disk
 * whenever lines are drawn or clicked. LoadFile builds that offset table from one image of the
 * file; GetLines and OnLineClick then seek by it, and GetLineCount is its size. The timer calls
 * LoadFile with the current path, and LoadFile returns early while path and size are unchanged.
 * Path, size and offsets belong together, so Reset clears all three.
 */
#include "protolog/logwnd/Pro2LogWnd.h"

#include <cstddef>
#include <cstring>

#include "foundation/files/FileObject.h"
#include "protolog/lines/LogLines.h"
#include "protolog/logwnd/ProgramLogTexts.h"
#include "protolog/logwnd/ValuesWindow.h"
#include "protolog/records/Pro2LogFile.h"
#include "welddata/object/WeldSettings.h"
#include "workspace/views/win/MeasureWnd.h"

IMPLEMENT_DYNAMIC(CPro2LogWnd, CListWnd)

BEGIN_MESSAGE_MAP(CPro2LogWnd, CListWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// Lets other programs write, rename or delete the log while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The size of the file, kSizeUnknown when it cannot be opened.
uint64_t FileSize(LPCWSTR path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return CPro2LogWnd::kSizeUnknown;
  // The high half is widened before the shift, so sizes of 4 GB and more come out whole.
  // ReadWholeFile refuses sizes from 0xFFFFFFFF up, so kSizeUnknown never equals the size of a
  // file that was read.
  return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The whole file, read while others may go on writing it.
bool ReadWholeFile(LPCWSTR path, std::vector<uint8_t>& out) {
  try {
    CFileObject file(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    const ULONGLONG size = file.GetSize();
    if (size >= 0xFFFFFFFFull) return false;  // record offsets are 32-bit
    out.resize(size_t(size));
    DWORD read = 0;
    if (size) file.Read(out.data(), DWORD(size), &read);
    // The file may have shrunk since GetSize, so the buffer is cut to the bytes that really came.
    out.resize(read);
    return true;
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
}

}  // namespace

CPro2LogWnd::CPro2LogWnd() = default;
CPro2LogWnd::~CPro2LogWnd() = default;

int CPro2LogWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CListWnd::OnCreate(cs) == -1) return -1;
  // LoadFile may have run before the window existed; StartTimer did nothing then, so it is made up
  // for here.
  if (!m_path.IsEmpty()) StartTimer();
  return 0;
}

void CPro2LogWnd::OnDestroy() {
  StopTimer();
  CMeasureWnd::DestroyAll();
  CListWnd::OnDestroy();
}

void CPro2LogWnd::StartTimer() {
  if (m_hWnd) SetTimer(kReloadTimer, 1000, nullptr);
}

void CPro2LogWnd::StopTimer() {
  if (m_hWnd) KillTimer(kReloadTimer);
}

void CPro2LogWnd::OnTimer(UINT_PTR id) {
  if (id != kReloadTimer) return CListWnd::OnTimer(id);
  // A copy is passed because LoadFile assigns m_path while its argument is still in use.
  if (!m_path.IsEmpty()) LoadFile(CString(m_path));
}

bool CPro2LogWnd::LoadFile(LPCWSTR path) {
  // Both ways out start the timer again, so the next look comes a full second after this one has
  // ended.
  StopTimer();
  const uint64_t size = FileSize(path);
  if (size == m_size && m_path.CompareNoCase(path) == 0) {
    StartTimer();
    return false;
  }
  m_offsets.clear();
  // The base version is named on purpose: the override in this class would also empty m_path and
  // leave the timer stopped.
  CListWnd::Reset();
  // The path stays even when the file is no log file yet: the timer looks
  // at it again each second.
  m_path = path;
  // Kept even if the reading below fails, so a file that is not a log is parsed again only once
  // its size changes.
  m_size = size;
  std::vector<uint8_t> image;
  PRO2LOGHEADER header;
  size_t headerSize = 0;
  bool complete = false;
  if (size != kSizeUnknown && ReadWholeFile(path, image) &&
      ParsePro2LogHeader(image.data(), image.size(), header, headerSize)) {
    // Take the size of the image actually read: a writer may have added to
    // the file between the two looks.
    m_size = image.size();
    CPro2LogFileWalker walker(image.data(), image.size(), headerSize);
    Pro2LogEntry entry;
    // Next moves the walker past the record, so the start of a record has to be taken before the
    // call that reads it.
    size_t at = walker.Position();
    while (walker.Next(entry)) {
      m_offsets.push_back(uint32_t(at));
      at = walker.Position();
    }
    complete = true;
  }
  // Without a window there is nothing to redraw. With one, the list jumps to its end, where the
  // newest records are.
  if (m_hWnd) {
    Refresh();
    SendMessage(WM_VSCROLL, SB_BOTTOM);
  }
  StartTimer();
  return complete;
}

CString CPro2LogWnd::GetHeaderText() {
  return ToCString(z4::protolog::FileLogHeader(CProgramLogTexts::Get(), WeldSettings().UseGroups()));
}

BOOL CPro2LogWnd::Reset() {
  StopTimer();
  m_path.Empty();
  m_size = kSizeUnknown;
  m_offsets.clear();
  return CListWnd::Reset();
}

int CPro2LogWnd::GetLineCount() {
  return int(m_offsets.size());
}

// A range reaching past the last record is cut short and still succeeds. A measurement block lies
// directly behind its record, so it is read without another seek.
BOOL CPro2LogWnd::GetLines(int first, int count, CStringArray* lines) {
  if (!lines || first < 0 || count < 0 || m_path.IsEmpty()) return FALSE;
  const bool groups = WeldSettings().UseGroups();
  try {
    CFileObject file(m_path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    for (int i = first; i < first + count && i < int(m_offsets.size()); ++i) {
      file.Seek(LONG(m_offsets[i]), 0, FILE_BEGIN);
      PRO2LOGREC record;
      PRO2MEASUREBLOCK block;
      if (!file.Read(&record, sizeof record)) return FALSE;
      const bool values = record.kind == kRecValues;
      if (values && !file.Read(&block, sizeof block)) return FALSE;
      lines->Add(ToCString(
          z4::protolog::FileLogLine(CProgramLogTexts::Get(), groups, record, values ? &block : nullptr)));
    }
  } catch (CFileException* e) {
    e->Delete();  // the lines read so far stay
    return FALSE;
  }
  return TRUE;
}

BOOL CPro2LogWnd::OnLineClick(int line) {
  if (line < 0 || line >= int(m_offsets.size()) || m_path.IsEmpty()) return FALSE;
  try {
    CFileObject file(m_path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    char head[kHeaderCommonSize] = {};
    PRO2LOGREC record;
    PRO2MEASUREBLOCK block;
    // The file's head is read first because the device name stands there and not in the record.
    if (!file.Read(head, sizeof head)) return FALSE;
    file.Seek(LONG(m_offsets[line]), 0, FILE_BEGIN);
    if (!file.Read(&record, sizeof record) || record.kind != kRecValues) return FALSE;
    if (!file.Read(&block, sizeof block) || block.count == 0) return FALSE;
    // Samples that cannot all be read open no window.
    if (uint64_t(block.count) * 8 > file.GetSize()) return FALSE;
    // The product was checked in 64 bits against the file size, which also bounds this allocation.
    // In 32 bits a count of 0x20000000 would give 0 and pass.
    std::vector<uint8_t> samples(size_t(block.count) * 8);
    if (!file.Read(samples.data(), DWORD(samples.size()))) return FALSE;
    // Its pointers lead to locals of this method and are good for this call only; SeamValuesList
    // copies what they point to.
    SeamValues values;
    // One byte longer than the field, so a name that fills all 30 bytes still ends in a NUL.
    char name[31] = {};
    std::memcpy(name, head + offsetof(PRO2LOGHEADER, deviceName), 30);
    values.deviceName = name;
    values.time = record.time;
    values.part = record.part;
    values.groupBank = record.groupBank;
    values.partRecord = block.record;
    values.count = block.count;
    values.samples = samples.data();
    return OpenValuesWindow(values, WeldSettings().UseGroups()) != nullptr;
  } catch (CFileException* e) {
    e->Delete();
    return FALSE;
  }
}
