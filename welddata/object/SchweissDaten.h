#pragma once
// The welding data object: one 256-byte block (a welding record, a device
// settings block or a material descriptor) and the sheet of cells that shows
// it, with normalization, cell texts, editing, change detection and undo.
// Windowless unless a host is given; the host answers the record requests of
// the window that owns the view.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "welddata/compute/Materials.h"
#include "welddata/object/EditDescriptor.h"
#include "welddata/object/SheetCanvas.h"
#include "welddata/object/SheetHost.h"
#include "welddata/record/WeldRecord.h"
#include "welddata/sheet/DispRect.h"
#include "welddata/sheet/SheetState.h"
#include "welddata/undo/UndoBuffer.h"

class SchweissDaten {
 public:
  explicit SchweissDaten(ISheetHost* host = nullptr);
  SchweissDaten(const SchweissDaten&) = delete;
  SchweissDaten& operator=(const SchweissDaten&) = delete;
  virtual ~SchweissDaten();

  // Setting the shown block. SetData applies the record kind check to the
  // caller's record; a record whose byte 14 is 11 or more (or null) shows
  // nothing (kind 255). With Redraw::No the changed cells are not drawn yet
  // (the caller draws once it has set everything). The two caller tags are
  // kept for the caller and mean nothing to the sheet.
  void SetData(uint8_t* record, bool reducedProgramSet = false, Redraw redraw = Redraw::Yes,
               uintptr_t firstTag = 0, uintptr_t secondTag = 0, bool readOnly = false);
  void SetDeviceData(const uint8_t* block, Redraw redraw = Redraw::Yes, bool readOnly = false);
  uintptr_t FirstCallerTag() const { return m_callerTags[0]; }
  uintptr_t SecondCallerTag() const { return m_callerTags[1]; }

  // The drawing side (a window's painter) that is told when cells may have
  // changed; none for a windowless sheet.
  void SetCanvas(ISheetCanvas* canvas) { m_canvas = canvas; }
  ISheetCanvas* Canvas() const { return m_canvas; }
  // Asks the drawing side to draw the cells whose shown value or state changed.
  void RedrawChanged();
  bool SetMaterialData(const MaterialDescriptor* descriptor);
  bool GetData(void* buffer, size_t size) const;
  bool GetGasBlock(GasEntry& entry) const;
  void GetMaterialBlock(MaterialDescriptor& d, int& index) const;
  bool SetGas(const GasEntry& entry);
  bool SetMaterial(const MaterialDescriptor& d, int index);
  bool SetMaterialEntry(const uint8_t* entry);
  bool UpdateText(int bank, int group, int part);
  void CancelEdit();
  // A pasted part replaces the shown one as an edit does: refused (false)
  // unless the block is a record (byte 14 below 11) and the
  // shown block a part that may be changed; otherwise the sheet of its kind
  // shows it normalized, the reference copy stays (the paste is marked
  // against the record it replaced) and it is one undo step.
  bool Paste(const uint8_t* block);

  // Whether the user changed the shown block (edits, applied values, paste,
  // undo steps). Normalization alone never does: until the user changes
  // something, GetData and the other readers hand out the block as it was
  // given, so that showing a record never stores or sends it.
  bool UserChanged() const { return m_record != m_normalized; }
  // The bytes a caller reads back: the given block until the user changed it.
  const uint8_t* Result() const { return UserChanged() ? m_record.data() : m_given.data(); }

  // Change detection against the reference copy the caller last stored.
  bool SetOriginal(const uint8_t* record);
  bool FreeOriginal(uint8_t* buffer);
  bool IsModified() const;
  static bool IsDisplayChanged(uint8_t* first, uint8_t* second);
  static void NormalizeRecord(uint8_t* record, bool reducedProgramSet = false);
  static void NormalizeSettings(uint8_t* block);
  bool StoreToList();

  // Undo and redo. An attached buffer is owned until detached.
  bool AttachUndo(CUndoBuffer* buffer = nullptr);
  CUndoBuffer* DetachUndo();
  void NotifyUndo();
  bool CanUndo() const { return m_undo && m_undo->CanUndo(); }
  bool CanRedo() const { return m_undo && m_undo->CanRedo(); }
  bool Undo() { return UndoRedo(true); }
  bool Redo() { return UndoRedo(false); }

  // Normalization: brings the shown block into a consistent state; does
  // nothing in read-only mode. ApplyField is the follow-up of one changed
  // cell, then Normalize.
  void Normalize(bool redraw = true);
  void ApplyField(int cell);

