/*
 * Turns a pool file into workspace items and back. Reading moves one cursor over tagged records:
 * folder begins and ends move the insertion point down and up the tree, and a machine's data is
 * matched by order alone, its identification before it, its measures and alarms after it. A broken
 * record throws, and a single handler takes the new items out again and returns the cause. Writing
 * walks the tree recursively, emits the same order and fills in the digest last. Data without the
 * leading tag is read as bare machines or parts.
 */
#include "workspace/files/PoolFormat.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "foundation/md5/Md5.h"
#include "welddata/texts/WeldTexts.h"
#include "workspace/model/ListBlocks.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace itemflags;
using namespace poolfile;

namespace {

// Item flags given to parts as they are read: the first for an ordinary pool in either format, the
// second for presets from a tagged file, the third for presets from the older format.
constexpr uint32_t kPoolPartFlags = 0x3800100A;
constexpr uint32_t kPresetPartFlags = 0x1080100A;
constexpr uint32_t kOldPresetPartFlags = 0x3080100A;

// Thrown from any depth of the parsing and turned into a FileResult by CReader::Run.
struct Failure {
  FileCause cause;
  unsigned textId;
};

// Serves one read: the cursor and the pending identification are not reset. The file's bytes are
// not copied, so they must outlive the reader.
class CReader {
 public:
  CReader(CWorkspaceModel& model, uint32_t folder, const uint8_t* data, size_t size, const PoolReadOptions& o)
      : m_model(model), m_top(folder), m_data(data), m_size(size), m_options(o) {}

  FileResult Run() {
    // Remembered so that a failed read into a folder that already has items leaves those in place.
    std::vector<uint32_t> before = m_model.Children(m_top);
    FileResult result;
    try {
      Read(result);
    } catch (const Failure& f) {
      // Only what this read added directly to the folder goes again.
      for (uint32_t c : m_model.Children(m_top))
        if (std::find(before.begin(), before.end(), c) == before.end()) m_model.Delete(c);
      FileResult failed = FileResult::Fail(f.cause, f.textId);
      // Read fills the result by reference, so warnings gathered before the failure are still
      // there to pass on.
      failed.warnings = result.warnings;
      return failed;
    }
    return result;
  }

