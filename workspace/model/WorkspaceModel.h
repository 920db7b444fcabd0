#pragma once
// The workspace's data: the item store with every item's label, image and
// overlay kept beside it, so that files are written and read without a
// window, and the lookups and record access the other workspace code uses.
// Plain code; labels are wide texts as the tree shows them.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "workspace/model/ItemFlags.h"
#include "workspace/model/Records.h"
#include "workspace/model/WorkspaceWindows.h"
#include "workspace/treestore/TreeMgr.h"

struct ItemLook {
  std::wstring label;
  int image = 0;
  int overlay = 0;  // 0 none, 2 not current, 3 differs from its companion
};

class CWorkspaceModel {
 public:
  // texts: the string table (ids of labels); without one the English texts.
  explicit CWorkspaceModel(IWorkspaceWindows* windows = nullptr,
                           std::function<std::wstring(unsigned)> texts = {});
  ~CWorkspaceModel();

  CTreeMgr& Store() { return m_store; }
  const CTreeMgr& Store() const { return m_store; }
  IWorkspaceWindows& Windows() { return *m_windows; }
  std::wstring Text(unsigned id) const;
  void SetUseGroups(bool on) { m_useGroups = on; }
  bool UseGroups() const { return m_useGroups; }

  // The workplace and its seven top items, in the fixed order.
  void BuildFixedShape();

  uint32_t Insert(uint32_t flags, const void* payload, uint32_t size, uint32_t parent, uint32_t after,
                  const std::wstring& label, int image);
  bool Delete(uint32_t item);
  const ItemLook* Look(uint32_t item) const;
  std::wstring Label(uint32_t item) const;
  void SetLabel(uint32_t item, const std::wstring& label);
  void SetImage(uint32_t item, int image);
  void SetOverlay(uint32_t item, int overlay);
  uint32_t Flags(uint32_t item) const { return m_store.GetItemFlags(item); }
  // flags := (flags & ~clear) | set; re-selects when the busy bits change.
  bool ChangeFlags(uint32_t item, uint32_t set, uint32_t clear, bool quiet = false);
  std::vector<uint32_t> Children(uint32_t item) const;

  // Lookups; kTreeItemNone when there is none.
  uint32_t Workplace() const { return m_store.GetRootItem(); }
  uint32_t FindRoot(uint32_t type) const;
  uint32_t GetDeviceOfItem(uint32_t item) const;
  uint32_t FindAlarmList(uint32_t item) const;
  uint32_t FindMeasureList(uint32_t item) const;
  // The first machine below folder (the device pool when 0) of that name,
  // trailing blanks and NULs cut, compared without regard to case.
  uint32_t FindDeviceByName(uint32_t folder, const char name[kMachineNameLength]) const;

  // The computer item of a server (0xFFFFFFFF, 0: this computer).
  uint32_t FindComputerItem(uint32_t ipv4, uint16_t tcpPort) const;
  // The COM port item below a computer item; none when it is no computer.
  uint32_t FindPortItem(uint32_t computer, uint32_t com) const;
  uint32_t FindPort(uint32_t ipv4, uint16_t tcpPort, uint32_t com) const;
  // The item itself or its nearest ancestor that is a COM port (computer),
  // with a copy of its record.
  uint32_t GetPortOfItem(uint32_t item, PortRecord* record = nullptr) const;
  uint32_t GetComputerOfItem(uint32_t item, ComputerRecord* record = nullptr) const;
  // The part of a machine at that bank, group and part number (1-31); none
  // when it is missing, not current or in a transfer.
  uint32_t FindPart(uint32_t machine, unsigned bank, unsigned group, unsigned part,
                    PartRecord* record = nullptr) const;
  // Part number 0 when the part lies in no group (a pool part).
  bool GetPartPosition(uint32_t part, unsigned* bank, unsigned* group, unsigned* number) const;
  uint32_t FindDeviceByAddress(uint32_t folder, const uint8_t address[3]) const;
  // The counterpart of a machine, part or measure list on the other side
  // (device pool against COM ports); none when it is not current or busy.
  uint32_t FindCompanion(uint32_t item) const;
  // Marks the parts that differ from the companion's on both machines and
  // sets the overlays; false when there is nothing to compare with.
  bool CompareWithCompanion(uint32_t item);
  // Clears the difference marks of every pool machine at or below the item.
  void MarkUnchanged(uint32_t item);
  // Some machine at or below the item, not on a port, has a difference mark.
  bool HasDifferenceMarks(uint32_t item) const;