  // The settings the sheet's texts and text lines follow, read when a block
  // is set and again by ReloadSettings (on the settings-change message).
  void ReloadSettings();
  bool MetricUnits() const { return m_metric; }
  bool UseGroups() const { return m_useGroups; }

  // Cell texts in the units of the metric-units setting.
  std::wstring GetCellText(int cell) const;
  bool CellDiffers(int cell, const uint8_t* other) const;

  // Editing. GetEditInfo fills the descriptor of an editable cell (false
  // without an editor; with toggle a two-choice cell is switched at once).
  // ApplyEdit takes the edited value back: true when stored or unchanged,
  // false when refused.
  bool GetEditInfo(int cell, EditDescriptor& d, bool toggle);
  // Without recordUndo the change waits for the next undo step (the live
  // values of a running editor become one step with its final value).
  bool ApplyEdit(int cell, EditDescriptor& d, bool interactive, bool recordUndo = true);
  int NextEditCell(int start, int direction) const;
  bool GetName(std::string& name) const;
  bool SetName(const std::wstring& name);

  int Kind() const { return m_kind; }
  const uint8_t* Record() const { return m_record.data(); }
  uint8_t* MutableRecord() { return m_record.data(); }
  const std::vector<DispRect>& Cells() const { return m_cells; }
  // Fills the cell array anew from the template of the shown kind (the
  // drawing side does before every layout); clears the selection.
  void RebuildCells() { BuildCells(); }
  // For the layout, which stores each cell's grid place and rectangle.
  std::vector<DispRect>& MutableCells() { return m_cells; }
  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly);
  bool ReducedProgramSet() const { return m_reduced; }
  int Selection() const { return m_selection; }
  void SetSelection(int cell) { m_selection = cell; }
  // Recomputes every cell's state (after the record was changed directly).
  void UpdateStates();

 private:
  struct MaterialChoice {
    bool fromList;  // default material list (else the built-in table)
    int index;
    MaterialDescriptor descriptor;
    const uint8_t* entry;
  };

  SheetContext Context() const;
  void BeginSheet(bool readOnly, Redraw redraw);
  void BuildCells();
  bool CheckVisibilityChanged();
  bool ValidCell(int cell) const { return cell >= 0 && cell < int(m_cells.size()); }
  bool UndoRedo(bool undo);
  bool UndoRedoStep(bool undo);
  int NameCell() const;
  bool MaterialFixesDiameter() const;
  void CommonEnd(int cell);
  void ChangeKind(int kind);

  // Normalization steps.
  void NormalizeSettingsBlock();
  void NormalizeMaterialSheet();
  void NormalizePartBefore();
  void ClampCells();
  void NormalizePartAfter();
  void ApplyDefaultMaterialRule();

  // Editing helpers.
  bool FillSpin(const DispRect& c, EditDescriptor& d) const;
  bool FillList(const DispRect& c, EditDescriptor& d, std::vector<int>* values);
  std::vector<int> ListValues(const DispRect& c);
  std::vector<MaterialChoice> MaterialChoices(int* selected) const;
  bool ApplyList(int cell, const DispRect& c, EditDescriptor& d, bool interactive);
  bool ApplySpin(int cell, const DispRect& c, EditDescriptor& d);
  bool ApplyText(int cell, const DispRect& c, EditDescriptor& d);
  bool ApplyLevel(int cell, int level, bool interactive);
  void SetBit(const DispRect& c, bool on);
  bool ApplyWireLength(const DispRect& c, EditDescriptor& d);

  // While an edit is applied, its steps form one undo step, recorded at
  // its end.
  int m_editDepth = 0;
  ISheetHost* m_host;
  ISheetCanvas* m_canvas = nullptr;
  std::array<uintptr_t, 2> m_callerTags{};
  bool m_readOnly = false;
  bool m_reduced = false;
  bool m_metric = true;
  bool m_useGroups = true;
  int m_kind = kKindNone;
  int m_selection = -1;
  std::array<uint8_t, kRecordSize> m_record{};
  std::array<uint8_t, kRecordSize> m_snapshot{};
  std::array<uint8_t, kRecordSize> m_preEdit{};
  // The block as it was given, and as normalization made it when shown.
  std::array<uint8_t, kRecordSize> m_given{};
  std::array<uint8_t, kRecordSize> m_normalized{};
  // The block when the running editor opened: Cancel goes back to it.
  std::array<uint8_t, kRecordSize> m_editStart{};
  std::unique_ptr<std::array<uint8_t, kRecordSize>> m_reference;
  std::unique_ptr<CUndoBuffer> m_undo;
  std::vector<GasEntry> m_gasList;
  std::vector<DispRect> m_cells;
};
