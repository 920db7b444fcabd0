/*
 * Turns the bytes of a backup archive into a full machine image. The entry's header is judged
 * first, then the entry is decrypted and inflated, and a short one is rearranged and expanded to
 * the whole size. The verdict starts as kInvalidFile and becomes kImage only at the very end,
 * after the image is filled, so an early return carries no image.
 */
#include "workspace/files/BackupImage.h"

#include <cstring>

#include "foundation/zip/ZipArchive.h"
#include "workspace/model/MachineImage.h"

namespace backupimage {

Restored ImageFromArchive(const uint8_t* data, size_t size, std::string_view password) {
  Restored out;
  if (!data || password.empty()) return out;
  CZipArchive zip;
  if (!zip.OpenMemory(data, size) || zip.GetCount() == 0) return out;
  CZipFileHeader info;
  if (!zip.GetFileInfo(0, info) || !info.IsEncrypted()) return out;
  if (info.m_uncomprSize != kWholeEntry && info.m_uncomprSize != kShortEntry) {
    out.verdict = Verdict::kInvalidSize;
    return out;
  }
  zip.SetPassword(password);
  std::vector<uint8_t> entry;
  if (!zip.ExtractToMemory(0, entry, info.m_uncomprSize) || entry.size() != info.m_uncomprSize) return out;
  if (entry.size() == kWholeEntry) {
    out.image = std::move(entry);
  } else {
    // Bank 0, then the extension block, which also stands in for the
    // identification block: the send reads the machine's own first.
    std::vector<uint8_t> shortImage(machineimage::kShortSize, 0);
    std::memcpy(shortImage.data(), entry.data(), machineimage::kBankSize);
    const uint8_t* extension = entry.data() + machineimage::kBankSize;
    std::memcpy(shortImage.data() + machineimage::kBankSize, extension, machineimage::kBlock);
    // This flag sits between the two blocks and marks the second one as present; 32768 + 256 + 4 +
    // 256 gives the 33284 bytes of a short image.
    const uint32_t one = 1;
    std::memcpy(shortImage.data() + machineimage::kBankSize + machineimage::kBlock, &one, 4);
    std::memcpy(shortImage.data() + machineimage::kBankSize + machineimage::kBlock + 4, extension,
                machineimage::kBlock);
    out.image.assign(machineimage::kSize, 0);
    ExpandShortImage(shortImage.data(), out.image.data());
  }
  out.verdict = Verdict::kImage;
  return out;
}

}  // namespace backupimage
