/*
 * Moves the workspace's stores between disk and model, asking the user through the prompt when a
 * file operation fails. Load and Save hold the retry loops, and the methods for pools, gases and
 * older files supply the parsing or the bytes. LoadAll runs first and notes in m_keep which stores
 * failed to load and in m_legacyRead which older files were taken in; SaveAll relies on both to
 * decide what may be overwritten or deleted.
 */
#include "workspace/files/win/Stores.h"

#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "welddata/record/GasTable.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/Gases.h"

using namespace itemflags;

namespace {
// A text id of 0 stands for a file that ended too early and gets the fixed message; otherwise the
// id is used both for the message and as the error number.
FileErrorInfo InfoOf(const FileResult& r, const std::wstring& path, const CWorkspaceModel& model) {
  FileErrorInfo info;
  info.cause = r.cause == FileCause::kNotFound ? FileErrorInfo::kFileNotFound : FileErrorInfo::kGeneric;
  info.osError = LONG(r.textId);
  info.fileName = path;
  info.message = r.textId ? model.Text(r.textId) : std::wstring(L"The end of the file was reached too early.");
  return info;
}
}  // namespace

int CDialogFilePrompt::AskLoad(const FileErrorInfo& error) { return ShowFileOpError(error, m_owner, true); }

int CDialogFilePrompt::AskSave(const FileErrorInfo& error, const std::wstring& partial) {
  return ShowFileSaveError(error, m_owner, partial.empty() ? nullptr : partial.c_str());
}

void CDialogFilePrompt::Warn(const std::wstring& text) {
  MessageBoxW(m_owner ? m_owner->GetSafeHwnd() : nullptr, text.c_str(), L"Z4Tool", MB_OK | MB_ICONWARNING);
}

StorePaths StorePaths::Defaults() {
  using z4::GetDataFilePath;
  StorePaths p;
  p.devicePool = GetDataFilePath(L"Paths", L"Z4Pool", L"Z4Pool.Bin");
  p.devicePreset = GetDataFilePath(L"Paths", L"Z4PoolPreset", L"Z4Preset.BIN");
  p.partPool = GetDataFilePath(L"Paths", L"PartPool", L"PartPool.Bin");
  p.partPreset = GetDataFilePath(L"Paths", L"PartPoolPreset", L"PtPreset.BIN");
  p.defaultGases = GetDataFilePath(L"Paths", L"Z4DefGases", L"Z4DefGas.BIN");
  p.gasTable = GetDataFilePath(L"Paths", L"Gas", L"Z4GasTab.Bin");
  p.legacyAlarms = GetDataFilePath(L"", L"", L"Errors.Bin");
  p.legacyMeasures = GetDataFilePath(L"", L"", L"Messwert.Bin");
  p.watch = GetDataFilePath(L"", L"", L"Z4Watch.Bin");
  p.watchExtension = GetDataFilePath(L"", L"", L"Z4WatchExt.Bin");
  return p;
}

CWorkspaceStores::CWorkspaceStores(CWorkspaceModel& model, IFilePrompt& prompt, CLogFile* log, StorePaths paths)
    : m_model(model), m_prompt(prompt), m_log(log), m_paths(std::move(paths)) {}

void CWorkspaceStores::Log(const wchar_t* type, unsigned id) {
  // The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
  if (m_log) m_log->LogText(type, L"%s", m_model.Text(id).c_str());
}

namespace {
// A missing or empty file without a backup: a store never saved, which held
// nothing to lose and starts new without a word.
bool HeldNothing(const std::wstring& path) {
  const std::wstring bak = BackupNameOf(path);
  return StoreFileSize(path) == 0 && (bak.empty() || StoreFileSize(bak) == 0);
}
}  // namespace

// Sets the mark that makes SaveAll leave this store's files alone. Without it, a pool that failed
// to load would be overwritten by the nearly empty one in memory.
void CWorkspaceStores::NoteFailedLoad(Store store, const std::wstring& path) {
  if (!HeldNothing(path)) m_keep[int(store)] = true;
}

