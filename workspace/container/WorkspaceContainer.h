#pragma once
// The device workspace window: the tree of computers, ports, machines, pools
// and lists on the left, the view of the selected item on the right, a
// splitter between them. It owns the data model and its stores, keeps the
// computers' port nodes in step with their servers, and takes the
// workspace's commands before the main frame does.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "devicelink/client/Z4ToolClient.h"
#include "workspace/files/DataFiles.h"
#include "workspace/files/win/Stores.h"
#include "workspace/model/WorkspaceModel.h"
#include "workspace/views/win/PrintSelection.h"

class CLogFile;
class Z4_COM_Thread;
struct Z4_COM_STATUS;
class CSchweissView;
class CFolderView;
class CUndoBuffer;
class CBusyWork;
namespace z4 {
class CProfile;
}
namespace reports {
struct Labels;
struct Report;
}  // namespace reports

// What the workspace window needs from the program around it.
struct WorkspaceSetup {
  StorePaths paths = StorePaths::Defaults();
  CLogFile* log = nullptr;          // the activity protocol (also shown as the log view)
  z4::CProfile* profile = nullptr;  // "Ports", "Setup", "MAIN_WINDOW"; none: defaults
  IFilePrompt* prompt = nullptr;    // none: the file-error dialog
  // The pipe client of the servers; none: CZ4ToolClient::Global() when asked.
  std::function<CZ4ToolClient*()> client;
  std::function<std::wstring(unsigned)> texts;  // string table; none: English
  bool useGroups = true;                        // "Z4UseGroups"
  bool germanTexts = false;                     // the program speaks German ("deutsch")
  bool addThisComputer = true;                  // "Ports" / "local"
  // The program's small image list, copied for the tree; none: loaded here.
  HIMAGELIST smallImages = nullptr;
  // Keeps what a port's watch task reported (message 1827: its bytes and
  // size) in the surveillance log; none: the reports are dropped.
  std::function<void(const uint8_t* report, size_t size)> watchReport;
  // The surveillance log's window as the right-pane view, created as a
  // child with the id; none: a stand-in view.
  std::function<std::unique_ptr<CWnd>(CWnd* parent, UINT id, const RECT& rect)> watchView;
  // The surveillance log's file lock, held while saving copies its files.
  CExecutionLock* watchFileLock = nullptr;
  // Machine backups: the archives' password and their writer (0, or the id
  // of the failure's text); none: backup and restore do nothing.
  std::function<std::string()> backupPassword;
  std::function<UINT(const wchar_t* file, const uint8_t* image)> writeBackup;
  // The picture that stands on the screen while the closing window saves
  // its stores, up as long as the returned object lives; none: nothing shown.
  std::function<std::shared_ptr<void>()> closingSplash;
  // The passwords of data files, Orbit data files and firmware updates;
  // empty while one is not set (its files are then refused).
  std::function<std::string(datafiles::Password)> dataPassword;
};

class CWorkspaceContainer : public CWnd, public IWorkspaceWindows, public IPrintSelection {
  DECLARE_DYNAMIC(CWorkspaceContainer)
 public:
  static constexpr UINT kTreeId = 59648;
  static constexpr UINT WM_SERVER_INFO = WM_USER + 805;
  static constexpr UINT kPollTimer = 1022;
  static constexpr UINT kRefreshTimer = 1023;
  static constexpr UINT kDeleteCommand = 34029;
  static constexpr UINT kDeleteAlarmsCommand = 34037;
  // An empty pane below the view, shown and hidden by a command no menu or
  // key carries.
  static constexpr UINT kLowerPaneCommand = 1339, kLowerPaneId = 59775;
  static constexpr int kLowerPaneHeight = 150;
  CWnd* LowerPane() const { return m_lowerPane.get(); }
  static constexpr UINT kNetConfigCommand = 34042;
  static constexpr UINT kWatchConfigCommand = 34080;
  // Missed polls in a row after which a computer loses its port nodes.
  static constexpr int kMissesBeforeDrop = 3;

  explicit CWorkspaceContainer(WorkspaceSetup setup);
  ~CWorkspaceContainer() override;

  BOOL CreateContainer(CWnd* parent, UINT id);

  CWorkspaceModel& Model() { return m_model; }
  CWorkspaceStores& Stores() { return *m_stores; }
  HWND Tree() const { return m_tree.m_hWnd; }
  CWnd* View() const { return m_view.get(); }
  HTREEITEM TreeItemOf(uint32_t item) const;
  uint32_t StoreItemOf(HTREEITEM tree) const;

