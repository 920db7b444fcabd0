// The material list's entries in the workspace window: a material shown on
// the welding sheet's material page, its edits stored when it is left, and
// a material or gas entry applied to a part.
#include <winsock2.h>

#include <cstring>
#include <memory>

#include "foundation/logfile/LogFile.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/materials.h"
#include "welddata/compute/Materials.h"
#include "welddata/record/RecordOps.h"
#include "welddata/view/SchweissView.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

// The material goes to the sheet through the same record view that shows parts, so an item that
// cannot be read as a material falls back to the folder view. m_shown changes only after
// ReplaceView agreed; a refusal leaves the former item recorded as shown.
void CWorkspaceContainer::ShowMaterialView(uint32_t item) {
  MaterialDescriptor descriptor{};
  uint32_t flags = 0;
  if (!m_model.GetMaterialEntry(item, descriptor, &flags, nullptr, true)) return ShowFolderView();
  if (!ReplaceView(ViewKind::kRecord)) return;
  auto* view = static_cast<CSchweissView*>(m_view.get());
  m_shown = item;
  m_shownReadOnly = (flags & kPreset) || ReadOnly();
  view->SetMaterialData(&descriptor);
  AttachItemUndo(item);
  view->SetReadOnly(m_shownReadOnly);
}

// Returns true only when a changed material reached the store. False also covers the ordinary
// cases of an unmodified entry and a read-only workspace, so it is not by itself an error.
bool CWorkspaceContainer::CommitMaterial(uint32_t item) {
  MaterialDescriptor shown{};
  uint32_t flags = 0;
  bool modified = false;
  if (!m_model.GetMaterialEntry(item, shown, &flags, &modified)) return false;
  if (!modified || ReadOnly()) return false;
  // The stored payload is the descriptor followed by four more bytes. It is read first and only
  // the descriptor part overwritten, so the last four bytes and the flags go back unchanged.
  uint8_t payload[sizeof(MaterialDescriptor) + 4] = {};
  uint32_t size = sizeof(payload);
  if (m_model.Store().GetItemData(item, payload, &size, &flags) != 0 || size != sizeof(payload)) return false;
  std::memcpy(payload, &shown, sizeof(shown));
  if (m_model.Store().SetItemData(item, flags, sizeof(payload), payload) != 1) return false;
  if (m_setup.log) m_setup.log->Log(L"MSG", 64262, PathText(item).c_str());
  // The computations take their default materials from the list as it is now.
  auto list = std::make_shared<DefaultMaterialList>();
  uint32_t top = m_model.FindRoot(kMaterialList);
  const CTree& tree = m_model.Store().Tree();
  // Walks everything below the material list; items that do not read as a material are skipped.
  for (uint32_t h = tree.GetNextItem(kTreeItemNone, top); h != kTreeItemNone; h = tree.GetNextItem(h, top)) {
    MaterialDescriptor d{};
    if (m_model.GetMaterialEntry(h, d, nullptr, nullptr, true)) list->push_back(d);
  }
  ::SetDefaultMaterials(std::move(list));
  return true;
}

// The source is tried as a material first and then as a gas; anything else returns false.
bool CWorkspaceContainer::ApplyEntry(uint32_t target, uint32_t source) {
  if (RefuseReadOnly()) return false;
  PartRecord part{};
  uint32_t partFlags = 0;
  if (!m_model.GetPartRecord(target, part, &partFlags)) return false;
  // A part that is open on the sheet is changed through the view, and this method does not write
  // the store for it. Any other part is changed in the local copy and then stored.
  const bool shown = target == m_shown && m_viewKind == ViewKind::kRecord && m_view;
  auto* view = shown ? static_cast<CSchweissView*>(m_view.get()) : nullptr;
  MaterialDescriptor material{};
  if (m_model.GetMaterialEntry(source, material)) {
    const int index = int(m_model.Store().GetItemPosition(source));
    bool applied = false;
    if (view) {
      applied = view->SetMaterial(material, index);
    } else {
      applied = ::SetMaterialBlock(part.record.bytes, material, index);
      // Stored only after the block accepted the material, so a refused one leaves the part as it
      // was.
      if (applied) StorePartRecord(target, part, partFlags);
    }
    if (!applied) ResMessageBox(m_hWnd, IDS_MATERIAL_NOT_QUALIFIED, MB_OK);
    return applied;
  }
  GasEntry gas{};
  if (!m_model.GetGasEntry(source, gas)) return false;
  if (view) return view->SetGas(gas);
  if (!::SetGasBlock(part.record.bytes, gas)) return false;
  return StorePartRecord(target, part, partFlags);
}