// Reads the file and hands the bytes to parse until it succeeds or the user gives up. Since parse
// can run several times, a failed run must leave the model as it found it; ReadPool and
// ReadLegacyFile undo their own additions for this reason.
bool CWorkspaceStores::Load(const std::wstring& path, bool report,
                            const std::function<FileResult(const std::vector<uint8_t>&)>& parse, bool createMissing) {
  if (path.empty()) return false;
  std::wstring current = path;
  bool onBackup = false;
  // A save stopped between moving the old file to ".bak" and the new one
  // into place leaves no file, or an empty one: the backup is the last good
  // content, read without making a file in its place.
  bool own = path == m_paths.devicePool || path == m_paths.partPool || path == m_paths.gasTable;
  std::wstring bak = BackupNameOf(path);
  if (own && StoreFileSize(path) == 0 && !bak.empty() && StoreFileSize(bak) > 0) {
    current = bak;
    onBackup = true;
  }
  for (;;) {
    std::vector<uint8_t> bytes;
    FileErrorInfo error;
    // A backup is read as it is: none is made where there was none.
    bool ok = ReadWholeFile(current, bytes, createMissing && !onBackup, error);
    if (ok) {
      FileResult r = parse(bytes);
      for (unsigned w : r.warnings) m_prompt.Warn(m_model.Text(w));
      if (r.ok) return true;
      // A failure with no cause ends the load without a dialog, as there is nothing to tell the
      // user.
      if (r.cause == FileCause::kNone) return false;
      error = InfoOf(r, current, m_model);
    }
    if (!report) return false;
    int answer = m_prompt.AskLoad(error);
    // Retry reads the same file again, which is the backup if the load has already switched to it.
    if (answer == kFileErrorRetry) continue;
    // The switch to the backup happens once; choosing it again while already on the backup ends
    // the load.
    if (answer != kFileErrorBackup || onBackup || bak.empty()) return false;
    current = bak;
    onBackup = true;
  }
}

bool CWorkspaceStores::Save(const std::wstring& path, const std::vector<uint8_t>& bytes, bool rotate) {
  for (;;) {
    FileErrorInfo error;
    if (WriteStoreFile(path, bytes, rotate, error)) return true;
    if (m_prompt.AskSave(error, path + L".tmp") != kFileErrorRetry) return false;
  }
}

bool CWorkspaceStores::ReadPool(PoolKind kind, const std::wstring& path, bool report, bool preset, uint32_t folder) {
  PoolReadOptions o{kind, report, preset};
  return Load(path, report, [&](const std::vector<uint8_t>& bytes) {
    return ::ReadPool(m_model, folder, bytes.data(), bytes.size(), o);
  });
}

bool CWorkspaceStores::WritePool(PoolKind kind, const std::wstring& path, uint32_t folder) {
  // An empty path means the program's own pool, whose old file is rotated into the backup; a given
  // path is an export and is written without rotation.
  bool own = path.empty();
  const std::wstring& target = own ? (kind == PoolKind::kDevices ? m_paths.devicePool : m_paths.partPool) : path;
  return Save(target, ::WritePool(m_model, folder, kind), own);
}

bool CWorkspaceStores::LoadDefaultGases() {
  // The block starts as the gases now in use and is set again only if the file replaced it. A
  // missing or empty file therefore returns false, though nothing went wrong.
  DefaultGasBlock block = CurrentGasBlock();
  bool replaced = false;
  bool ok = Load(m_paths.defaultGases, true, [&](const std::vector<uint8_t>& bytes) {
    return ParseDefaultGasFile(bytes.data(), bytes.size(), block, &replaced);
  }, false);
  if (ok && replaced) SetCurrentGasBlock(block);
  return ok && replaced;
}

bool CWorkspaceStores::LoadGasTable() {
  bool ok = Load(m_paths.gasTable, true, [&](const std::vector<uint8_t>& bytes) {
    return ReadGasTable(m_model, bytes.data(), bytes.size());
  });
  if (!ok) NoteFailedLoad(Store::kGasTable, m_paths.gasTable);
  return ok;
}

