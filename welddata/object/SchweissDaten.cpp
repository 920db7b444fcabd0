/*
 * Keeps a working copy of one record, device settings block or material descriptor and carries out
 * the changes made to it. The three load methods copy the bytes and set the kind; BeginSheet then
 * saves the comparison copies, builds the cells for that kind and normalizes. A later change
 * writes the record, refreshes the cell states, normalizes where rules may be affected, and then
 * records an undo step and redraws. A change of process also needs a new cell list, which
 * ChangeKind builds. The static helpers run the same path on a temporary sheet without a host.
 */
#include "welddata/object/SchweissDaten.h"

#include <cstring>

#include "welddata/object/WeldSettings.h"
#include "welddata/record/RecordOps.h"
#include "welddata/texts/WeldTexts.h"

SchweissDaten::SchweissDaten(ISheetHost* host) : m_host(host) {
  m_readOnly = WeldSettings().ReadOnlyMode();
  // Loading null gives the empty sheet, with every byte 0xFF and kind kKindNone, so the object has
  // a defined state from the start.
  SetData(nullptr);
}

SchweissDaten::~SchweissDaten() = default;

// The pointers lead into this object's own arrays and the reference is null when none is set.
// Build a new context for each use; one kept across SetOriginal or FreeOriginal would point to
// freed memory.
SheetContext SchweissDaten::Context() const {
  SheetContext ctx;
  ctx.kind = m_kind;
  ctx.record = m_record.data();
  ctx.snapshot = m_snapshot.data();
  ctx.reference = m_reference ? m_reference->data() : nullptr;
  ctx.reducedProgramSet = m_reduced;
  ctx.readOnly = m_readOnly;
  return ctx;
}

void SchweissDaten::UpdateStates() {
  UpdateCellStates(m_cells, Context());
}

void SchweissDaten::BuildCells() {
  m_cells = SheetTemplate(m_kind);
  // The old selection was an index into the replaced cell list and means nothing in the new one.
  m_selection = -1;
  UpdateStates();
}

bool SchweissDaten::CheckVisibilityChanged() {
  std::vector<bool> before(m_cells.size());
  for (size_t i = 0; i < m_cells.size(); ++i) before[i] = m_cells[i].state & State::Visible;
  UpdateStates();
  for (size_t i = 0; i < m_cells.size(); ++i)
    if (before[i] != bool(m_cells[i].state & State::Visible)) {
      if (m_host) m_host->Relayout();
      // Leaving at the first difference is enough: UpdateStates has already refreshed all cells,
      // and one layout request covers them.
      return true;
    }
  return false;
}

void SchweissDaten::ReloadSettings() {
  const IWeldSettings& settings = WeldSettings();
  m_metric = settings.MetricUnits();
  m_useGroups = settings.UseGroups();
}

void SchweissDaten::SetReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  UpdateStates();
  RedrawChanged();
}

void SchweissDaten::RedrawChanged() {
  if (m_canvas) m_canvas->RedrawChanged();
}

// A new record, block or descriptor is in m_record: it becomes the
// unchanged state, gets its cells and the rules, and the undo buffer follows it.
void SchweissDaten::BeginSheet(bool readOnly, Redraw redraw) {
  ReloadSettings();
  // These two copies hold the bytes as they were handed over, so they must be taken before
  // Normalize changes m_record.
  m_snapshot = m_record;
  m_given = m_record;
  // Loading drops the reference, so SetOriginal has to be called after the load, as
  // IsDisplayChanged does.
  m_reference.reset();
  // The caller can add read-only but cannot lift the program-wide mode.
  m_readOnly = WeldSettings().ReadOnlyMode() || readOnly;
  BuildCells();
  Normalize(false);
  // Taken after normalizing, so that the corrections made on loading do not count as the user's,
  // and a cancelled edit returns to the corrected state.
  m_normalized = m_record;
  m_editStart = m_record;
  if (m_undo) m_undo->Attach(m_record.data(), kRecordSize);
  if (redraw == Redraw::Yes) RedrawChanged();
}

void SchweissDaten::SetData(uint8_t* record, bool reducedProgramSet, Redraw redraw, uintptr_t firstTag,
                            uintptr_t secondTag, bool readOnly) {
  m_reduced = reducedProgramSet;
  m_callerTags = {firstTag, secondTag};
  if (record) {
    // Runs on the caller's buffer before the copy, so both hold the same bytes afterwards.
    SyncRecordType(record);
    memcpy(m_record.data(), record, kRecordSize);
  }
  // Process codes 0 to 10 have a sheet. Any other code discards the copied bytes and gives the
  // empty sheet.
  if (record && record[Off::Process] < 11) {
    m_kind = record[Off::Process];
  } else {
    m_record.fill(0xFF);
    m_kind = kKindNone;
  }
  BeginSheet(readOnly, redraw);
}

