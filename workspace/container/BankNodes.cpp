// The banks of a machine with more than one bank as nodes of the tree
// control: "Block %02d" between the machine and its groups. The store keeps
// the groups under the machine (their keys say the bank), so images, pool
// files and paths stay as they are; a bank node has no store item and its
// tree parameter is 0.
#include <cstring>

#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

namespace {
bool GroupKey(const CWorkspaceModel& model, uint32_t item, uint32_t* key) {
  if (KindOf(model.Flags(item)) != kGroup) return false;
  uint32_t size = 0;
  const uint8_t* payload = model.Store().Payload(item, &size);
  if (!payload || size < 4) return false;
  std::memcpy(key, payload, 4);
  return *key < kGroupKeys;
}
}  // namespace

bool CWorkspaceContainer::ShowsBanks(uint32_t machine) const {
  if (KindOf(m_model.Flags(machine)) != kDevice) return false;
  for (uint32_t c = m_model.Store().GetChildItem(machine); c != kTreeItemNone;
       c = m_model.Store().GetNextSiblingItem(c)) {
    uint32_t key = 0;
    if (GroupKey(m_model, c, &key) && key >= kGroupsPerBank) return true;
  }
  return false;
}

int CWorkspaceContainer::BankOfNode(HTREEITEM node) const {
  if (!node || m_tree.GetItemData(node) != 0) return -1;
  const std::wstring text = m_tree.GetItemText(node);
  for (unsigned b = 0; b < kBanks; ++b)
    if (text == m_model.BankLabel(b)) return int(b);
  return -1;
}

HTREEITEM CWorkspaceContainer::BankNodeFor(uint32_t group, HTREEITEM machineNode, HTREEITEM* known) {
  uint32_t key = 0;
  if (!machineNode || !GroupKey(m_model, group, &key) || !ShowsBanks(m_model.Store().GetParentItem(group)))
    return nullptr;
  const int bank = int(key / kGroupsPerBank);
  // The banks stay in their order, before the machine's lists.
  HTREEITEM after = TVI_FIRST;
  if (known) {
    if (known[bank]) return known[bank];
    for (int b = 0; b < bank; ++b)
      if (known[b]) after = known[b];
  } else {
    for (HTREEITEM c = m_tree.GetChildItem(machineNode); c; c = m_tree.GetNextSiblingItem(c)) {
      const int b = BankOfNode(c);
      if (b == bank) return c;
      if (b >= 0 && b < bank) after = c;
    }
  }
  const std::wstring label = m_model.BankLabel(unsigned(bank));
  TVINSERTSTRUCTW is{};
  is.hParent = machineNode;
  is.hInsertAfter = after;
  is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  is.item.pszText = const_cast<LPWSTR>(label.c_str());
  is.item.iImage = is.item.iSelectedImage = 10;
  is.item.lParam = 0;
  HTREEITEM node = (HTREEITEM)CallTreeControl(TVM_INSERTITEMW, 0, (LPARAM)&is);
  if (known) known[bank] = node;
  return node;
}

void CWorkspaceContainer::RefreshBankOverlay(HTREEITEM bank) {
  if (BankOfNode(bank) < 0) return;
  // A bank shows the mark of a part below it that differs from its companion.
  int overlay = 0;
  for (HTREEITEM c = m_tree.GetChildItem(bank); c && !overlay; c = m_tree.GetNextSiblingItem(c)) {
    const ItemLook* look = m_model.Look(StoreItemOf(c));
    if (look && look->overlay == 3) overlay = 3;
  }
  TVITEMW it{};
  it.mask = TVIF_STATE;
  it.hItem = bank;
  it.state = INDEXTOOVERLAYMASK(overlay);
  it.stateMask = TVIS_OVERLAYMASK;
  m_tree.SendMessage(TVM_SETITEMW, 0, (LPARAM)&it);
}