bool CWorkspaceStores::SaveGasTable() {
  std::vector<uint8_t> bytes = WriteGasTable(m_model);
  // With no gas items nothing is written, so the existing file and its backup stay as they are;
  // SaveAll logs its warning in this case too.
  if (bytes.empty()) return false;
  return Save(m_paths.gasTable, bytes, true);
}

bool CWorkspaceStores::ReadLegacy(LegacyKind kind) {
  const std::wstring& path = kind == LegacyKind::kAlarms ? m_paths.legacyAlarms : m_paths.legacyMeasures;
  int k = int(kind);
  bool missing = false;
  std::vector<uint8_t> bytes;
  FileErrorInfo error;
  // This first read sorts out a missing or empty file, which counts as success, before Load can
  // show a dialog.
  if (!ReadWholeFile(path, bytes, false, error, &missing)) return false;
  if (missing || bytes.empty()) return true;
  bool ok = Load(path, true, [&](const std::vector<uint8_t>& data) {
    LegacyResult r = ReadLegacyFile(m_model, data.data(), data.size(), kind);
    if (r.file.ok) {
      // Set only after a complete read, because FinishLegacy deletes or rewrites the file on the
      // strength of this flag.
      m_legacyRead[k] = true;
      m_legacyLeft[k] = std::move(r.left);
    }
    return r.file;
  }, false);
  return ok;
}

// The order matters. The older alarm and measurement blocks are matched to machines by name, so
// the device pool has to be in the model before them. The default gases come from the current
// block, so a gas file read with LoadDefaultGases takes effect here only if that call came
// earlier.
void CWorkspaceStores::LoadAll(const MaterialDescriptor* materials, size_t materialCount) {
  uint32_t devices = m_model.FindRoot(kDevicePool), parts = m_model.FindRoot(kPartPool);
  ReadPool(PoolKind::kDevices, m_paths.devicePreset, true, true, devices);
  if (!ReadPool(PoolKind::kDevices, m_paths.devicePool, true, false, devices)) {
    NoteFailedLoad(Store::kDevicePool, m_paths.devicePool);
    // A store that never held anything also fails to load on a first start, and this keeps that
    // case out of the log.
    if (!HeldNothing(m_paths.devicePool)) Log(L"WRN", 64250);
  }
  if (!ReadLegacy(LegacyKind::kAlarms)) Log(L"WRN", 64252);
  if (!ReadLegacy(LegacyKind::kMeasures)) Log(L"WRN", 64254);
  ReadPool(PoolKind::kParts, m_paths.partPreset, true, true, parts);
  if (!ReadPool(PoolKind::kParts, m_paths.partPool, true, false, parts)) {
    NoteFailedLoad(Store::kPartPool, m_paths.partPool);
    if (!HeldNothing(m_paths.partPool)) Log(L"WRN", 64256);
  }
  if (materials) AddDefaultMaterials(m_model, materials, materialCount);
  AddDefaultGases(m_model, CurrentGasBlock());
  if (!LoadGasTable() && !HeldNothing(m_paths.gasTable)) Log(L"WRN", 64260);
}

// To be called only once the device pool is on disk: until then the older file may be the only
// saved copy of the entries read from it.
void CWorkspaceStores::FinishLegacy(LegacyKind kind) {
  int k = int(kind);
  if (!m_legacyRead[k]) return;
  const std::wstring& path = kind == LegacyKind::kAlarms ? m_paths.legacyAlarms : m_paths.legacyMeasures;
  if (m_legacyLeft[k].empty()) {
    DeleteFileW(path.c_str());
    std::wstring bak = BackupNameOf(path);
    if (!bak.empty()) DeleteFileW(bak.c_str());
  } else {
    // The blocks no pool machine took stay in the file.
    FileErrorInfo error;
    WriteStoreFile(path, m_legacyLeft[k], true, error);
  }
  // Cleared so that a later SaveAll does not delete or rewrite the file again without a new read.
  m_legacyRead[k] = false;
}