void SchweissDaten::SetDeviceData(const uint8_t* block, Redraw redraw, bool readOnly) {
  m_reduced = false;
  if (block) {
    memcpy(m_record.data(), block, kRecordSize);
    m_kind = kKindDeviceSettings;
  } else {
    m_record.fill(0xFF);
    m_kind = kKindNone;
  }
  BeginSheet(readOnly, redraw);
}

bool SchweissDaten::SetMaterialData(const MaterialDescriptor* descriptor) {
  if (!descriptor) return false;
  m_reduced = false;
  // The descriptor fills only the start of the record, so the fill gives the remaining bytes a
  // fixed value instead of leftovers from the previous sheet.
  m_record.fill(0xFF);
  memcpy(m_record.data(), descriptor, sizeof(MaterialDescriptor));
  m_kind = kKindMaterial;
  BeginSheet(false, Redraw::Yes);
  return true;
}

bool SchweissDaten::GetData(void* buffer, size_t size) const {
  if (!buffer || size < size_t(kRecordSize)) return false;
  memcpy(buffer, Result(), kRecordSize);
  return true;
}

bool SchweissDaten::GetGasBlock(GasEntry& entry) const {
  return IsPartKind(m_kind) && ::GetGasBlock(Result(), entry);
}

void SchweissDaten::GetMaterialBlock(MaterialDescriptor& d, int& index) const {
  // A material sheet has the descriptor itself at the start of its bytes, so it is copied directly
  // and has no list index to report.
  if (m_kind == kKindMaterial) {
    memcpy(&d, Result(), sizeof d);
    index = kMaterialNotFound;
    return;
  }
  ::GetMaterialBlock(Result(), d, index);
}

bool SchweissDaten::SetGas(const GasEntry& entry) {
  if (m_readOnly || !IsPartKind(m_kind)) return false;
  if (!::SetGasBlock(m_record.data(), entry)) return false;
  UpdateStates();
  Normalize();
  // Recorded after Normalize, so one undo takes back the gas together with the corrections it
  // caused.
  NotifyUndo();
  RedrawChanged();
  return true;
}

bool SchweissDaten::SetMaterial(const MaterialDescriptor& d, int index) {
  if (m_readOnly || !IsPartKind(m_kind)) return false;
  if (!::SetMaterialBlock(m_record.data(), d, index)) return false;
  // Has to come before Normalize, which refreshes the states at its start and would no longer
  // notice cells that the new material showed or hid.
  CheckVisibilityChanged();
  Normalize();
  NotifyUndo();
  RedrawChanged();
  return true;
}

bool SchweissDaten::SetMaterialEntry(const uint8_t* entry) {
  if (m_readOnly || !IsPartKind(m_kind)) return false;
  if (!::SetMaterialEntry(m_record.data(), entry)) return false;
  CheckVisibilityChanged();
  Normalize();
  NotifyUndo();
  RedrawChanged();
  return true;
}

bool SchweissDaten::UpdateText(int bank, int group, int part) {
  if (!IsPartKind(m_kind) || m_readOnly) return false;
  auto before = m_record;
  if (!BuildTextLines(m_record.data(), bank, group, part, m_useGroups)) return false;
  // Text lines that come out the same as before count as no change and add no undo step.
  if (before == m_record) return false;
  UpdateStates();
  NotifyUndo();
  RedrawChanged();
  return true;
}

void SchweissDaten::CancelEdit() {
  // Only the cancelled editor's own changes go; earlier edits stay.
  m_record = m_editStart;
  // A process chosen live goes back with the rest: the sheet of the old
  // kind returns.
  if (IsPartKind(m_kind) && m_record[Off::Process] < 11 && m_record[Off::Process] != m_kind)
    ChangeKind(m_record[Off::Process]);
  CheckVisibilityChanged();
  RedrawChanged();
}