  // The address bytes and the 30-character name of the item's machine.
  bool GetDeviceAddress(uint32_t item, uint8_t address[3]) const;
  bool GetDeviceName(uint32_t item, char name[kMachineNameLength]) const;
  // A part appended to the part pool's top item, labelled with its first
  // text line; the pool is sorted.
  uint32_t AddPartToPool(const WeldDataRecord& record);

  // Moving and dropping: the flags an item gets when moved below an item of
  // flags target; what dropping an item of flags dragged on target does
  // (0 refused, 1 move, 2 copy, 4 apply material or gas, 5 overwrite).
  static uint32_t MovedFlags(uint32_t flags, uint32_t target);
  int DropEffect(uint32_t dragged, uint32_t target) const;
  // The order of children: negative when a comes first.
  int CompareItems(uint32_t a, uint32_t b) const;
  // True when the name may be given to the item: gases are unique in the
  // whole gas list, parts in a group need no check, others are unique
  // among their siblings (any letter case).
  bool CheckNewName(uint32_t item, const std::wstring& name, uint32_t* clash = nullptr) const;

  // Names and paths: a folder's label, a machine's 30-character name, a
  // part's first text line, a material's 8-character name, a gas's label;
  // false for other kinds.
  bool GetItemName(uint32_t item, std::wstring& name) const;
  // The names from the top down joined with "\", quoted when it holds a blank.
  std::wstring GetItemText(uint32_t item) const;
  uint32_t FindItemByPath(const std::wstring& path) const;

  // Record access; the shown record's unsaved edits count unless raw.
  bool GetDeviceRecord(uint32_t item, DeviceRecord& out, uint32_t* flags = nullptr, bool* modified = nullptr,
                       bool raw = false) const;
  bool GetPartRecord(uint32_t item, PartRecord& out, uint32_t* flags = nullptr, bool* modified = nullptr,
                     bool raw = false) const;
  bool GetGasEntry(uint32_t item, GasEntry& out, uint32_t* flags = nullptr) const;
  // A material entry's descriptor (the 32 bytes before its undo pointer).
  bool GetMaterialEntry(uint32_t item, MaterialDescriptor& out, uint32_t* flags = nullptr, bool* modified = nullptr,
                        bool raw = false) const;

  // What a machine item was built from (Insert's caller sets it): the group
  // directory pages of its image, as its machine held them when the image was
  // read from it or written to it, and the identification tail (the
  // identification block, the extension flag and block). Null for an item
  // built from no image.
  struct HeldImage {
    std::vector<uint8_t> directory;  // 16 banks x 4 pages x 256 bytes
    std::vector<uint8_t> tail;       // 516 bytes from image offset 0x80000
  };
  const HeldImage* Held(uint32_t machine) const;
  void SetHeld(uint32_t machine, const uint8_t* image);
  // The pages whose bit (4 x bank + page) is set become those of directory.
  void SetHeldPages(uint32_t machine, const uint8_t* directory, uint64_t pages);

  // Lists.
  bool AppendAlarms(uint32_t item, const uint8_t* block, size_t size);
  bool AppendMeasures(uint32_t item, const uint8_t* list, size_t size);
  void ClearList(uint32_t listItem);

  // Names.
  uint32_t NewFolder(uint32_t parent, const std::wstring& label);
  // True when no child of parent but excluded has the name (any letter case).
  bool IsNameFree(uint32_t parent, uint32_t excluded, const std::wstring& name,
                  uint32_t* clash = nullptr) const;
  std::wstring FormatPartLabel(const std::wstring& name, unsigned part, unsigned group, unsigned bank) const;
  std::wstring GroupLabel(unsigned bank, unsigned group) const;
  std::wstring BankLabel(unsigned bank) const;

  // True when the shown record a really differs from the stored b.
  static bool RecordsDiffer(const uint8_t a[256], const uint8_t b[256]);

 private:
  // The overlay of every node below a machine: 3 a difference mark below
  // it, 2 not current or busy, else none.
  void RefreshOverlays(uint32_t machine, const DeviceRecord& record);
  bool IsComputer(uint32_t item) const;
  static void OnDelete(uintptr_t context, uint32_t handle, uint32_t flags, void* payload);

  CNoWindows m_noWindows;
  IWorkspaceWindows* m_windows;
  std::function<std::wstring(unsigned)> m_texts;
  CTreeMgr m_store;
  std::unordered_map<uint32_t, ItemLook> m_looks;
  std::unordered_map<uint32_t, HeldImage> m_held;
  bool m_useGroups = false;
};

// Text helpers of device texts.
std::wstring NarrowToLabel(const char* text, size_t length);              // trailing blanks and NULs cut
void LabelToNarrow(const std::wstring& label, char* out, size_t length);  // blank-padded
bool EqualNoCase(const std::wstring& a, const std::wstring& b);