  // Shows the item's new subtree (after data was added below parent) in the tree.
  void ShowSubtree(uint32_t parent);
  bool SelectItem(uint32_t item);
  uint32_t Selection() const { return m_shown; }
  bool DeleteAlarmsOption() const { return m_deleteAlarms; }
  // The main window's Read Only: the shown record is stored first, then
  // the program's flag is set and the selection shown again under it.
  void SwitchReadOnly(bool on);

  // Computers and ports.
  static constexpr size_t kMaxComputers = 200;
  // The right to connect to and disconnect from servers.
  static constexpr DWORD kConnectRight = 0x04;
  uint32_t AddComputer(uint32_t ipv4, uint16_t tcpPort);
  size_t ComputerCount() const;
  // findAll: every port the server has is shown and scanned as new; asked
  // for while a check runs, it follows that check.
  void StartServerCheck(uint32_t computer, bool findAll = false);
  // Server check threads not yet joined (a finished one is joined by the next poll).
  size_t ServerCheckThreads() const { return m_workers.size(); }
  // newPort: the server reported the port for the first time.
  uint32_t AddPort(uint32_t computer, unsigned com, bool newPort = false);
  // Polls in a row the computer's server did not answer.
  int Misses(uint32_t computer) const {
    auto it = m_misses.find(computer);
    return it == m_misses.end() ? 0 : it->second;
  }

  // Ports and their machines (PortTasks.cpp).
  static constexpr UINT kInitWaitTimer = 1024;
  // An init result that never comes gives the window back after this.
  static constexpr UINT kInitWaitMs = 30000;
  // Winding down the port jobs never blocks the exit for longer.
  static constexpr DWORD kPortJobsLimitMs = 15000;
  // (Re)opens the port at or above the item; false when nothing was posted.
  bool ScanPort(uint32_t item, bool newPort);
  // The init result: type 0 for a failure.
  void SetPortMode(uint32_t port, uint32_t type, bool newPort);
  // Replaces the machine node by a busy one and receives the whole machine;
  // direct: from the machine on the port itself (all-zero address); made:
  // the new node.
  bool ReceiveDevice(uint32_t item, bool direct = false, uint32_t* made = nullptr);
  // The port's machine node: a record (or only a settings block) or a
  // zeroed one named "unknown"; replace is deleted first.
  uint32_t AddDevicePlaceholder(uint32_t port, uint32_t replace, int image, int overlay,
                                const DeviceRecord* record);
  // Cancels measuring, surveillance and scans and waits, pumping messages,
  // until no task of the thread (all ports when null) is unfinished; false
  // when the limit ran out first.
  bool WaitForPortJobs(Z4_COM_Thread* thread, DWORD limitMs = kPortJobsLimitMs);
  Z4_COM_Thread* PortThread(uint32_t port) const;
  size_t PortThreadCount() const { return m_portThreads.size(); }
  // "COM%i" for this computer, else "COM%i@%s:%d".
  static std::wstring PortKey(const PortRecord& port);
  void SavePortOptions(const PortRecord& port, bool withOptions);
  // The item of the folder view's selection when it has the focus, else the tree caret.
  uint32_t FocusedItem() const;
  // Marks a machine's settings as last changed here, now, by this user.
  static void StampDeviceSettings(DeviceSettingsBlock& settings);

  // A machine saved whole into a backup archive and written back from one
  // (BackupCommands.cpp): each asks for its file, then posts its transfer.
  static constexpr UINT kBackupCommand = 34058, kRestoreCommand = 34059;
  bool CanBackUp(uint32_t item);
  bool BackupDevice();
  bool RestoreDevice();

  // Data files, Orbit data and firmware updates sent to a port's machine
  // (DataFileCommands.cpp): each asks for its file in a dialog that looks
  // into it, checks it again and posts its transfer.
  static constexpr UINT kSendDataFileCommand = 34043, kUpdateFirmwareCommand = 34007,
                        kOrbitInfoCommand = 34066;
  static constexpr UINT kFirmwareNoteMessage = WM_USER + 830;
  bool CanSendDataFile(uint32_t item);
  bool CanUpdateFirmware(uint32_t item);
  bool SendDataFile();
  bool UpdateFirmware();
  void ViewOrbitFileInfo();
  size_t OrbitSendsUnderWay() const { return m_orbitSends.size(); }

  // Export (ExportCommands.cpp): a machine as a pool file or as an HTML,
  // text or CSV document of its sheets; pool folders, a part and the gas
  // list as binary files; alarm and measure lists and the surveillance log
  // as reports (ReportCommands.cpp).
  static constexpr UINT kExportCommand = 34074;
  bool CanExport(uint32_t item) const;
  void OnExport();
  // Reports of what the right pane shows; false when the file was not written.
  bool WriteHtmlReport(const std::wstring& path);
  bool WriteTextReport(const std::wstring& path);
  bool WriteCsvReport(const std::wstring& path);

