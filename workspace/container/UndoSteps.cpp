// The undo buffers of records. A record's buffer lives in the view while the
// record is shown there and in the workspace while it is not; the item's
// payload names it by a run-time handle (0: none). A buffer that is not in
// the view points at no memory: a step made outside the view (a copy's
// rebuilt text lines, a copy onto the item) is recorded against a working
// copy of the record and the buffer let go again.
#include <winsock2.h>

#include <cstring>

#include "welddata/object/SchweissDaten.h"
#include "welddata/undo/UndoBuffer.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

namespace {
constexpr size_t kMaterialUndoField = sizeof(MaterialDescriptor);
constexpr size_t kRecordBytes = 256;
}  // namespace

size_t CWorkspaceContainer::UndoFieldOf(uint32_t flags, uint32_t size) {
  if ((flags & kMaterial) && size >= kMaterialUndoField + 4) return kMaterialUndoField;
  if ((KindOf(flags) == kPart || KindOf(flags) == kDevice) && size >= 4 + kRecordBytes) return 0;
  return kNoUndoField;
}

uint32_t* CWorkspaceContainer::UndoHandleIn(uint32_t item) {
  uint32_t size = 0;
  uint8_t* payload = m_model.Store().Payload(item, &size);
  const size_t field = payload ? UndoFieldOf(m_model.Flags(item), size) : kNoUndoField;
  return field == kNoUndoField ? nullptr : reinterpret_cast<uint32_t*>(payload + field);
}

uint32_t CWorkspaceContainer::RecordUndoStep(uint32_t item, uint32_t handle, const uint8_t* before,
                                             const uint8_t* after) {
  // The step is kept as the sheet shows the records, so that showing the
  // item later adds no step of its own.
  const bool device = KindOf(m_model.Flags(item)) == kDevice;
  const bool reduced = !device && ReducedProgramSet(item);
  auto shownForm = [&](uint8_t* record) {
    SchweissDaten sheet;
    if (device)
      sheet.SetDeviceData(record, Redraw::No);
    else
      sheet.SetData(record, reduced, Redraw::No);
    std::memcpy(record, sheet.Record(), kRecordBytes);
  };
  auto it = m_undoBuffers.find(handle);
  uint8_t work[kRecordBytes];
  std::memcpy(work, before, kRecordBytes);
  shownForm(work);
  if (it == m_undoBuffers.end()) {
    handle = m_nextUndoHandle++;
    it = m_undoBuffers.emplace(handle, std::make_unique<CUndoBuffer>()).first;
    it->second->Attach(work, int(kRecordBytes));
  } else {
    // What changed since the buffer last saw the record is a step of its own.
    it->second->Attach(work, -1);
    it->second->Record();
  }
  std::memcpy(work, after, kRecordBytes);
  shownForm(work);
  it->second->Record();
  it->second->Attach(nullptr, -1);
  return handle;
}

void CWorkspaceContainer::ParkShownUndo() {
  if (m_viewKind != ViewKind::kRecord || !m_view || m_shown == kTreeItemNone) return;
  std::unique_ptr<CUndoBuffer> buffer(static_cast<CSchweissView*>(m_view.get())->DetachUndo());
  if (!buffer) return;
  uint32_t* handle = UndoHandleIn(m_shown);
  if (!handle) return;
  buffer->Attach(nullptr, -1);
  m_undoBuffers.erase(*handle);
  *handle = m_nextUndoHandle++;
  m_undoBuffers.emplace(*handle, std::move(buffer));
}

void CWorkspaceContainer::AttachItemUndo(uint32_t item) {
  auto* view = static_cast<CSchweissView*>(m_view.get());
  uint32_t* handle = UndoHandleIn(item);
  std::unique_ptr<CUndoBuffer> buffer;
  if (handle) {
    auto it = m_undoBuffers.find(*handle);
    if (it != m_undoBuffers.end()) {
      buffer = std::move(it->second);
      m_undoBuffers.erase(it);
    }
    *handle = 0;  // the view has it now
  }
  view->AttachUndo(buffer.release());
}

void CWorkspaceContainer::ReleaseUndo(uint32_t flags, const void* payload) {
  // Items of these kinds always hold their whole record.
  const size_t field = payload ? UndoFieldOf(flags, sizeof(DeviceRecord)) : kNoUndoField;
  if (field == kNoUndoField) return;
  uint32_t handle = 0;
  std::memcpy(&handle, static_cast<const uint8_t*>(payload) + field, 4);
  if (handle) m_undoBuffers.erase(handle);
}