bool SchweissDaten::Paste(const uint8_t* block) {
  if (!block || m_readOnly || !IsPartKind(m_kind)) return false;
  // Checking a local copy leaves both the caller's block and the current sheet untouched if the
  // process code is refused.
  std::array<uint8_t, kRecordSize> pasted;
  memcpy(pasted.data(), block, kRecordSize);
  SyncRecordType(pasted.data());
  if (pasted[Off::Process] >= 11) return false;
  m_record = pasted;
  // The kind must be switched before Normalize, which picks its rules by m_kind and limits the
  // cells of the current list.
  if (m_record[Off::Process] != m_kind)
    ChangeKind(m_record[Off::Process]);
  else
    UpdateStates();
  Normalize(true);
  NotifyUndo();
  RedrawChanged();
  return true;
}

bool SchweissDaten::SetOriginal(const uint8_t* record) {
  m_reference.reset();
  if (record) {
    m_reference = std::make_unique<std::array<uint8_t, kRecordSize>>();
    memcpy(m_reference->data(), record, kRecordSize);
  }
  UpdateStates();
  RedrawChanged();
  return record != nullptr;
}

bool SchweissDaten::FreeOriginal(uint8_t* buffer) {
  if (!m_reference) return false;
  // The buffer is optional; with null the reference is just dropped.
  if (buffer) memcpy(buffer, m_reference->data(), kRecordSize);
  m_reference.reset();
  UpdateStates();
  RedrawChanged();
  return true;
}

bool SchweissDaten::IsModified() const {
  if (m_kind == kKindDeviceSettings) return UserChanged();
  // The reference may hold the record as it was given or as the sheet shows
  // it (stored by StoreToList): a record equal to it in either form is not
  // modified, so that normalising alone never offers a store.
  return m_reference && memcmp(m_reference->data(), Result(), kRecordSize) != 0 &&
         memcmp(m_reference->data(), m_record.data(), kRecordSize) != 0;
}

bool SchweissDaten::IsDisplayChanged(uint8_t* first, uint8_t* second) {
  SyncRecordType(first);
  SyncRecordType(second);
  // Codes above 10 have no cells to compare, so the raw bytes decide.
  if (first[Off::Process] > 10) return memcmp(first, second, kRecordSize) != 0;
  SchweissDaten sheet;
  // Loading read-only keeps Normalize from touching the first record, so it is compared as given
  // and not after corrections.
  sheet.SetData(first, false, Redraw::No, 0, 0, true);
  sheet.SetOriginal(second);
  for (const DispRect& c : sheet.m_cells)
    if (c.state & State::ChangedAgainstReference) return true;
  return false;
}

void SchweissDaten::NormalizeRecord(uint8_t* record, bool reducedProgramSet) {
  SchweissDaten sheet;
  sheet.SetData(record, reducedProgramSet, Redraw::No);
  // A windowless normalization works whatever the program's read-only mode.
  sheet.m_readOnly = false;
  // In read-only mode the load skipped all rules, so they are run here with the flag cleared.
  sheet.UpdateStates();
  sheet.Normalize(false);
  // An unknown process left the sheet filled with 0xFF; copying that back would wipe the caller's
  // record.
  if (sheet.m_kind != kKindNone) memcpy(record, sheet.m_record.data(), kRecordSize);
}

void SchweissDaten::NormalizeSettings(uint8_t* block) {
  SchweissDaten sheet;
  sheet.SetDeviceData(block, Redraw::No);
  sheet.m_readOnly = false;
  sheet.UpdateStates();
  sheet.Normalize(false);
  memcpy(block, sheet.m_record.data(), kRecordSize);
}

bool SchweissDaten::StoreToList() {
  if (!m_host) return false;
  if (m_kind != kKindDeviceSettings && !m_reference) return false;
  if (!m_host->StoreRecord(m_record.data())) return false;
  // The stored record becomes the new reference, so IsModified reports no change until the next
  // edit.
  if (m_kind != kKindDeviceSettings) SetOriginal(m_record.data());
  return true;
}

bool SchweissDaten::AttachUndo(CUndoBuffer* buffer) {
  // A second buffer is refused and stays with the caller. An accepted one belongs to this object
  // until DetachUndo hands it back.
  if (m_undo) return false;
  if (buffer) {
    m_undo.reset(buffer);
    m_undo->Attach(m_record.data(), -1);
    m_undo->Record();
  } else {
    m_undo = std::make_unique<CUndoBuffer>();
    m_undo->Attach(m_record.data(), kRecordSize);
  }
  return true;
}

CUndoBuffer* SchweissDaten::DetachUndo() {
  return m_undo.release();
}