 private:
  void Read(FileResult& result) {
    // An empty file is an error only when the caller wants reports; otherwise the folder just
    // stays as it is.
    if (m_size == 0) {
      if (m_options.report) throw Failure{FileCause::kNotFound, 0};
      return;
    }
    if (m_size < 4) return;
    if (U32(0) != kTagged) {
      ReadOld();
      return;
    }
    m_at = 4;
    uint32_t current = m_top;
    unsigned depth = 0;
    uint32_t lastMachine = kTreeItemNone;
    auto lastProgress = std::chrono::steady_clock::now();
    while (m_size - m_at >= 4) {
      auto now = std::chrono::steady_clock::now();
      if (now - lastProgress >= std::chrono::milliseconds(1500)) {
        lastProgress = now;
        // Multiplied in 64 bits: at byte 50,000,000 the product is 5,000,000,000, more than 32
        // bits hold.
        m_model.Windows().Progress(unsigned(uint64_t(m_at) * 100 / m_size));
        // Checked after the progress call because the loop goes on to insert into this folder,
        // which must still be there.
        if (!m_model.Store().Exists(current)) throw Failure{FileCause::kGeneric, kTextInvalidFile};
      }
      uint32_t tag = Take32();
      switch (tag) {
        case kFolderBegin: {
          uint32_t n = Take32();
          const uint8_t* name = Take(n);
          // The head is told from an ordinary folder by its place, its length and its name
          // together. Jumping to kRecordsAt also skips the head's own folder end, so depth stays 0
          // and no folder is made.
          if (m_at == kDigestFrom && n == kHeadNameLength && IsHead(name, n)) {
            CheckDigest(name);
            if (m_size < kRecordsAt) throw Failure{FileCause::kEndOfFile, 0};
            m_at = kRecordsAt;
            break;
          }
          std::wstring label = WeldTexts().FromAnsi(reinterpret_cast<const char*>(name), n);
          uint32_t f = m_model.NewFolder(current, label);
          if (f == kTreeItemNone) throw Failure{FileCause::kGeneric, kTextInvalidFile};
          if (m_options.preset) m_model.ChangeFlags(f, kPreset, 0x28000000, true);
          current = f;
          ++depth;
          break;
        }
        case kFolderEnd:
          // A folder end at the level the read started on would climb out of it.
          if (depth == 0) throw Failure{FileCause::kGeneric, kTextInvalidFile};
          // Sorting waits for the folder's end, when all its parts are in, and so runs once per
          // folder.
          if (m_options.kind == PoolKind::kParts) m_model.Windows().SortChildren(current);
          current = m_model.Store().GetParentItem(current);
          --depth;
          break;
        case kIdentity: {
          uint32_t n = Take32();
          const uint8_t* tail = Take(n);
          // The cursor passes the whole record, but at most kIdentitySize bytes are kept, so
          // AddMachine never copies more than the identification's place holds.
          m_identity.assign(tail, tail + (n < kIdentitySize ? n : kIdentitySize));
          break;
        }
        case kMachine:
        case kMachine16:
          lastMachine = AddMachine(current, Take(tag == kMachine ? kMachineSection : kMachine16Section),
                                   tag == kMachine16);
          break;
        case kMeasures:
        case kAlarms: {
          uint32_t n = Take32();
          // The list is taken off the cursor before it is checked, so an invalid one costs only a
          // warning and reading continues at the next tag.
          const uint8_t* list = Take(n);
          if (n == 0) break;
          bool valid = tag == kMeasures ? MeasureRecordsSize(list, n, nullptr) : AlarmBlockValid(list, n);
          if (!valid) {
            result.warnings.push_back(tag == kMeasures ? kTextInvalidMeasures : kTextInvalidAlarms);
            break;
          }
          // A list that comes before the first machine has no owner and is dropped.
          if (lastMachine == kTreeItemNone) break;
          if (tag == kMeasures)
            m_model.AppendMeasures(lastMachine, list, n);
          else
            m_model.AppendAlarms(lastMachine, list, n);
          break;
        }
        case poolfile::kPart:
          AddPart(current, Take(kOldPart), m_options.preset ? kPresetPartFlags : kPoolPartFlags);
          break;
        default:
          throw Failure{FileCause::kGeneric, kTextInvalidFile};
      }
    }
  }

  void ReadOld() {
    // Without reporting, the older format is refused with neither cause nor text, so the caller
    // sees only that ok is false.
    if (!m_options.report) throw Failure{FileCause::kNone, 0};
    size_t unit = m_options.kind == PoolKind::kDevices ? kMachineSection : kOldPart;
    if (m_size % unit) throw Failure{FileCause::kGeneric, kTextInvalidFileSize};
    for (m_at = 0; m_at < m_size;) {
      const uint8_t* block = Take(unit);
      if (unit == kMachineSection)
        AddMachine(m_top, block, false);
      else
        AddPart(m_top, block, m_options.preset ? kOldPresetPartFlags : kPoolPartFlags);
    }
  }

  static bool IsHead(const uint8_t* name, size_t n) {
    size_t length = 0;
    while (length < n && name[length]) ++length;
    // The name is 10 fixed characters and 32 of digest, ended by a zero. Testing the length first
    // keeps memcmp within the name.
    return length == 42 && std::memcmp(name, kHeadName, 10) == 0;
  }

  void CheckDigest(const uint8_t* name) {
    std::string digest = PoolDigest(m_data + kDigestFrom, m_size - kDigestFrom);
    if (std::memcmp(name + 10, digest.data(), 32) != 0) throw Failure{FileCause::kGeneric, kTextInvalidFile};
  }

