#pragma once
// The workspace's stores on disk: the device and part pools with their
// presets, the default gases, the gas table and the older alarm and
// measurement files, loaded at start and saved at exit. A store whose file
// (or ".bak") held data that did not load is not saved over, so that two
// exits cannot rotate its only good copy away.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/locks/ExecutionLock.h"
#include "foundation/profile/Profile.h"
#include "foundation/ui/FileOpDlg.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/files/TableFiles.h"

class CLogFile;

// Asks the user what to do about a file error, and shows the warnings of a
// read. CDialogFilePrompt shows the file-error dialog and message boxes.
class IFilePrompt {
 public:
  virtual ~IFilePrompt() = default;
  // kFileErrorRetry, kFileErrorBackup or another answer.
  virtual int AskLoad(const FileErrorInfo& error) = 0;
  virtual int AskSave(const FileErrorInfo& error, const std::wstring& partial) = 0;
  virtual void Warn(const std::wstring& text) = 0;
};

class CDialogFilePrompt : public IFilePrompt {
 public:
  explicit CDialogFilePrompt(CWnd* owner = nullptr) : m_owner(owner) {}
  int AskLoad(const FileErrorInfo& error) override;
  int AskSave(const FileErrorInfo& error, const std::wstring& partial) override;
  void Warn(const std::wstring& text) override;

 private:
  CWnd* m_owner;
};

struct StorePaths {
  std::wstring devicePool, devicePreset, partPool, partPreset;
  std::wstring defaultGases, gasTable, legacyAlarms, legacyMeasures;
  std::wstring watch, watchExtension;
  // Every store under its default name in the program folder.
  static StorePaths Defaults();
};

struct SaveOptions {
  bool hasSelection = false;
  std::wstring selection;  // the selected item's path text
  int splitter = 0;
  bool deleteAlarms = false;
  // The surveillance log's own lock, held while its files are copied to
  // their backups, so that no record is half written in the copy; none:
  // copied without it.
  CExecutionLock* watchFileLock = nullptr;
  DWORD watchLockMs = 10000;  // not obtained in time: the backups stay as they are
};

enum class Store { kDevicePool, kPartPool, kGasTable, kCount };

class CWorkspaceStores {
 public:
  CWorkspaceStores(CWorkspaceModel& model, IFilePrompt& prompt, CLogFile* log, StorePaths paths = StorePaths::Defaults());

  // The default gas file: before the tree is built.
  bool LoadDefaultGases();
  // The load lines of tree building: presets and pools, the older files,
  // materials, default gases and the gas table, each failure logged.
  void LoadAll(const MaterialDescriptor* materials = nullptr, size_t materialCount = 0);
  bool ReadPool(PoolKind kind, const std::wstring& path, bool report, bool preset, uint32_t folder = 0);
  bool WritePool(PoolKind kind, const std::wstring& path, uint32_t folder = 0);  // empty path: the store
  bool LoadGasTable();
  bool SaveGasTable();
  bool ReadLegacy(LegacyKind kind);
  // Every store written back, the profile's "Ports", selection, splitter and
  // alarm option, and the surveillance files copied to their backups.
  void SaveAll(z4::CProfile& profile, const SaveOptions& options);

  bool Kept(Store store) const { return m_keep[int(store)]; }
  // "Ports": "local" and the remote computers ("HOST%d") in the tree's order.
  void SavePorts(z4::CProfile& profile);

 private:
  void Log(const wchar_t* type, unsigned id);
  void NoteFailedLoad(Store store, const std::wstring& path);
  bool Load(const std::wstring& path, bool report, const std::function<FileResult(const std::vector<uint8_t>&)>& parse,
            bool createMissing = true);
  bool Save(const std::wstring& path, const std::vector<uint8_t>& bytes, bool rotate);
  void FinishLegacy(LegacyKind kind);
  void CopyWatchFile(const std::wstring& path);

  CWorkspaceModel& m_model;
  IFilePrompt& m_prompt;
  CLogFile* m_log;
  StorePaths m_paths;
  bool m_keep[int(Store::kCount)] = {};
  // What the older files keep (blocks without a pool machine), once read.
  bool m_legacyRead[2] = {};
  std::vector<uint8_t> m_legacyLeft[2];
};
