/*
 * Turns a machine image into a subtree of items and builds an image back from such a subtree.
 * UpdateDeviceFromImage decodes the record, inserts the machine, its groups, parts and two lists,
 * and leaves the source image with the model through SetHeld. BuildDeviceImage starts from that
 * held data if there is some, otherwise from the record alone, and then takes the parts from the
 * tree. The group payload, 4 x bank + group, links both directions, so its form must match in
 * both.
 */
#include "workspace/model/MachineItems.h"

#include <cstring>

#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"
#include "workspace/model/MachineImage.h"

using namespace itemflags;
using namespace machineimage;

namespace {
// Climbs the parents from item; an item counts as inside itself.
bool Inside(const CWorkspaceModel& model, uint32_t item, uint32_t top) {
  for (uint32_t h = item; h != kTreeItemNone; h = model.Store().GetParentItem(h))
    if (h == top) return true;
  return false;
}
}  // namespace

uint32_t UpdateDeviceFromImage(CWorkspaceModel& model, const uint8_t* image, uint32_t parent, uint32_t type,
                               uint32_t machineFlags, uint32_t partFlags, uint32_t measureFlags,
                               uint32_t alarmFlags, uint32_t after) {
  DeviceRecord record;
  ImageToRecord(record, image, CurrentGasBlock());
  const uint8_t* ident = image + kIdent;
  bool sixteen = ident[kIdentFlags] & kSixteenBanks;
  unsigned banks = sixteen ? kBanks : 1;
  unsigned groups = 4;
  if (type == kComputers && !sixteen) {
    // For a one-bank machine under the computers, the identification gives the last group number,
    // so 1 means two groups. The limit of 4 keeps larger values from reaching beyond the bank.
    groups = ident[kIdentLastGroup] + 1u;
    if (groups > 4) groups = 4;
  }
  // Presets keep their parts as stored. From version 2042 on NormalizeReceivedPart would change
  // nothing anyway.
  bool adapt = !(machineFlags & kPreset) && NormalizeVersionNumber(record.settings.accessedVersion) < 2042;

  // Part records, adapted first so that the machine keeps the masks.
  struct Part {
    unsigned bank, group, index;
    PartRecord rec;
  };
  std::vector<Part> parts;
  for (unsigned b = 0; b < banks; ++b)
    for (unsigned g = 0; g < groups; ++g)
      for (unsigned i = 0; i < kPartsPerGroup; ++i) {
        // Bit 7 of the directory entry marks a used place; the blocks of unused places are
        // ignored.
        if (!(image[GroupOffset(b, g) + kEntries + i] & 0x80)) continue;
        Part p{b, g, i, {}};
        std::memcpy(p.rec.record.bytes, image + PartOffset(b, g, i), kBlock);
        p.rec.index = uint8_t(i);
        // The part number counts from 1 while the stored index counts from 0. The call may set
        // marks in record, so all parts are read before the record is inserted as the machine's
        // data.
        if (adapt) NormalizeReceivedPart(b, g, i + 1, p.rec.record.bytes, &record);
        parts.push_back(p);
      }

  uint32_t flags = type | machineFlags | kDevice;
  uint32_t machine = model.Insert(flags, &record, sizeof(record), parent, after,
                                  NarrowToLabel(record.settings.name, kMachineNameLength),
                                  DeviceIdentIcon(ident[kIdentKind]));
  if (machine == kTreeItemNone) return kTreeItemNone;
  // BuildDeviceImage later looks this up with Held to keep bytes that the record has no field for.
  model.SetHeld(machine, image);
  if (flags & kNotCurrent) model.SetOverlay(machine, 2);

  size_t next = 0;
  for (unsigned b = 0; b < banks; ++b)
    for (unsigned g = 0; g < groups; ++g) {
      uint32_t key = 4 * b + g;
      // A group without parts gets its item too. The key is read back by BuildDeviceImage: 11
      // stands for bank 2, group 3.
      uint32_t group = model.Insert(type | kGroup, &key, 4, machine, kTreeInsertLast, model.GroupLabel(b, g), 10);
      // One running index is enough because parts were collected in the same order of bank and
      // group; changing either loop alone would leave parts out.
      for (; next < parts.size() && parts[next].bank == b && parts[next].group == g; ++next) {
        const Part& p = parts[next];
        uint32_t pf = type | partFlags | kPart;
        std::wstring name = NarrowToLabel(reinterpret_cast<const char*>(p.rec.record.bytes + 176), 20);
        uint32_t h = model.Insert(pf, &p.rec, sizeof(p.rec), group, kTreeInsertLast,
                                  model.FormatPartLabel(name, p.index + 1, g, b), 11);
        if (pf & kNotCurrent) model.SetOverlay(h, 2);
      }
    }
  model.Insert(type | measureFlags | kMeasureList, nullptr, 0, machine, kTreeInsertLast, model.Text(64116), 4);
  model.Insert(type | alarmFlags | kAlarmList, nullptr, 0, machine, kTreeInsertLast, model.Text(64117), 66);
  model.Windows().SortChildren(parent);
  return machine;
}