  // Builds a full image, zero beyond what the file supplies, and inserts it as a device. The
  // record's tag, not the stored identification, decides the sixteen-bank flag, so the flag always
  // agrees with the number of bytes copied.
  uint32_t AddMachine(uint32_t parent, const uint8_t* section, bool sixteen) {
    std::vector<uint8_t> image(machineimage::kSize, 0);
    std::memcpy(image.data(), section, sixteen ? kMachine16Section : kMachineSection);
    // The machine's own identification when the file carries it.
    const bool identified = !m_identity.empty();
    if (identified) std::memcpy(image.data() + machineimage::kIdent, m_identity.data(), m_identity.size());
    // Used up here, so that a following machine without an identification of its own does not
    // inherit this one.
    m_identity.clear();
    uint8_t& flags = image[machineimage::kIdent + machineimage::kIdentFlags];
    flags = sixteen ? uint8_t(flags | machineimage::kSixteenBanks) : uint8_t(flags & ~machineimage::kSixteenBanks);
    if (!identified)
      image[machineimage::kIdent + machineimage::kIdentFirmware] = machineimage::kFirmwareWritten;
    uint32_t machineFlags = m_options.preset ? 0x10800000 : 0x38000000;
    uint32_t listFlags = m_options.preset ? kPreset : 0;
    uint32_t h = UpdateDeviceFromImage(m_model, image.data(), parent, kDevicePool, machineFlags, machineFlags,
                                       listFlags, listFlags, kTreeInsertLast);
    if (h == kTreeItemNone) throw Failure{FileCause::kGeneric, kTextInvalidFile};
    return h;
  }

  void AddPart(uint32_t parent, const uint8_t* record, uint32_t flags) {
    // Zeroed first because the whole structure goes to the model, not just the 256 record bytes.
    // The label comes from the 20 bytes at 176 to 195 of the record.
    PartRecord part{};
    std::memcpy(part.record.bytes, record, 256);
    std::wstring name = NarrowToLabel(reinterpret_cast<const char*>(record + 176), 20);
    if (m_model.Insert(flags, &part, sizeof(part), parent, kTreeInsertLast, name, 11) == kTreeItemNone)
      throw Failure{FileCause::kGeneric, kTextInvalidFile};
  }

  uint32_t U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, m_data + at, 4);
    return v;
  }
  // U32 does not check its range; going through Take does, and moves the cursor as well.
  uint32_t Take32() { return U32(Take(4) - m_data); }
  const uint8_t* Take(size_t n) {
    // The cursor never passes m_size, so the subtraction cannot wrap, whereas m_at + n could for a
    // huge length read from the file.
    if (n > m_size - m_at) throw Failure{FileCause::kEndOfFile, 0};
    const uint8_t* p = m_data + m_at;
    m_at += n;
    return p;
  }

  CWorkspaceModel& m_model;
  uint32_t m_top;
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  PoolReadOptions m_options;
  std::vector<uint8_t> m_identity;  // of the machine section that follows
};

// Collects the whole file in m_out and moves it out at the end, so each writer serves for one Run.
class CWriter {
 public:
  CWriter(CWorkspaceModel& model, PoolKind kind) : m_model(model), m_kind(kind) {}

  std::vector<uint8_t> Run(uint32_t folder) {
    Put32(kTagged);
    Put32(kFolderBegin);
    Put32(kHeadNameLength);
    m_out.insert(m_out.end(), kHeadName, kHeadName + 10);
    m_out.resize(m_out.size() + 38, 0);  // the digest's place and the zero field
    Put32(kFolderEnd);
    // A device pool may also be written from a single machine, given in place of a folder.
    uint32_t flags = m_model.Flags(folder);
    if (m_kind == PoolKind::kDevices && (flags & kDevice))
      WriteMachine(folder);
    else
      WriteChildren(folder);
    // Computed last, since it covers everything after the head's name. Its place follows 4 bytes
    // each of file tag, folder tag and length and the 10 name characters, so it starts at byte 22.
    std::string digest = PoolDigest(m_out.data() + kDigestFrom, m_out.size() - kDigestFrom);
    std::memcpy(m_out.data() + kDigestAt, digest.data(), 32);
    return std::move(m_out);
  }