  // Import (ImportCommands.cpp): machines, parts, gas tables and pool files
  // chosen in the open dialog or dropped on the tree (TreeFileDrops.cpp);
  // false, with why, for a file refused (the tree and the pools unchanged).
  static constexpr UINT kImportCommand = 34040;
  void OnImport();
  bool ImportFiles(std::wstring* why);
  bool ImportPoolFile(const std::wstring& path, std::wstring* why = nullptr);
  void NormalizeImportedItems(uint32_t item);

  // Editing the tree (TreeEditing.cpp, TreeMenus.cpp).
  static constexpr UINT kReopenEditorMessage = WM_USER + 820;
  // The context menu of the item, as it would be shown (the caller destroys it).
  HMENU BuildContextMenu(uint32_t item) const;
  // The longest name the label editor takes for the item; 0: not renamed.
  int NameLimit(uint32_t item) const;
  // Renames as the label editor does; false when refused.
  bool RenameItem(uint32_t item, std::wstring text);
  bool CanDelete(uint32_t item) const;
  // The Delete command on the focused item.
  void OnDelete();

  // Copy, cut and paste of machines and parts on the focused item
  // (ClipboardCommands.cpp). Cut moves the item into the recycle bin.
  bool CanCopy() const;
  bool CanCut() const;
  bool CanPaste();
  bool OnEditCopy();
  bool OnEditCut();
  bool OnEditPaste();

  // Drops: items copied and moved with everything below them
  // (ItemCopies.cpp). What dropping source on target does (0 nothing,
  // 1 move, 2 copy, 4 apply, 5 copy onto it); ctrl: the Ctrl key is down.
  bool MayDrag(uint32_t item);
  int QueryDrop(uint32_t source, uint32_t target, bool ctrl) const;
  // Carries the drop out (into the bin after asking); false when nothing changed.
  bool DropItem(uint32_t source, uint32_t target, bool ctrl);
  // The copy below target; none when nothing was made or the copy went again.
  uint32_t CopySubtree(uint32_t target, uint32_t source);
  bool MoveSubtree(uint32_t target, uint32_t source);
  // Asks about a copy whose name an item beside it has: 0 the copy went
  // (cancelled, or it replaced that item: *replaced), 1 kept, 2 kept and
  // to be renamed.
  int ResolveNameClash(uint32_t made, bool* replaced = nullptr);

  // A machine's alarms and measure values, continuous measuring and the
  // port's surveillance (ListTransfers.cpp, BackgroundWork.cpp).
  static constexpr UINT kContinuousMeasuringCommand = 34038, kSurveillanceCommand = 34079;
  bool ReceiveAlarms(uint32_t list);
  bool ReceiveMeasureValues(uint32_t list, bool startMeasuring);
  bool StartSurveillance(uint32_t port);
  bool StopSurveillance(uint32_t port);
  void OnContinuousMeasuring();
  void OnSurveillance();
  // True, with the status-bar error, while protocol logging runs on the item's port.
  bool IsPortLogging(uint32_t item);

  // Parts, directories and whole machines to and from a port's machine
  // (MachineTransfers.cpp): each posts one task and marks the item busy
  // until its result; part number 0 takes the position from the item.
  bool ReceivePart(uint32_t part, unsigned bank, unsigned group, unsigned number);
  bool SendPart(uint32_t part, unsigned bank, unsigned group, unsigned number);
  bool SendDirectory(uint32_t machine);
  // The source machine's image to the target machine of a port, which keeps
  // its network identity (and on a device network its address).
  bool SendDevice(uint32_t target, uint32_t source);
  void OnReceive();
  void OnSend();
  // The source item's data onto the target: sent when the target is a
  // port's machine, else copied in place (text lines rebuilt on request).
  bool CopyOntoItem(uint32_t target, uint32_t source, bool rebuildText, bool deleteSource, bool settingsOnly);
  bool StoreDeviceRecord(uint32_t item, const DeviceRecord& record, uint32_t flags);
  // A material or gas entry dropped on a part goes into its record, or into
  // the sheet when the part is shown (MaterialEntries.cpp); false when refused.
  bool ApplyEntry(uint32_t part, uint32_t entry);
  // Shows an item marked busy anew once the code that marked it has returned.
  static constexpr UINT kReselectMessage = WM_USER + 821;
  // Posted when an item still to be received is selected: its receive
  // starts once the selection has settled.
  static constexpr UINT kReceiveSelectedMessage = WM_USER + 823;
  void ReceiveSelected(uint32_t item);
  // Posted for a received item that holds parts of the older data software:
  // the warning, once the result's handling is over (OlderData.cpp).
  static constexpr UINT kOlderDataMessage = WM_USER + 822;
  static bool MadeByOlderSoftware(const uint8_t* part);
  static bool ImageHoldsOlderParts(const uint8_t* image);
  void WarnOlderData();

