/*
 * Cuts a full device image down to what the archive stores: everything for 16 banks, else bank 0
 * and the extra block.
 */
#include "app/backup/BackupEntry.h"

namespace backup {

bool ImageHas16Banks(const uint8_t* image) {
  return (image[kIdentOffset + 150] & 0x02) != 0;
}

BackupEntry MakeBackupEntry(const uint8_t* image) {
  BackupEntry entry;
  if (ImageHas16Banks(image)) {
    entry.name = "1";
    entry.bytes.assign(image, image + kImageSize);
    return entry;
  }
  entry.name = "0";
  entry.bytes.reserve(kShortEntrySize);
  entry.bytes.assign(image, image + kBankBytes);
  // The 4-byte flag is left out, so a block that was never read goes in as it stands in the image.
  entry.bytes.insert(entry.bytes.end(), image + kExtraOffset, image + kExtraOffset + 256);
  return entry;
}

}  // namespace backup