void SchweissDaten::NotifyUndo() {
  // While an edit is open (m_editDepth above 0) its intermediate changes do not become undo steps.
  if (m_undo && m_editDepth == 0) m_undo->Record();
}

void SchweissDaten::ChangeKind(int kind) {
  // Only the kind and cells change here, not the record bytes; callers have already put the
  // matching record in place.
  m_kind = kind;
  BuildCells();
  if (m_host) m_host->Relayout();
}

bool SchweissDaten::UndoRedo(bool undo) {
  // Redraws even on failure, because a refused rename has changed the record and put it back.
  bool done = UndoRedoStep(undo);
  RedrawChanged();
  return done;
}

bool SchweissDaten::UndoRedoStep(bool undo) {
  if (!m_undo) return false;
  std::string before;
  // The name must be read first, since the step overwrites the record it comes from.
  GetName(before);
  if (!(undo ? m_undo->Undo() : m_undo->Redo())) return false;
  if (IsPartKind(m_kind) && m_record[Off::Process] != m_kind && m_record[Off::Process] < 11)
    ChangeKind(m_record[Off::Process]);
  else
    UpdateStates();
  std::string after;
  if (m_host && m_host->HasParent() && GetName(after) && after != before) {
    std::wstring name = WeldTexts().FromAnsi(after.data(), after.size());
    if (m_host->CheckName(name)) {
      m_host->RenamePart(name);
    } else {
      // The host refused the restored name, so the opposite step is made. That can bring back
      // another process, hence the same kind check as above.
      m_host->Beep();
      // Take the rename back at once.
      if (undo ? m_undo->Redo() : m_undo->Undo()) {
        if (IsPartKind(m_kind) && m_record[Off::Process] != m_kind && m_record[Off::Process] < 11)
          ChangeKind(m_record[Off::Process]);
        else
          UpdateStates();
      }
      return false;
    }
  }
  return true;
}

int SchweissDaten::NameCell() const {
  for (size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i].kind == kText && (m_cells[i].format & Fmt::Name)) return int(i);
  return -1;
}

bool SchweissDaten::GetName(std::string& name) const {
  int i = NameCell();
  if (i < 0) return false;
  const DispRect& c = m_cells[i];
  size_t n = c.parameter;
  if (c.offset + n > size_t(kRecordSize)) n = kRecordSize - c.offset;
  name = DeviceStringToTextA(m_record.data() + c.offset, n);
  return true;
}

bool SchweissDaten::SetName(const std::wstring& text) {
  int i = NameCell();
  if (i < 0 || !(m_cells[i].format & Fmt::Editable)) return false;
  const DispRect& c = m_cells[i];
  size_t n = c.parameter;
  if (c.offset + n > size_t(kRecordSize)) n = kRecordSize - c.offset;
  std::string narrow = WeldTexts().ToAnsi(text);
  // Cut after the conversion, because the field length counts narrow bytes and not wide
  // characters.
  if (narrow.size() > n) narrow.resize(n);
  // Blanks first, so a shorter name leaves nothing of the old one: "AB" in a field of 8 is
  // followed by six spaces.
  memset(m_record.data() + c.offset, ' ', n);
  memcpy(m_record.data() + c.offset, narrow.data(), narrow.size());
  UpdateStates();
  NotifyUndo();
  RedrawChanged();
  return true;
}

int SchweissDaten::NextEditCell(int start, int direction) const {
  int n = int(m_cells.size());
  if (n == 0) return -1;
  auto editable = [&](int i) { return (m_cells[i].state & State::Editable) != 0; };
  // Direction 0 does not search; it only tells whether the start cell itself can be edited.
  if (direction == 0) return ValidCell(start) && editable(start) ? start : -1;
  int step = direction > 0 ? 1 : -1;
  bool valid = ValidCell(start);
  // Without a valid start the search begins one step outside. With 5 cells, forward starts at 4
  // and wraps to 0, and backward starts at 0 and wraps to 4.
  int i = valid ? start : (step > 0 ? n - 1 : 0);
  for (int k = 0; k < n; ++k) {
    i = (i + step + n) % n;
    // Back at the start without a hit gives -1, even if the start cell is editable itself.
    if (valid && i == start) break;
    if (editable(i)) return i;
  }
  return -1;
}

bool SchweissDaten::CellDiffers(int cell, const uint8_t* other) const {
  if (!ValidCell(cell)) return false;
  return ::CellDiffers(m_cells[cell], Context(), other);
}