  // IWorkspaceWindows.
  uint32_t ShownItem(int* sheetKind) const override;
  bool ShownRecord(uint8_t out[256]) override;
  bool ShownGasEntry(GasEntry& out) override;
  bool ShownMaterial(uint8_t out[32]) override;
  void StoreShownEdits() override;
  void ItemChanged(uint32_t item) override;
  void Reselect(uint32_t item) override;
  void SortChildren(uint32_t parent) override;
  void ReleasePayload(uint32_t item, uint32_t flags, void* payload) override;
  void Progress(unsigned percent) override;
  void ShowStatus(const std::wstring& text) override;
  // The difference marks of a port's machine changed: its directory, which
  // holds them, goes to the machine once the comparison is over.
  void DirectoryChanged(uint32_t machine) override;
  static constexpr UINT kDirectoryDueMessage = WM_USER + 826;
  void SendDueDirectory(uint32_t machine);
  // Machines whose directory is due; a directory sent meanwhile holds the marks.
  std::vector<uint32_t> m_directoryDue;

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  // Printing the shown item on one page and saving it as a picture
  // (WorkspacePrinting.cpp).
  static constexpr UINT kPrintCommand = 34076, kSaveGraphicsCommand = 34039;
  CMeasureWnd* MeasureWindow() override;
  CSchweissView* RecordView() override;
  bool MachineRecord(DeviceRecord& out) override;
  std::wstring ItemTitle() override;
  std::wstring ItemName() override;
  bool PartPosition(int* bank, int* group, int* part) override;
  bool CanPrintShown();
  bool CanSaveShown();
  void SetPictureSaving(PictureSaving saving) { m_pictureSaving = std::move(saving); }

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  enum class ViewKind { kNone, kFolder, kRecord, kLog, kAlarm, kMeasure, kWatch };
  struct ServerAnswer;
  struct AnswerGate;

  int OnCreate();
  void OnDestroy();
  void Layout();
  void ToggleLowerPane();
  void OnSelectionChanged(uint32_t item);
  void OnTreeCommand(WPARAM code, uint32_t item);
  // A check's thread: registers with the server when asked, reads its
  // ports and posts the answer to the window while it takes answers.
  static void CheckServer(std::shared_ptr<AnswerGate> gate, CZ4ToolClient::Hold client,
                          std::unique_ptr<ServerAnswer> answer, bool registerFirst,
                          std::shared_ptr<std::atomic<bool>> done);
  void OnServerInfo(ServerAnswer* answer);
  // An answer no check of a computer waits for: what its check took is released.
  void ReleaseStaleAnswer(const ServerAnswer& answer);
  void DropServerAnswers();  // the answers still queued, at the window's end
  void OnPollTimer();
  void DeletePortNodes(uint32_t computer);
  // The port's machine shows whether protocol logging runs on the port.
  void ShowPortLogging(uint32_t port, bool logging);
  // The profile's remote computers (ProfileComputers.cpp); entries that
  // name no server are written back after saving.
  void AddProfileComputers();
  void KeepUnreadComputers();
  void DeleteItem(uint32_t item);

