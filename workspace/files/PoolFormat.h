#pragma once
// The pool file format: a tree of folders holding machine images (with
// their measure and alarm lists) or parts, guarded by an MD5 digest of every
// byte from offset 60 on, and the older format of bare 32768-byte machine
// images or 256-byte parts. Reads bytes into items under a folder and writes
// a folder's items as bytes. Plain code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/files/FileResult.h"
#include "workspace/model/WorkspaceModel.h"

namespace poolfile {
constexpr uint32_t kTagged = 0xFFFFFFFF;
constexpr uint32_t kFolderBegin = 0x88888881;
constexpr uint32_t kFolderEnd = 0x88888882;
constexpr uint32_t kMachine = 0x88888883;
constexpr uint32_t kMeasures = 0x88888884;
constexpr uint32_t kAlarms = 0x88888885;
constexpr uint32_t kPart = 0x88888886;
constexpr uint32_t kMachine16 = 0x88888887;
// The identification of the machine that follows: u32 size, then the image
// from offset 0x80000 (identification block, extension flag and block).
// Files without it give their machines firmware byte 100.
constexpr uint32_t kIdentity = 0x88888888;
constexpr size_t kIdentitySize = 516;
constexpr size_t kDigestAt = 22;
constexpr size_t kDigestFrom = 60;
constexpr size_t kRecordsAt = 64;
constexpr size_t kHeadNameLength = 48;
constexpr char kHeadName[] = "DELETE ME ";
constexpr size_t kMachineSection = 32768;
constexpr size_t kMachine16Section = 0x80000;
constexpr size_t kOldPart = 256;
}  // namespace poolfile

enum class PoolKind { kDevices, kParts };

struct PoolReadOptions {
  PoolKind kind = PoolKind::kDevices;
  bool report = false;  // the user sees errors; the older format is accepted
  bool preset = false;  // every item read is marked read-only
};

// Reads a whole file's bytes into items below folder. On failure every item
// the read added directly to folder is deleted again.
FileResult ReadPool(CWorkspaceModel& model, uint32_t folder, const uint8_t* data, size_t size,
                    const PoolReadOptions& options);

// The bytes of a pool file of folder's items (a machine item: that machine
// alone); items read from a preset are left out with everything below them.
std::vector<uint8_t> WritePool(CWorkspaceModel& model, uint32_t folder, PoolKind kind);

// The 32 lowercase hexadecimal digits of the MD5 digest of the bytes.
std::string PoolDigest(const uint8_t* data, size_t size);
