#include "workspace/files/ImportKinds.h"

#include <cstring>
#include <string>

#include "foundation/datafile/CheckedTrailer.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/model/MachineImage.h"

namespace importfile {
namespace {

constexpr size_t kMachineWithoutExtension = 33024;
constexpr size_t kGasEntry = 9;

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

Detected Refuse(unsigned textId) {
  Detected d;
  d.textId = textId;
  return d;
}

Detected Take(Kind kind, const uint8_t* data, size_t size) {
  Detected d;
  d.kind = kind;
  d.data.assign(data, data + size);
  return d;
}

// A file that ends in the trailer of one of the kinds: its data, or why not.
bool DetectChecked(const uint8_t* data, size_t size, Detected& out) {
  if (size < kCheckedTrailerSize) return false;
  const uint8_t* trailer = data + size - kCheckedTrailerSize;
  const uint32_t tag = U32(trailer), length = U32(trailer + 4), sum = U32(trailer + 8);
  const size_t n = size - kCheckedTrailerSize;
  if (tag < kCheckedTagPoolImage || tag > kCheckedTagVariable || length != n) return false;
  if (CheckedByteSum(data, n) != sum) {
    out = Refuse(kTextByteSum);
    return true;
  }
  if (tag == kCheckedTagPoolImage) {
    if (n != kMachineWithoutExtension && n != machineimage::kShortSize) {
      out = Refuse(kTextInvalidFileSize);
      return true;
    }
    // Without the extension, its flag and block stay zero.
    out = Take(Kind::kMachine, data, n);
    out.data.resize(machineimage::kShortSize, 0);
    out.data[machineimage::kBankSize + machineimage::kIdentFirmware] = machineimage::kFirmwareWritten;
    return true;
  }
  if (tag == kCheckedTagPart) {
    out = n == 256 ? Take(Kind::kPart, data, n) : Refuse(kTextInvalidFileSize);
    return true;
  }
  // A gas block: its count must lie within the data and name one entry at least.
  const uint32_t bytes = n >= 4 ? U32(data) : 0xFFFFFFFF;
  if (n < 4 || bytes > n - 4)
    out = Refuse(kTextGasCount);
  else if (bytes < kGasEntry)
    out = Refuse(kTextEmpty);
  else
    out = Take(Kind::kGases, data, 4 + bytes - bytes % kGasEntry);
  if (out.kind == Kind::kGases) {
    const uint32_t whole = uint32_t(out.data.size() - 4);
    std::memcpy(out.data.data(), &whole, 4);
  }
  return true;
}

// The records of a tagged pool file walked as the reader walks them,
// without items: which records it holds, or where it breaks. A file cut
// short says so; other damage shows first in the digest, when it has one.
Detected ScanTaggedPool(const uint8_t* data, size_t size) {
  using namespace poolfile;
  size_t at = 4;
  unsigned depth = 0, broken = 0;
  bool machines = false, parts = false;
  const uint8_t* head = nullptr;
  const auto take = [&](size_t n) {
    if (n > size - at) {
      broken = kTextTruncated;
      return false;
    }
    at += n;
    return true;
  };
  while (!broken && size - at >= 4) {
    const uint32_t tag = U32(data + at);
    at += 4;
    switch (tag) {
      case kFolderBegin: {
        if (!take(4)) break;
        const uint32_t n = U32(data + at - 4);
        const uint8_t* name = data + at;
        if (!take(n)) break;
        size_t length = 0;
        while (length < n && name[length]) ++length;
        if (at == kDigestFrom && n == kHeadNameLength && length == 42 && !std::memcmp(name, kHeadName, 10)) {
          head = name + 10;
          take(kRecordsAt - kDigestFrom);  // the head's own folder end
        } else {
          ++depth;
        }
        break;
      }
      case kFolderEnd:
        if (depth == 0)
          broken = kTextInvalidFile;
        else
          --depth;
        break;
      case kMachine:
      case kMachine16:
        machines = take(tag == kMachine ? kMachineSection : kMachine16Section) || machines;
        break;
      case kIdentity:
      case kMeasures:
      case kAlarms:
        if (take(4)) take(U32(data + at - 4));
        break;
      case kPart:
        parts = take(kOldPart) || parts;
        break;
      default:
        broken = kTextInvalidFile;
    }
  }
  if (!broken && at != size) broken = kTextTruncated;
  if (broken == kTextTruncated) return Refuse(broken);
  if (head && PoolDigest(data + kDigestFrom, size - kDigestFrom)
                      .compare(0, 32, reinterpret_cast<const char*>(head), 32) != 0)
    return Refuse(kTextDigest);
  if (broken) return Refuse(broken);
  if (machines && parts) return Refuse(kTextMixedPool);
  Detected d;
  d.kind = parts ? Kind::kPartPool : Kind::kDevicePool;
  return d;
}

}  // namespace

Detected DetectImport(const uint8_t* data, size_t size, bool partPoolName) {
  if (!data || size == 0) return Refuse(kTextEmpty);
  Detected checked;
  if (DetectChecked(data, size, checked)) return checked;
  // A machine backup archive (a ZIP file) is restored onto its machine.
  if (size >= 4 && data[0] == 'P' && data[1] == 'K' &&
      ((data[2] == 3 && data[3] == 4) || (data[2] == 5 && data[3] == 6)))
    return Refuse(kTextBackupArchive);
  if (size >= 4 && U32(data) == poolfile::kTagged) return ScanTaggedPool(data, size);
  // The older format: bare machines or bare parts.
  Detected d;
  if (size % poolfile::kMachineSection == 0 && !partPoolName)
    d.kind = Kind::kDevicePool;
  else if (size % poolfile::kOldPart == 0)
    d.kind = Kind::kPartPool;
  else
    d.textId = kTextInvalidFileSize;
  return d;
}

}  // namespace importfile