  // The tree control mirrors the store.
  void InsertTreeItems(uint32_t item, HTREEITEM parent);
  void ForgetTreeItems(uint32_t item);
  // Bank nodes ("Block %02d") of a machine with more than one bank: tree
  // nodes only, parameter 0, holding the tree nodes of the bank's groups.
  bool ShowsBanks(uint32_t machine) const;
  int BankOfNode(HTREEITEM node) const;  // -1 for any other node
  // The bank node a group's tree node goes under (made when missing);
  // null when the group's machine shows no banks. known: the machine's bank
  // nodes by bank while its new node is being filled, kept up to date here
  // instead of searching the tree.
  HTREEITEM BankNodeFor(uint32_t group, HTREEITEM machineNode, HTREEITEM* known = nullptr);
  // A message handled by the tree control itself, passed to its own
  // procedure directly (see WorkspaceContainer.cpp).
  LRESULT CallTreeControl(UINT msg, WPARAM wParam, LPARAM lParam);
  void RefreshBankOverlay(HTREEITEM bank);
  static int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM self);

  // Right pane.
  bool ReplaceView(ViewKind kind);
  void ShowFolderView();
  void ShowRecordView(uint32_t item);
  // The item's port shows its records read-only: measuring (parts),
  // marked by its server, or its machine stays locked.
  bool PortKeepsRecord(uint32_t item) const;
  // Tells the user that a change to an item of a pool whose file did not
  // load stays unsaved.
  void NoteKeptPool(uint32_t item);
  // The item belongs to such a pool.
  bool InKeptPool(uint32_t item) const;
  // The part's machine shows the smaller program set (models 49 and 56).
  bool ReducedProgramSet(uint32_t part) const;
  void ShowMaterialView(uint32_t item);
  // Stores the shown material's edits; true when a change was stored.
  bool CommitMaterial(uint32_t item);
  // Fills the alarm list or the measurement window with the list item's payload.
  void ShowListPayload(uint32_t item);
  bool CommitView();
  // The shown record against its companion (ShownRecordCommands.cpp): the
  // companion's record as the sheet's reference copy; the sheet stored onto
  // the companion after asking (the sheet's store request); Apply, Auto
  // name and "Mark Subitems Unchanged".
  void RefreshReference();
  bool ConfirmReplace(uint32_t target, uint32_t source);
  bool StoreShownRecord();
  bool OnRecordCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // Apply over the measurement window of a port's list whose machine is in
  // the Z4 pool: the seam chosen in its record list (-1 none, and when Apply
  // has nothing to move) goes to the pool machine's list.
  int ApplicableMeasureRecord() const;
  void ApplyMeasures();
  bool StorePartRecord(uint32_t item, const PartRecord& record, uint32_t flags);
  // Parts of a port's machine whose record holds a change of the user's
  // that no successful send has taken to the machine yet. A part that
  // arrives from the machine over such a record keeps it as an undo step.
  std::unordered_set<uint32_t> m_unsentEdits;
  void TakeArrivedPart(uint32_t item, uint32_t flags, unsigned number, PartRecord& stored,
                       const uint8_t received[256]);
  // A machine read again whole (KeptEdits.cpp): its parts with unsent
  // changes are held, each with its position and the user's record and
  // undo buffer, by the placeholder node that waits for the image, and
  // taken as arriving parts when the image has made the machine's nodes.
  struct HeldPart {
    unsigned bank = 0, group = 0, number = 0;
    PartRecord record{};
  };
  std::unordered_map<uint32_t, std::vector<HeldPart>> m_heldParts;
  // The machine's node replaced by a placeholder (AddDevicePlaceholder)
  // for a read of the whole machine; what it held goes along.
  uint32_t ReplaceForRead(uint32_t port, uint32_t machine, int image, const DeviceRecord& record);
  std::vector<HeldPart> HoldUnsentParts(uint32_t machine);
  std::vector<HeldPart> TakeHeldParts(uint32_t machine);
  void KeepHeldParts(uint32_t machine, std::vector<HeldPart>& held);
  void ReleaseHeldParts(std::vector<HeldPart>& held);
  // A port opened anew: what its machines held waits, by their addresses,
  // for the placeholders the port's mode makes.
  struct HeldMachine {
    uint8_t node = 0, channel = 0;
    std::vector<HeldPart> parts;
  };
  std::unordered_map<uint32_t, std::vector<HeldMachine>> m_heldAtPort;
  void HoldPortMachine(uint32_t port, uint32_t machine);
  void HandOnHeldMachines(uint32_t port, bool bus);
  std::wstring PathText(uint32_t item) const;
  LRESULT OnRecordRequest(WPARAM code, LPARAM argument);
  CZ4ToolClient* Client() const;
  bool OnPrintCommands(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

  // Port task threads and their results (PortTasks.cpp).
  LRESULT OnDeviceStatus(WPARAM result, Z4_COM_STATUS* status);
  LRESULT OnDeviceData(uint8_t* task);
  void StopPortThreads(uint32_t item);  // every port at or below the item
  void InitDone(uint32_t port);
  void DropPortMessages();
  // The item's port thread for a transfer, with the machine's address;
  // null when the port, thread or address is missing, the machine stays
  // locked or the port is logging.
  // Without unlockAndLogging the lock and logging checks are left out.
  Z4_COM_Thread* TransferThread(uint32_t item, uint8_t address[3], bool unlockAndLogging = true);
  // Results of tasks 0x8001 (failing part), 0x8003, 0x8004 and 0x8005.
  LRESULT OnTransferResult(const uint8_t* copy);
  void SelectFailingPart(uint32_t machine, const uint8_t* block);
  void RelabelServerMachine(uint32_t item, const DeviceSettingsBlock& settings);
  bool OnTransferCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // Busy for a transfer: the item may be neither cut nor copied until its
  // result comes; a successful one gives back what the mark took.
  void MarkBusy(uint32_t item, int image);
  uint32_t TakeBackBusyMark(uint32_t item);
  std::unordered_map<uint32_t, uint32_t> m_takenByBusy;
  void OnListResult(const uint8_t* copy);
  LRESULT OnMeasureValues(uint32_t list, uint8_t* record);
  void ShowListAgain(uint32_t list);
  bool OnBackgroundCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  bool OnPortCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  bool OnPortOptionCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // Backup and restore (BackupCommands.cpp).
  bool OnBackupCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // After a whole-machine receive: writes the archive a backup asked for;
  // the id of the activity protocol's text for the receive.
  UINT FinishBackup(uint32_t item, const uint8_t* task);
  // The machine node of a port replaced by a busy one for a whole-machine
  // transfer (the settings block kept); posted: whether its task went out.
  uint32_t ReplaceMachineForSend(uint32_t item);
  void MarkSendPosted(uint32_t machine, bool posted);
  // Data files and firmware (DataFileCommands.cpp).
  bool OnDataFileCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // The item is a port's machine with no transfer running, on a port whose
  // machines take files.
  bool IdlePortMachine(uint32_t item, PortRecord& port, DeviceRecord& record);
  // The item's port thread when the machine is unlocked and the port not logging.
  Z4_COM_Thread* UnlockedPortThread(uint32_t item, PortRecord& port, uint32_t& portItem);
  // Device errors that mean the machine itself is not usable now.
  static bool IsMachineError(uint8_t error);
  // The password in force, or empty after telling the user that it is not set.
  std::string DataPassword(datafiles::Password password);
  bool SendOrbitData(uint32_t item, uint32_t port);
  bool SendMachineDataFile(uint32_t item, uint32_t port);
  // A port of another computer: the user closes and opens the machine's key lock.
  bool WaitForKeyLock(const PortRecord& port);
  void OnOrbitSent(const uint8_t* task);
  void OnDataFileResult(const uint8_t* task);
  // Export of the focused item to a file the user chooses (ExportCommands.cpp).
  bool OnExportCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  bool ExportBinary(uint32_t item);
  bool ExportDevice(uint32_t machine);
  // The machine's sheets as a document: 2 HTML, 3 text, 4 CSV.
  // The machine's sheets as a document; each sheet is a step of the busy work.
  std::wstring MachineDocument(uint32_t machine, int format, CBusyWork* busy = nullptr);
  // Reports "Export failed!" for a write that did not land.
  bool ExportWritten(bool written);
  // A UTF-16 document written beside its name and moved in.
  static bool WriteDocument(const std::wstring& path, const std::wstring& text);
  // Reports of lists (ReportCommands.cpp): the shown list's, as its dialog chose.
  static bool IsReportedList(uint32_t flags);
  bool ExportList(uint32_t item);
  std::wstring DisplayName(uint32_t item) const;
  reports::Labels ReportLabels() const;
  // The report of the shown view, its tables in the format (1 HTML, 2 text, 3 CSV).
  reports::Report GatherReport(int format);
  // Import (ImportCommands.cpp, TreeFileDrops.cpp).
  bool OnImportCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  void ReportImportFailure(const std::wstring& why);
  std::wstring ImportRefusal(const std::wstring& path, unsigned textId) const;
  bool ImportMachine(const std::vector<uint8_t>& shortImage, std::wstring* why);
  bool ImportPart(const std::vector<uint8_t>& record, std::wstring* why);
  bool ImportPoolFolder(const std::wstring& path, const std::vector<uint8_t>& bytes, PoolKind kind,
                        std::wstring* why);
  bool ImportZ4gData(const std::wstring& path, std::wstring* why);
  // Shows a machine or part taken into its pool, brought up to date, and saves the pool.
  bool TakeImportedItem(uint32_t made, PoolKind pool, std::wstring* why);
  void SaveImportedPool(PoolKind pool);
  void AcceptFileDrops();
  // The tree's keys and font (TreeKeys.cpp).
  // A caret moved by keyboard is shown once it has rested this long; the
  // timer is the tree's own.
  static constexpr UINT_PTR kSelectionSettleTimer = 1;
  static constexpr UINT kSelectionSettleMs = 55;
  // Shows the tree's caret at once (the settle timer's end, or Enter).
  void SettleSelection();
  void SetupTreeKeys();
  void SetTreeFont();
  void TabFromTree(bool back);
  static LRESULT CALLBACK TreeKeyProc(HWND tree, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
  void OnDropFiles(WPARAM drop);  // the HDROP of WM_DROPFILES
  static LRESULT CALLBACK TreeDropProc(HWND tree, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  // Connect (ConnectCommands.cpp).
  bool OnConnectCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // Disconnect, the computer menu's port items and Find all (ComputerCommands.cpp).
  bool OnComputerCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  void DisconnectComputer(uint32_t computer);
  // Closes the port node: its profile value marks it closed.
  void ClosePortNode(uint32_t computer, uint32_t port);

  // Tree editing (TreeEditing.cpp, TreeMenus.cpp).
  bool ReadOnly() const;
  std::wstring ResText(unsigned id) const;  // the string table's text
  bool RefuseReadOnly() const;              // true, with the status-bar message, in read-only mode
  // A copy of the workspace's small or large icons with the items' overlays.
  HIMAGELIST ItemImages(bool large);
  void SetTreeImages();
  void OnItemExpanded(HTREEITEM tree, bool expanded);
  void UpdateRecycleBinImage();
  // The label editor of the tree or the folder view: false when the item
  // is not renamed; the name to check when it ends (typed null: cancelled),
  // false when no edit of the item runs (a control may tell an end twice).
  bool BeginNameEdit(uint32_t item, HWND edit);
  bool EndNameEdit(uint32_t item, const wchar_t* typed, std::wstring& text);
  // After either editor's name was taken: the new folder's prompt goes, the
  // siblings are sorted again.
  void NameTaken(uint32_t item);
  LRESULT OnBeginLabelEdit(NMTVDISPINFOW* info);
  LRESULT OnEndLabelEdit(NMTVDISPINFOW* info);
  void ReopenEditor(uint32_t item);
  // The shown record's new name put into its sheet and stored (for a port's
  // record: sent); false when the sheet has no name to take.
  bool RenameInSheet(uint32_t item, const std::wstring& text);
  // New folders, gas aliases and machines (NewCommands.cpp).
  bool OnNewCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  void FillNewMachine(DeviceRecord& record) const;
  uint32_t NewMachine(uint32_t parent, bool sixteenBanks);
  // The folder view's entries renamed (FolderEditing.cpp).
  LRESULT OnBeginEntryEdit(NMLVDISPINFOW* info);
  LRESULT OnEndEntryEdit(NMLVDISPINFOW* info);
  void ScheduleFolderRefresh();
  bool IsProtected(uint32_t item) const;
  uint32_t CountContents(uint32_t item) const;
  // The record selected in the shown measurement window of the list item
  // while the focus is inside it, else -1.
  int ShownMeasureRecord(uint32_t item) const;
  // forGood: the count is of a list's entries, or the item is in the
  // recycle bin; either is deleted for good.
  bool ConfirmDelete(uint32_t item, uint32_t count, bool forGood = false);
  uint32_t CopyIntoBin(uint32_t source, uint32_t parent, uint32_t binFlags, size_t& copied);
  bool MoveToRecycleBin(uint32_t item);
  void DeleteContents(uint32_t item);
  static void RemoveAlarmEntries(std::vector<uint8_t>& block, const std::vector<uint32_t>& selected);
  void ForceReselect(uint32_t item);
  bool OnEditCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // The label editor open on a name in the tree or the folder view, or null.
  HWND OpenNameEditor() const;
  bool OnUndoCommand(int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  // The clipboard (ClipboardCommands.cpp).
  bool OnClipboardCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
  bool PasteMachine(uint32_t target, const std::vector<uint8_t>& block);
  bool PastePart(uint32_t target, const std::vector<uint8_t>& block);
  void FinishPaste(uint32_t target, uint32_t made, bool replacing);
  void RefuseShortBlock(unsigned id, size_t got, size_t expected);
  std::wstring QuotedName(uint32_t item) const;
  // Copies for drops (ItemCopies.cpp), in the store only.
  uint32_t CopyMachine(uint32_t source, uint32_t parent, uint32_t flags, uint32_t after);
  uint32_t CopyItemTree(uint32_t source, uint32_t target);
  uint32_t CopyDropped(uint32_t target, uint32_t source, bool& replaced);
  // Undo buffers of the records not shown (UndoSteps.cpp), by the handle
  // in the item's payload.
  static constexpr size_t kNoUndoField = size_t(-1);
  static size_t UndoFieldOf(uint32_t flags, uint32_t size);
  uint32_t* UndoHandleIn(uint32_t item);
  // One step of the item's record (256 bytes each) from before to after in
  // the buffer of the handle, made when there is none; the buffer's handle.
  uint32_t RecordUndoStep(uint32_t item, uint32_t handle, const uint8_t* before, const uint8_t* after);
  // The shown record's buffer back into its item, and out to the view.
  void ParkShownUndo();
  void AttachItemUndo(uint32_t item);
  void ReleaseUndo(uint32_t flags, const void* payload);
  // Posted after a copy: the copy is compared with its companion.
  static constexpr UINT kCompareMessage = WM_USER + 824;
  // Dragging in the tree (TreeDragging.cpp): the mouse is the workspace
  // window's while a drag runs.
  // Near the tree's top or bottom edge the drag scrolls it a line at a
  // time; a closed folder under the mouse opens after the hover time.
  static constexpr UINT kDragScrollTimer = 1025, kDragExpandTimer = 1026;
  static constexpr int kDragScrollMargin = 16;
  static constexpr UINT kDragScrollMs = 55, kDragExpandMs = 1000;
  struct TreeDrag {
    bool active = false;
    uint32_t item = kTreeItemNone, target = kTreeItemNone;
    HIMAGELIST images = nullptr;
    POINT last{};                // the mouse in tree coordinates
    HCURSOR cursor = nullptr;    // the composed cursor shown, owned
  };
  void OnBeginDrag(NMTREEVIEWW* info);
  bool OnDragMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  uint32_t DropTargetAt(POINT treePoint) const;
  void UpdateDragCursor(bool ctrl);
  void SetDropTarget(uint32_t target);
  void TrackDragEdges();
  void AutoScrollDrag();
  void AutoExpandDrag();
  void EndDrag();
  UINT ContextMenuId(uint32_t item) const;
  void ShowContextMenu(POINT screen);
  void OnTreeRightClick();
  void OnContextMenuKey(POINT screen);

  WorkspaceSetup m_setup;
  CWorkspaceModel m_model;
  std::unique_ptr<CWorkspaceStores> m_stores;
  std::unique_ptr<IFilePrompt> m_ownPrompt;
  CTreeCtrl m_tree;
  CImageList m_treeImages;
  HFONT m_treeFont = nullptr;            // the tree's labels, owned
  HIMAGELIST m_largeImages = nullptr;    // the folder view's icons, copied for each view
  uint32_t m_editing = 0xFFFFFFFF;       // the item in the label editor
  uint32_t m_namePrompted = 0xFFFFFFFF;  // the new folder the status bar asks a name for
  std::unordered_map<uint32_t, HTREEITEM> m_treeItems;
  std::unique_ptr<CWnd> m_view;
  std::unique_ptr<CWnd> m_lowerPane;
  ViewKind m_viewKind = ViewKind::kNone;
  uint32_t m_shown = 0xFFFFFFFF;
  bool m_shownReadOnly = false;
  // The shown record as the sheet took it: leaving it stores only what was
  // changed in the sheet since, never the sheet's older copy over a record
  // stored anew meanwhile (a receive, a copy).
  uint8_t m_shownAsGiven[256] = {};
  int m_splitter = -1;
  bool m_dragging = false;
  TreeDrag m_treeDrag;
  bool m_deleteAlarms = false;
  bool m_building = false;
  std::unordered_map<uint32_t, int> m_misses;
  // Computers whose Find all waits for the check running on them.
  std::vector<uint32_t> m_findAllPending;
  // The images of port machines shown as logged, by machine node.
  std::unordered_map<uint32_t, int> m_imagesBeforeLogging;
  std::vector<std::wstring> m_unreadComputers;
  // Server checks; each one says when it is done, so that it is joined.
  struct ServerWorker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<ServerWorker> m_workers;
  uint32_t m_lastCheck = 0;  // the number of the last check started
  std::shared_ptr<AnswerGate> m_answerGate;
  void JoinFinishedWorkers();
  std::atomic<bool> m_closing{false};
  bool m_inResult = false;  // a port task's result is being handled
  std::unordered_map<uint32_t, std::unique_ptr<Z4_COM_Thread>> m_portThreads;
  std::vector<uint32_t> m_initsPending;
  // The machine names of alarm reads under way, by list item: alarms deleted
  // on the machine still find its pool machine when the list item is gone.
  std::unordered_map<uint32_t, std::string> m_alarmReads;
  // The archive each backup under way writes, by its machine node.
  std::unordered_map<uint32_t, std::wstring> m_backupFiles;
  std::unordered_map<uint32_t, std::unique_ptr<CUndoBuffer>> m_undoBuffers;
  uint32_t m_nextUndoHandle = 1;
  // Orbit sends under way, by their key (the task's first parameter): the
  // image the task reads and the wait dialog over the hidden main window.
  struct OrbitSend {
    std::vector<uint8_t> image;
    std::unique_ptr<CWnd> wait;
    HWND mainWindow = nullptr;
  };
  std::unordered_map<uint32_t, OrbitSend> m_orbitSends;
  uint32_t m_lastOrbitSend = 0;
  bool m_deleteWithWindow = false;
  PictureSaving m_pictureSaving;
  friend CWorkspaceContainer* CreateWorkspaceContainer(CWnd*, UINT, WorkspaceSetup);
};

// The frame's factory: the workspace window as a visible, bordered child of
// frame with the given id, or null when it could not be created. The object
// deletes itself when its window is destroyed.
CWorkspaceContainer* CreateWorkspaceContainer(CWnd* frame, UINT id, WorkspaceSetup setup);