void CWorkspaceStores::CopyWatchFile(const std::wstring& path) {
  // A lost or emptied surveillance file must not replace its good backup.
  if (StoreFileSize(path) == 0) return;
  std::wstring bak = BackupNameOf(path);
  if (bak.empty()) return;
  // CopyFileW fails on a read-only target, so the attribute is cleared first.
  SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_NORMAL);
  CopyFileW(path.c_str(), bak.c_str(), FALSE);
}

void CWorkspaceStores::SavePorts(z4::CProfile& profile) {
  profile.WriteInt(L"Ports", L"local", 0);
  profile.WriteString(L"Ports", L"HOST0", nullptr);
  int next = 0;
  const CTreeMgr& store = m_model.Store();
  // The walk ends at the first child whose flags are not exactly kComputerItem, so computers
  // placed after another kind of item are not written.
  for (uint32_t c = store.GetChildItem(m_model.Workplace());
       c != kTreeItemNone && store.GetItemFlags(c) == kComputerItem; c = store.GetNextSiblingItem(c)) {
    uint32_t size;
    const uint8_t* p = store.Payload(c, &size);
    if (!p || size != sizeof(ComputerRecord)) continue;
    const auto* rec = reinterpret_cast<const ComputerRecord*>(p);
    // This address marks the local computer. It sets the "local" entry and uses up no HOST number,
    // so the numbering stays without gaps.
    if (rec->ipv4 == 0xFFFFFFFF) {
      profile.WriteInt(L"Ports", L"local", 1);
      continue;
    }
    // The address is printed byte by byte in memory order: the value 0x0100007F is stored as 7F 00
    // 00 01 and gives 127.0.0.1.
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&rec->ipv4);
    wchar_t key[16], value[64];
    swprintf(key, 16, L"HOST%d", next++);
    swprintf(value, 64, L"%u.%u.%u.%u:%u", a[0], a[1], a[2], a[3], unsigned(rec->tcpPort));
    profile.WriteString(L"Ports", key, value);
  }
  // The remaining keys up to HOST199 get null, so hosts of a longer earlier list do not stay
  // behind; with three hosts this covers HOST3 to HOST199.
  for (int i = next; i < 200; ++i) {
    wchar_t key[16];
    swprintf(key, 16, L"HOST%d", i);
    profile.WriteString(L"Ports", key, nullptr);
  }
}

void CWorkspaceStores::SaveAll(z4::CProfile& profile, const SaveOptions& options) {
  if (options.hasSelection) profile.WriteString(L"Setup", L"LastSelectedItemName", options.selection.c_str());
  // A store that did not load keeps its files as they are.
  bool parts = !m_keep[int(Store::kPartPool)] && WritePool(PoolKind::kParts, L"");
  // The warning covers both cases: the store was held back after a failed load, or its write
  // failed.
  if (!parts) Log(L"WRN", 64257);
  bool devices = !m_keep[int(Store::kDevicePool)] && WritePool(PoolKind::kDevices, L"");
  if (!devices) Log(L"WRN", 64251);
  // The older files are finished only after the pool that now holds their entries was written;
  // otherwise they stay and can be read again at the next start.
  if (devices) {
    FinishLegacy(LegacyKind::kAlarms);
    FinishLegacy(LegacyKind::kMeasures);
  }
  if (m_keep[int(Store::kGasTable)] || !SaveGasTable()) Log(L"WRN", 64261);
  SavePorts(profile);
  {
    // Without the lock in time the backups stay as they were: nothing is lost.
    CLockedCode guard(options.watchFileLock, options.watchLockMs, options.watchFileLock != nullptr);
    // With no lock given the files are copied straight away; with one, only if it was obtained
    // within watchLockMs.
    if (!options.watchFileLock || guard.IsLocked()) {
      CopyWatchFile(m_paths.watch);
      CopyWatchFile(m_paths.watchExtension);
    }
  }
  profile.WriteInt(L"Setup", L"Z4ErrorAutoDelete", options.deleteAlarms ? 1 : 0);
  profile.WriteInt(L"MAIN_WINDOW", L"SPLITTER", options.splitter);
}
