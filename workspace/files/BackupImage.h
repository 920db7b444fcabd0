#pragma once
// The machine image a backup archive holds, as the restore sends it: the
// archive's first entry, encrypted with the backup password, of 524804
// bytes (the whole image) or 33024 bytes (bank 0 and the extension block,
// made into a short image and expanded). Plain code over the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace backupimage {

constexpr size_t kWholeEntry = 524804;
constexpr size_t kShortEntry = 33024;

enum class Verdict {
  kImage,        // image holds the 524804 bytes to send
  kInvalidFile,  // not an archive, no entry, not encrypted, wrong password, damaged
  kInvalidSize,  // the entry is neither of the two sizes
};

struct Restored {
  Verdict verdict = Verdict::kInvalidFile;
  std::vector<uint8_t> image;
};

// The entry's declared size is checked before anything is inflated, so a
// crafted archive never makes more than the image's bytes.
Restored ImageFromArchive(const uint8_t* data, size_t size, std::string_view password);

}  // namespace backupimage