 private:
  void WriteChildren(uint32_t folder) {
    for (uint32_t c : m_model.Children(folder)) {
      uint32_t f = m_model.Flags(c);
      // A preset folder is passed over with everything below it, as the recursion never enters it.
      if (f & kPreset) continue;
      uint32_t folderKind = m_kind == PoolKind::kDevices ? kDeviceFolder : kPartFolder;
      if (KindOf(f) == folderKind) {
        std::string name = WeldTexts().ToAnsi(m_model.Label(c));
        Put32(kFolderBegin);
        Put32(uint32_t(name.size()));
        m_out.insert(m_out.end(), name.begin(), name.end());
        WriteChildren(c);
        Put32(kFolderEnd);
      } else if (m_kind == PoolKind::kDevices && (f & kDevice)) {
        WriteMachine(c);
      } else if (m_kind == PoolKind::kParts && (f & itemflags::kPart)) {
        PartRecord part;
        if (!m_model.GetPartRecord(c, part)) continue;
        Put32(poolfile::kPart);
        m_out.insert(m_out.end(), part.record.bytes, part.record.bytes + 256);
      }
    }
  }

  // Writes the identification, the memory section and then the lists, the order the reader depends
  // on. The image is built before the first tag goes out, so a machine that yields none leaves no
  // stray record.
  void WriteMachine(uint32_t machine) {
    std::vector<uint8_t> image(machineimage::kSize);
    // A machine that is not current still goes into its pool file: left
    // out, it would be lost at the next start.
    if (!BuildDeviceImage(m_model, machine, image.data(), 0, true)) return;
    bool sixteen = image[machineimage::kIdent + machineimage::kIdentFlags] & machineimage::kSixteenBanks;
    Put32(kIdentity);
    Put32(uint32_t(kIdentitySize));
    m_out.insert(m_out.end(), image.begin() + machineimage::kIdent,
                 image.begin() + machineimage::kIdent + kIdentitySize);
    Put32(sixteen ? kMachine16 : kMachine);
    m_out.insert(m_out.end(), image.begin(), image.begin() + (sixteen ? kMachine16Section : kMachineSection));
    WriteList(m_model.FindMeasureList(machine), kMeasures);
    WriteList(m_model.FindAlarmList(machine), kAlarms);
  }

  void WriteList(uint32_t list, uint32_t tag) {
    if (list == kTreeItemNone) return;
    uint32_t size;
    const uint8_t* p = m_model.Store().Payload(list, &size);
    // Empty lists get no record at all.
    if (!p || ListCount(p, size) == 0) return;
    Put32(tag);
    Put32(size);
    m_out.insert(m_out.end(), p, p + size);
  }

  void Put32(uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    m_out.insert(m_out.end(), b, b + 4);
  }

  CWorkspaceModel& m_model;
  PoolKind m_kind;
  std::vector<uint8_t> m_out;
};

}  // namespace

// Returns the MD5 as hexadecimal text, of which the head stores 32 characters. The data is fed in
// pieces of at most 65536 bytes, so each length fits 32 bits: 150000 bytes go as 65536, 65536 and
// 18928.
std::string PoolDigest(const uint8_t* data, size_t size) {
  CMD5 md5;
  while (size) {
    uint32_t n = size > 0x10000 ? 0x10000 : uint32_t(size);
    md5.Update(data, n);
    data += n;
    size -= n;
  }
  return md5.FinalHexA();
}

FileResult ReadPool(CWorkspaceModel& model, uint32_t folder, const uint8_t* data, size_t size,
                    const PoolReadOptions& options) {
  // Both 0 and kTreeItemNone stand for the root of the pool that matches the kind.
  if (folder == 0 || folder == kTreeItemNone)
    folder = model.FindRoot(options.kind == PoolKind::kDevices ? kDevicePool : kPartPool);
  FileResult r = CReader(model, folder, data, size, options).Run();
  return r;
}

std::vector<uint8_t> WritePool(CWorkspaceModel& model, uint32_t folder, PoolKind kind) {
  if (folder == 0 || folder == kTreeItemNone)
    folder = model.FindRoot(kind == PoolKind::kDevices ? kDevicePool : kPartPool);
  return CWriter(model, kind).Run(folder);
}