// image must have room for kSize bytes and is cleared before the later checks, so after a false
// result its content must not be used.
bool BuildDeviceImage(CWorkspaceModel& model, uint32_t item, uint8_t* image, uint32_t msCounter,
                      bool evenNotCurrent) {
  if (!image || item == kTreeItemNone) return false;
  std::memset(image, 0, kSize);
  int kind;
  uint32_t shown = model.Windows().ShownItem(&kind);
  // Edits still open in the window for this machine or an item below it are stored first;
  // otherwise the image would be built from the old data.
  if (shown != kTreeItemNone && Inside(model, shown, item)) {
    model.Windows().StoreShownEdits();
    model.Windows().Reselect(shown);
  }
  DeviceRecord record;
  uint32_t flags;
  if (!model.GetDeviceRecord(item, record, &flags) || ((flags & kNotCurrent) && !evenNotCurrent)) return false;
  uint8_t directory[kDirectorySize];
  // A machine built from an image keeps what that image held beside the
  // record's own fields: its identification, its extension block, and every
  // directory byte the record does not give (a model's network identity, the
  // machine's gas table and texts).
  const CWorkspaceModel::HeldImage* held = model.Held(item);
  if (held) {
    uint16_t version;
    uint32_t machineModel;
    DataVersionAndModel(held->tail.data(), &version, &machineModel);
    // msCounter is not used on this path: the held counter bytes stay.
    RecordOntoHeld(record, held->directory.data(), version, machineModel, CurrentGasBlock(), directory);
    // Copies the last 516 bytes: the identification block, the 4-byte extension flag and the
    // extension block.
    std::memcpy(image + kIdent, held->tail.data(), kSize - kIdent);
    uint32_t extension = 0;
    std::memcpy(&extension, image + kExtensionFlag, 4);
    if (extension) {
      // The settings the record takes from the extension block go back there.
      const size_t at[6] = {0, 5, 6, 7, 8, 10};
      for (size_t i = 0; i < 6; ++i) image[kExtension + at[i]] = record.settings.extension[i];
    }
  } else {
    RecordToImage(record, directory, msCounter, CurrentGasBlock());
  }
  for (unsigned b = 0; b < kBanks; ++b)
    for (unsigned g = 0; g < (held ? kGroupsPerBank : 3u); ++g) {
      uint8_t* block = image + GroupOffset(b, g);
      std::memcpy(block, directory + b * kDirectoryBank + g * kBlock, kBlock);
      // The used entries are cleared and set again below for parts found in the tree, so a part
      // removed from the tree does not return through the record or the held directory.
      std::memset(block + kEntries, 0, kPartsPerGroup);
    }
  const CTreeMgr& store = model.Store();
  for (uint32_t child = store.GetChildItem(item); child != kTreeItemNone; child = store.GetNextSiblingItem(child)) {
    if (!(store.GetItemFlags(child) & kGroup)) continue;
    uint32_t size;
    const uint8_t* keyBytes = store.Payload(child, &size);
    // A group whose payload is too short for a key has no known place and is left out with its
    // parts.
    if (size < 4) continue;
    uint32_t key;
    std::memcpy(&key, keyBytes, 4);
    unsigned bank = (key >> 2) % kBanks, group = key & 3;
    // A group item above bank 0 is enough to declare sixteen banks, even if it has no parts;
    // without the bit UpdateDeviceFromImage would read bank 0 alone.
    if (bank) image[kIdent + kIdentFlags] |= kSixteenBanks;
    for (uint32_t p = store.GetChildItem(child); p != kTreeItemNone; p = store.GetNextSiblingItem(p)) {
      PartRecord part;
      uint32_t pf;
      if (!model.GetPartRecord(p, part, &pf)) continue;
      // One part that is not current fails the whole build unless evenNotCurrent is set.
      if ((pf & kNotCurrent) && !evenNotCurrent) return false;
      unsigned index = part.index % kPartsPerGroup;
      std::memcpy(image + PartOffset(bank, group, index), part.record.bytes, kBlock);
      // The entry is derived from the part just copied: bytes 14 and 15 of 0x03 and 0x02 give 0x80
      // + 0x03 + 0x20 = 0xA3.
      image[GroupOffset(bank, group) + kEntries + index] = PartEntry(part.record.bytes);
    }
  }
  // Without held data the identification is otherwise nearly empty. Firmware byte 100 makes
  // DataVersionAndModel read the image as version 600, model 54; a held identification keeps its
  // own byte.
  if (!held) image[kIdent + kIdentFirmware] = kFirmwareWritten;
  return true;
}
