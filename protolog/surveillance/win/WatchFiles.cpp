/*
 * Keeps the log, the extension file and the index in step. An append writes the record, then its
 * entry if it has one, then an index value. A lookup goes from the log record through the index to
 * the entry and accepts it only when the entry's record copy equals the log record; otherwise
 * RebuildIndex walks the log and the extension file side by side. OpenHeld expects its caller to
 * hold the lock already, while OpenWatchFile takes it and leaves it to CloseWatchFile to release.
 */
#include "protolog/surveillance/win/WatchFiles.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "foundation/profile/DataPaths.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/FileHelpers.h"
#include "foundation/texts/Texts.h"
#include "resources/ResourceIds.h"

using namespace watchrec;

namespace watchfiles {
namespace {
Prompt g_prompt;
// Key of the lock that OpenWatchFile took; CloseWatchFile swaps it for 0 and unlocks with it.
std::atomic<DWORD> g_openKey{0};
}  // namespace

std::wstring LogPath() {
  return z4::GetDataFilePath(L"Paths", L"SurveillanceLog", L"Z4Watch.Bin");
}
std::wstring ExtensionPath() {
  return z4::GetDataFilePath(L"Paths", L"SurveillanceExt", L"Z4WatchExt.Bin");
}
std::wstring IndexPath() {
  return ExtensionPath() + L".ndx";
}

void SetPrompt(Prompt prompt) {
  g_prompt = std::move(prompt);
}

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
using FilePtr = std::unique_ptr<CFileObject>;

int Ask(const FileErrorInfo& info) {
  if (g_prompt) return g_prompt(info);
  return ShowFileOpError(info, AfxGetMainWnd(), false);
}

// A bad length comes without an exception, so the error info is filled in by hand, with the string
// id in osError.
FileErrorInfo SizeError(const std::wstring& path) {
  FileErrorInfo info;
  info.cause = FileErrorInfo::kGeneric;
  info.osError = IDS_INVALID_FILE_SIZE;
  info.fileName = path;
  info.message = (LPCWSTR)LoadResString(IDS_INVALID_FILE_SIZE);
  return info;
}

// Opens one of the files while the lock is held. On an error the user
// decides; with `drop` the lock is given up while the question is open (no
// write of the caller has happened yet) and taken again afterwards.
CFileObject* OpenHeld(DWORD access, Which which, CLockedCode* drop) {
  const std::wstring path = which == kLog ? LogPath() : ExtensionPath();
  // Each pass opens and checks the file afresh, because it may have changed while the user was
  // deciding.
  for (;;) {
    FileErrorInfo info;
    try {
      FilePtr f(new CFileObject(path.c_str(), access, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
      // Only the log consists of fixed-size records: 96 bytes pass as two records, 100 leave a
      // remainder of 4 and go to the prompt. An empty log passes too.
      if (which != kLog || f->GetSize() % kRecordSize == 0) return f.release();
      info = SizeError(path);
    } catch (CFileException* e) {
      info = FileErrorFromException(*e);
      e->Delete();
    }
    // The file object went out of scope with the try block, so no handle of this function is open
    // during the question or when the backup is moved.
    if (drop) drop->Unlock();
    const int answer = Ask(info);
    if (drop && !drop->Lock(CExecutionLock::kForever)) return nullptr;
    if (answer == kFileErrorRetry) continue;
    if (answer == kFileErrorBackup) {
      // Without a backup file this is a plain retry, and the question comes up again if the error
      // persists.
      const CString backup = GetBackupFileName(path.c_str());
      if (!backup.IsEmpty() && FileExists(backup)) {
        CFileObject b(backup, kReadWrite, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        b.MoveTo(path.c_str());
      }
      continue;
    }
    if (answer == kFileErrorIgnore)
      return new CFileObject(path.c_str(), access, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    return nullptr;  // the program is closing
  }
}

// Splits the offset into the two halves Seek takes: 0x100000030 becomes low 0x30 and high 1.
void SeekTo(CFileObject& f, uint64_t at) {
  f.Seek(LONG(uint32_t(at)), LONG(uint32_t(at >> 32)), FILE_BEGIN);
}

class CFileSource : public IWatchByteSource {
 public:
  // The size is read once, so Remaining holds only while the file does not change under the
  // source.
  explicit CFileSource(CFileObject& f) : m_file(f), m_size(f.GetSize()) {}
  void SeekTo(uint64_t at) {
    m_pos = at;
    ::watchfiles::SeekTo(m_file, at);
  }
  bool Read(void* buffer, size_t n) override {
    DWORD got = 0;
    const bool ok = m_file.Read(buffer, DWORD(n), &got);
    // Advances by the bytes really read, to stay level with the file pointer after a short read.
    m_pos += got;
    return ok;
  }
  // SeekTo accepts an offset past the end; the test then gives 0 instead of a wrapped, huge
  // number.
  uint64_t Remaining() override { return m_pos < m_size ? m_size - m_pos : 0; }
  uint64_t Position() const { return m_pos; }

 private:
  CFileObject& m_file;
  uint64_t m_size;
  uint64_t m_pos = 0;
};

// Every log record needs a value here, kNoEntry included, because a value's place in the index is
// its record number.
void AppendIndexEntry(uint64_t value) {
  try {
    CFileObject index(IndexPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL);
    index.Seek(0, 0, FILE_END);
    index.Write(&value, sizeof value);
  } catch (CFileException* e) {
    e->Delete();  // the next rebuild writes it
  }
}

// The index value of record `line` (kNoEntry without an index or past its end).
uint64_t IndexEntry(uint32_t line) {
  uint64_t value = kNoEntry;
  const std::wstring path = IndexPath();
  if (!FileExists(path.c_str())) return value;
  try {
    CFileObject index(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL);
    // The value of record 5 starts at byte 40.
    SeekTo(index, uint64_t(line) * 8);
    // A short read may have changed part of value, so it is set back.
    if (!index.Read(&value, sizeof value)) value = kNoEntry;
  } catch (CFileException* e) {
    e->Delete();
  }
  return value;
}

void ShowProgress(int percent, bool done) {
  if (done) {
    SetStatusBarText(0, IDS_WATCH_INDEX_PROGRESS, 100);
    SetStatusBarText(0, IDS_WATCH_READY);
  } else {
    SetStatusBarText(0, IDS_WATCH_INDEX_PROGRESS, percent);
  }
}

// Writes the index anew from the log and the extension file, in order; a
// record whose entry is not the next one in the extension file loses its
// data flags. Keeps the entry of record `line` when it is found.
bool RebuildIndex(CFileSource& ext, uint32_t line, WatchEntry& found,
                  const std::function<void(int, bool)>& progress) {
  // The old index is gone from here on. The new one gets one value per log record read, in log
  // order.
  CFileObject index(IndexPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL);
  // Opened for writing because flags may be cleared. No guard is passed: the caller has the
  // extension file open, so the lock must stay held during a question.
  FilePtr log(OpenHeld(kReadWrite, kLog, nullptr));
  if (!log) return false;
  // The lookup may have moved the source while trying the index value.
  ext.SeekTo(0);
  const uint64_t records = log->GetSize() / kRecordSize;
  std::vector<uint64_t> pending;
  auto flush = [&] {
    if (!pending.empty()) index.Write(pending.data(), DWORD(pending.size() * 8));
    pending.clear();
  };
  bool have = false;
  DWORD lastShown = GetTickCount();
  for (uint64_t i = 0; i < records; ++i) {
    WATCHREC r;
    if (!log->Read(&r, sizeof r)) break;
    uint64_t value = kNoEntry;
    if (r.flags & kHasData) {
      // Remembered so that a failed match can be undone. If record 0 has no data and record 1 has
      // 3 samples, the values are kNoEntry and 0, and record 2's entry is tried at 332.
      const uint64_t start = ext.Position();
      WatchEntry e;
      if (ReadWatchEntry(ext, e) && SameRecord(e.record, r)) {
        value = start;
        if (i == line) {
          found = std::move(e);
          have = true;
        }
      } else {
        // The same entry is offered to the next record with data, so one record without an entry
        // does not cost the later ones theirs.
        ext.SeekTo(start);
        r.flags &= uint8_t(~(kHasData | kCounted));
        // Steps back over the record just read. The high half of -1 makes the 64-bit distance -48;
        // the write then leaves the pointer at the next record.
        log->Seek(-LONG(kRecordSize), -1, FILE_CURRENT);
        log->Write(&r, sizeof r);
      }
    }
    pending.push_back(value);
    // Writes in blocks of 4096 values, 32 KB, instead of one write per record.
    if (pending.size() == 4096) flush();
    // The unsigned difference stays right when the tick count wraps.
    if (GetTickCount() - lastShown >= 1000) {
      lastShown = GetTickCount();
      // Record 250 of 1000 gives 25; records cannot be 0 inside the loop.
      progress(int(i * 100 / records), false);
    }
  }
  flush();
  progress(100, true);
  return have;
}

}  // namespace
}  // namespace watchfiles

using namespace watchfiles;

CExecutionLock& SurveillanceFileLock() {
  static CExecutionLock lock;
  return lock;
}

CFileObject* OpenWatchFile(DWORD access, Which which) {
  CLockedCode guard(&SurveillanceFileLock(), CExecutionLock::kForever);
  if (!guard.IsLocked()) return nullptr;
  CFileObject* f = OpenHeld(access, which, &guard);
  // The key leaves the guard here, so the lock outlasts this function.
  if (f) g_openKey = guard.DetachKey();
  return f;
}

void CloseWatchFile(CFileObject** file) {
  // After a failed open there is no file and no lock to give back, so callers may call this
  // regardless.
  if (!file || !*file) return;
  // The file is closed before the lock is released; otherwise the next holder could run into a
  // sharing error.
  delete *file;
  *file = nullptr;
  SurveillanceFileLock().Unlock(g_openKey.exchange(0));
}

BOOL AppendWatchRecord(const WATCHREC& record, const uint8_t* part, uint32_t count, const uint8_t* samples) {
  WATCHREC r = record;
  // Must come before both writes: the log and the entry have to hold the same bytes, or SameRecord
  // would reject the entry later.
  SettleDataFlags(r, part != nullptr, count, samples != nullptr);
  CLockedCode guard(&SurveillanceFileLock(), CExecutionLock::kForever);
  if (!guard.IsLocked()) return FALSE;
  BOOL ok = FALSE;
  uint64_t indexValue = kNoEntry;
  try {
    // Nothing is written yet, so the lock may be given up during a question.
    FilePtr f(OpenHeld(kReadWrite, kLog, &guard));
    if (!f) return FALSE;
    f->Seek(0, 0, FILE_END);
    ok = f->Write(&r, sizeof r);
    if (ok && (r.flags & kHasData)) {
      // The record is already in the log. Giving up the lock now would let another append come in
      // before this entry and break the common order RebuildIndex relies on.
      f.reset(OpenHeld(kReadWrite, kExtension, nullptr));
      ok = FALSE;
      if (f) {
        // Seek returns the new position, which is where the entry will start.
        indexValue = f->Seek(0, 0, FILE_END);
        const std::vector<uint8_t> entry = EncodeWatchEntry(r, part, count, samples);
        ok = f->Write(entry.data(), DWORD(entry.size()));
      }
    }
  } catch (CFileException* e) {
    e->Delete();
    ok = FALSE;
  }
  AppendIndexEntry(indexValue);
  return ok;
}

uint32_t CountWatchRecords() {
  uint64_t size = 0;
  // Declared outside the try block so that CloseWatchFile also releases the lock after an
  // exception.
  CFileObject* f = nullptr;
  try {
    f = OpenWatchFile(GENERIC_READ, kLog);
    if (f) size = f->GetSize();
  } catch (CFileException* e) {
    e->Delete();
  }
  CloseWatchFile(&f);
  const uint64_t n = size / kRecordSize;
  // The list counts its lines as int, so the number stops at the largest int.
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : uint32_t(n);
}

bool ReadWatchRecords(uint32_t first, uint32_t count, std::vector<WATCHREC>& records) {
  // Zeroed first: a read that ends at the end of the log leaves the remaining records as they are
  // here.
  records.assign(count, WATCHREC{});
  CFileObject* f = nullptr;
  bool ok = false;
  try {
    f = OpenWatchFile(GENERIC_READ, kLog);
    if (f) {
      SeekTo(*f, uint64_t(first) * kRecordSize);
      if (count) f->Read(records.data(), DWORD(count * kRecordSize));
      ok = true;
    }
  } catch (CFileException* e) {
    e->Delete();
  }
  CloseWatchFile(&f);
  if (!ok) records.clear();
  return ok;
}

bool FindWatchEntry(uint32_t line, WatchEntry& entry, const std::function<void(int, bool)>& progress) {
  CLockedCode guard(&SurveillanceFileLock(), CExecutionLock::kForever);
  if (!guard.IsLocked()) return false;
  try {
    WATCHREC r;
    {
      // The block closes the log again before the search goes on. RebuildIndex opens it for
      // writing, which this handle, sharing only reading, would prevent.
      FilePtr log(OpenHeld(GENERIC_READ, kLog, &guard));
      if (!log) return false;
      SeekTo(*log, uint64_t(line) * kRecordSize);
      if (!log->Read(&r, sizeof r)) return false;
    }
    if (!(r.flags & kHasData)) return false;
    FilePtr ext(OpenHeld(GENERIC_READ, kExtension, nullptr));
    if (!ext) return false;
    CFileSource source(*ext);
    const uint64_t at = IndexEntry(line);
    // An index entry past the end of the extension file is stale.
    if (at != kNoEntry && at < ext->GetSize()) {
      source.SeekTo(at);
      WatchEntry e;
      // The comparison catches an index value that points at another record's entry.
      if (ReadWatchEntry(source, e) && SameRecord(e.record, r)) {
        entry = std::move(e);
        return true;
      }
    }
    return RebuildIndex(source, line, entry, progress ? progress : ShowProgress);
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
}

bool ClearWatchLog() {
  {
    // The block ends the guard before AppendWatchRecord takes the lock itself.
    CLockedCode guard(&SurveillanceFileLock(), CExecutionLock::kForever);
    if (!guard.IsLocked()) return false;
    try {
      FilePtr log(OpenHeld(kReadWrite, kLog, &guard));
      if (!log || log->GetSize() == 0) return false;
      log->Delete();
      FilePtr ext(OpenHeld(kReadWrite, kExtension, nullptr));
      if (ext) ext->Delete();
      // CREATE_ALWAYS opens the index whether or not it exists, so a missing one is no error here.
      CFileObject index(IndexPath().c_str(), kReadWrite, FILE_SHARE_READ, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL);
      index.Delete();
    } catch (CFileException* e) {
      e->Delete();
    }
  }
  WATCHREC r{};
  char user[30] = {};
  DWORD size = sizeof user;
  GetLocalUserNameA(user, &size);
  // At most 30 of the 31 name bytes are filled, so the last one stays NUL.
  std::memcpy(r.name, user, strnlen(user, sizeof user));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  r.time = uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
  r.flags = kText;
  r.message = kMsgLogCleared;
  // Creates the log again with this single record; having no data, it gets kNoEntry in the index.
  AppendWatchRecord(r, nullptr, 0, nullptr);
  return true;
}
