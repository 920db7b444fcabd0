/*
 * Turns the bytes of the gas files and the older per-machine files into model content, and the gas
 * items back into bytes. Nothing here touches the disk: the caller passes the bytes in and gets a
 * FileResult back. Sizes are checked before data is copied, and a failed read leaves the gas block
 * or the lists with the content they had before.
 */
#include "workspace/files/TableFiles.h"

#include <cstring>
#include <map>

#include "workspace/model/Gases.h"
#include "workspace/model/ListBlocks.h"

FileResult ParseDefaultGasFile(const uint8_t* data, size_t size, DefaultGasBlock& block, bool* replaced) {
  *replaced = false;
  // This must come before the size check, which would otherwise refuse an empty file.
  if (size == 0) return {};
  if (size != sizeof(DefaultGasBlock)) return FileResult::Fail(FileCause::kGeneric, kTextInvalidFileSize);
  // The block is read into a local copy first, so a refused file leaves the caller's gases
  // untouched.
  DefaultGasBlock read;
  std::memcpy(&read, data, sizeof(read));
  if (std::memcmp(read.names[0] + 5, "9Ar", 3) != 0) return FileResult::Fail(FileCause::kGeneric, kTextInvalidFile);
  block = read;
  *replaced = true;
  return {};
}

FileResult ReadGasTable(CWorkspaceModel& model, const uint8_t* data, size_t size) {
  // Checked before the loop, so a file with a torn last entry adds nothing at all.
  if (size % sizeof(GasEntry)) return FileResult::Fail(FileCause::kGeneric, kTextInvalidFileSize);
  for (size_t at = 0; at + sizeof(GasEntry) <= size; at += sizeof(GasEntry)) {
    GasEntry e;
    std::memcpy(&e, data + at, sizeof(e));
    AddGasItem(model, e, false);
  }
  return {};
}

std::vector<uint8_t> WriteGasTable(const CWorkspaceModel& model) {
  std::vector<uint8_t> array = BuildGasArray(model);
  // The array's first four bytes are not written, since ReadGasTable expects entries from byte 0.
  if (array.size() <= 4) return {};
  return std::vector<uint8_t>(array.begin() + 4, array.end());
}

LegacyResult ReadLegacyFile(CWorkspaceModel& model, const uint8_t* data, size_t size, LegacyKind kind) {
  LegacyResult result;
  std::map<uint32_t, std::vector<uint8_t>> before;  // list item -> its payload before this read
  size_t at = 0;
  // The subtraction cannot wrap, because at moves on only by a length that was found to fit.
  while (size - at >= kAlarmHead) {
    const uint8_t* head = data + at;
    uint32_t count = ListCount(head, kAlarmHead);
    size_t length = kAlarmHead;
    bool fits = true;
    if (kind == LegacyKind::kAlarms) {
      // Dividing the room that is left, rather than multiplying the count, keeps a huge count from
      // overflowing.
      fits = count <= (size - at - kAlarmHead) / sizeof(AlarmListEntry);
      length += size_t(count) * sizeof(AlarmListEntry);
    } else {
      for (uint32_t i = 0; fits && i < count; ++i) {
        if (size - at - length < kMeasureHead + kMeasureSample) {
          fits = false;
          break;
        }
        uint32_t samples;
        std::memcpy(&samples, data + at + length + kMeasureCountOffset, 4);
        // A measure list takes up room for at least one sample: counts 0 and 1 both occupy the
        // head plus one sample, count 5 the head plus five.
        size_t room = samples > 1 ? samples : 1;
        if (room > (size - at - length - kMeasureHead) / kMeasureSample) fits = false;
        else length += kMeasureHead + room * kMeasureSample;
      }
    }
    if (!fits) {
      for (auto& [list, payload] : before) {
        // A list that was empty stays an item with its flags, only without entries.
        if (payload.empty())
          model.ClearList(list);
        else
          model.Store().SetItemData(list, model.Flags(list), uint32_t(payload.size()), payload.data());
      }
      result.file = FileResult::Fail(FileCause::kEndOfFile);
      result.left.assign(data, data + size);
      result.taken = 0;
      return result;
    }
    uint32_t machine = model.FindDeviceByName(0, reinterpret_cast<const char*>(head));
    uint32_t list = machine == kTreeItemNone ? kTreeItemNone
                    : kind == LegacyKind::kAlarms ? model.FindAlarmList(machine)
                                                  : model.FindMeasureList(machine);
    bool taken = false;
    if (list != kTreeItemNone) {
      // The payload is saved only at the list's first block; a second block for the same machine
      // would otherwise save content this read had already extended.
      if (!before.count(list)) {
        uint32_t n;
        const uint8_t* p = model.Store().Payload(list, &n);
        before[list] = p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
      }
      taken = kind == LegacyKind::kAlarms ? model.AppendAlarms(machine, head, length)
                                          : model.AppendMeasures(machine, head, length);
    }
    // A block is also kept when its machine was found but the append refused it.
    if (taken)
      ++result.taken;
    else
      result.left.insert(result.left.end(), head, head + length);
    at += length;
  }
  result.left.insert(result.left.end(), data + at, data + size);  // a torn tail stays too
  return result;
}
