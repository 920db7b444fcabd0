// Changes of the user's that data arriving from a port's machine keeps: a
// part read over a record the machine did not get yet, and the parts of a
// machine read again whole, whose nodes are rebuilt from its image. The
// user's version stays one Undo away and the status bar says so; nothing
// of it goes to the machine until the user stores it again.
#include <winsock2.h>

#include <cstring>

#include "foundation/status/StatusTexts.h"
#include "resources/ids/portwork.h"
#include "welddata/undo/UndoBuffer.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

// A part the machine sent replaces the item's record. The user's changes
// the machine did not get yet stay one Undo away, and the status bar says so.
void CWorkspaceContainer::TakeArrivedPart(uint32_t item, uint32_t flags, unsigned number, PartRecord& stored,
                                          const uint8_t received[256]) {
  const bool present = m_model.GetPartRecord(item, stored, nullptr, nullptr, true);
  const bool unsent = m_unsentEdits.erase(item) != 0;
  // A part equal to its record is not written again.
  if (present && !std::memcmp(stored.record.bytes, received, sizeof stored.record.bytes)) return;
  const bool keep = present && unsent && CWorkspaceModel::RecordsDiffer(stored.record.bytes, received);
  if (keep) stored.undo = RecordUndoStep(item, stored.undo, stored.record.bytes, received);
  std::memcpy(stored.record.bytes, received, sizeof stored.record.bytes);
  if (number) stored.index = uint8_t(number - 1);
  m_model.Store().SetItemData(item, flags, sizeof(PartRecord), &stored);
  if (keep) FlashStatusBarError(0, IDS_ARRIVED_PART_KEPT_EDITS, QuotedName(item).c_str());
}

uint32_t CWorkspaceContainer::ReplaceForRead(uint32_t port, uint32_t machine, int image,
                                             const DeviceRecord& record) {
  std::vector<HeldPart> held = HoldUnsentParts(machine);
  const uint32_t fresh = AddDevicePlaceholder(port, machine, image, 0, &record);
  if (fresh == kTreeItemNone)
    ReleaseHeldParts(held);
  else if (!held.empty())
    m_heldParts[fresh] = std::move(held);
  return fresh;
}

std::vector<CWorkspaceContainer::HeldPart> CWorkspaceContainer::HoldUnsentParts(uint32_t machine) {
  if (machine == kTreeItemNone) return {};
  // A placeholder whose read did not come holds what the node before it held.
  std::vector<HeldPart> held = TakeHeldParts(machine);
  // The shown part is stored from its sheet first, as a part that is being
  // read is: marked busy, so that nothing of it goes to the machine.
  if (m_viewKind == ViewKind::kRecord && m_shown != kTreeItemNone &&
      KindOf(m_model.Flags(m_shown)) == kPart && m_model.GetDeviceOfItem(m_shown) == machine) {
    m_model.ChangeFlags(m_shown, kBusy, 0, true);
    ShowFolderView();
  }
  for (auto it = m_unsentEdits.begin(); it != m_unsentEdits.end();) {
    const uint32_t part = *it;
    HeldPart h{};
    if (m_model.GetDeviceOfItem(part) != machine ||
        !m_model.GetPartPosition(part, &h.bank, &h.group, &h.number) || !h.number ||
        !m_model.GetPartRecord(part, h.record, nullptr, nullptr, true)) {
      ++it;
      continue;
    }
    // The record's undo buffer goes with it, not with the node that goes.
    if (uint32_t* handle = UndoHandleIn(part)) *handle = 0;
    held.push_back(h);
    it = m_unsentEdits.erase(it);
  }
  return held;
}

void CWorkspaceContainer::KeepHeldParts(uint32_t machine, std::vector<HeldPart>& held) {
  for (HeldPart& h : held) {
    const uint32_t part = m_model.FindPart(machine, h.bank, h.group, h.number);
    PartRecord received{};
    uint32_t flags = 0;
    if (part == kTreeItemNone || !m_model.GetPartRecord(part, received, &flags, nullptr, true)) {
      // The machine no longer has the part: the user hears what was not kept.
      // The part's name is its first text line.
      const std::wstring name = m_model.FormatPartLabel(
          NarrowToLabel(reinterpret_cast<const char*>(h.record.record.bytes + Off::Line1),
                        Off::Line2 - Off::Line1),
          h.number, h.group, h.bank);
      FlashStatusBarError(1, IDS_ARRIVED_MACHINE_LACKS_PART, QuotedName(machine).c_str(),
                          (L"\"" + name + L"\"").c_str());
      if (h.record.undo) m_undoBuffers.erase(h.record.undo);
      continue;
    }
    // The user's version is the part's again, and the machine's arrives over it.
    h.record.index = received.index;
    m_model.Store().SetItemData(part, flags, sizeof(PartRecord), &h.record);
    m_unsentEdits.insert(part);
    PartRecord stored{};
    TakeArrivedPart(part, flags, h.number, stored, received.record.bytes);
  }
  held.clear();
}

std::vector<CWorkspaceContainer::HeldPart> CWorkspaceContainer::TakeHeldParts(uint32_t machine) {
  std::vector<HeldPart> held;
  auto it = m_heldParts.find(machine);
  if (it == m_heldParts.end()) return held;
  held = std::move(it->second);
  m_heldParts.erase(it);
  return held;
}

void CWorkspaceContainer::ReleaseHeldParts(std::vector<HeldPart>& held) {
  for (const HeldPart& h : held)
    if (h.record.undo) m_undoBuffers.erase(h.record.undo);
  held.clear();
}

void CWorkspaceContainer::HoldPortMachine(uint32_t port, uint32_t machine) {
  DeviceRecord record{};
  if (!m_model.GetDeviceRecord(machine, record, nullptr, nullptr, true)) return;
  std::vector<HeldPart> parts = HoldUnsentParts(machine);
  if (parts.empty()) return;
  m_heldAtPort[port].push_back(
      HeldMachine{record.settings.address[1], uint8_t(record.settings.address[2] & 1), std::move(parts)});
}

void CWorkspaceContainer::HandOnHeldMachines(uint32_t port, bool bus) {
  auto it = m_heldAtPort.find(port);
  if (it == m_heldAtPort.end()) return;
  std::vector<HeldMachine> machines = std::move(it->second);
  m_heldAtPort.erase(it);
  for (HeldMachine& held : machines) {
    // A port of one machine has one placeholder; a network's are found by their addresses.
    uint32_t placeholder = kTreeItemNone;
    for (uint32_t c : m_model.Children(port)) {
      DeviceRecord r{};
      if (KindOf(m_model.Flags(c)) != kDevice || !m_model.GetDeviceRecord(c, r, nullptr, nullptr, true))
        continue;
      if (!bus || (r.settings.address[1] == held.node && (r.settings.address[2] & 1) == held.channel)) {
        placeholder = c;
        break;
      }
    }
    if (placeholder == kTreeItemNone) {
      ReleaseHeldParts(held.parts);
      continue;
    }
    std::vector<HeldPart>& to = m_heldParts[placeholder];
    to.insert(to.end(), held.parts.begin(), held.parts.end());
  }
}
