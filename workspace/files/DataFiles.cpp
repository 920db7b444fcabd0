/*
 * Reads machine data files from archives held in memory and decides whether they fit. The three
 * readers work alike: open the archive, set the password, pull an entry through Extract, and set
 * kFits only once everything asked for is there. The small helpers supply the offset, the data
 * version and the firmware fields that the readers compare or report.
 */
#include "workspace/files/DataFiles.h"

#include <cstdio>

#include "foundation/zip/ZipArchive.h"

namespace datafiles {

namespace {

bool Digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!Digit(p[i])) return false;
  return true;
}

// Entry index of the archive into out, when its declared size is one the
// caller accepts (exact, or from least to most) and it inflates whole.
bool Extract(CZipArchive& zip, size_t index, size_t least, size_t most, std::vector<uint8_t>& out,
             CZipFileHeader* seen = nullptr) {
  CZipFileHeader info;
  if (index >= zip.GetCount() || !zip.GetFileInfo(index, info)) return false;
  if (seen) *seen = info;
  if (info.m_uncomprSize < least || info.m_uncomprSize > most) return false;
  return zip.ExtractToMemory(index, out, info.m_uncomprSize) && out.size() == info.m_uncomprSize;
}

}  // namespace

const char* PasswordSwitchName(Password password) {
  switch (password) {
    case Password::kOrbitData:
      return "ORBITDATA";
    case Password::kV4arData:
      return "V4ARDATA";
    case Password::kFirmware:
      return "FIRMWARE";
  }
  return "";
}

uint16_t VersionAt(const uint8_t* data, size_t size, size_t at) {
  if (!data || at >= size) return 0;
  const uint8_t b = data[at];
  return b >= 1 && b <= 254 ? uint16_t(500 + b) : 0;
}

size_t DataFileOffset(uint32_t model) {
  if (model == 54 || model == 55) return 0x40000;
  if (model == 56) return 0x50000;
  return 0;
}

Password DataFilePassword(uint32_t model) {
  return model == 54 ? Password::kOrbitData : Password::kV4arData;
}

bool IsOrbitFileName(const std::wstring& path) {
  // The colon counts as a separator too, so a drive-relative path such as "C:orbit.zip" is judged
  // by "orbit.zip".
  const size_t slash = path.find_last_of(L"\\/:");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (name.size() < 3) return false;
  const wchar_t want[] = L"ORB";
  for (size_t i = 0; i < 3; ++i) {
    wchar_t c = name[i];
    if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    if (c != want[i]) return false;
  }
  return true;
}

FirmwareFields ReadFirmwareFields(const uint8_t* image, size_t size) {
  FirmwareFields out;
  if (!image) return out;
  // Each field has two possible places, 494 bytes apart, and the later one is tried first. Version
  // and product code are searched separately, so one may be found where the other is not.
  for (size_t at : {size_t(514), size_t(20)}) {
    if (at + 4 > size) continue;
    const uint8_t* p = image + at;
    if (Digit(p[0]) && p[1] == '.' && Digit(p[2]) && Digit(p[3])) {
      // The text "6.18" becomes 600 + 10 + 8 = 618.
      out.version = (p[0] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
      break;
    }
  }
  for (size_t at : {size_t(506), size_t(12)}) {
    // All six characters must be digits although only the first two are used; "770123" gives 77.
    if (at + 6 > size || !AllDigits(image + at, 6)) continue;
    out.productCode = (image[at] - '0') * 10 + (image[at + 1] - '0');
    break;
  }
  return out;
}

std::string FirmwareVersionText(int version) {
  char text[32];
  std::snprintf(text, sizeof text, "%.02f", version / 100.0);
  return text;
}

OrbitFile ReadOrbitFile(const uint8_t* bytes, size_t size, std::string_view password) {
  OrbitFile out;
  CZipArchive zip;
  if (!bytes || password.empty() || !zip.OpenMemory(bytes, size)) return out;
  // Taken before the entry is judged, so the description is returned even when the image is
  // refused.
  out.comment = zip.GetGlobalComment();
  CZipFileHeader info;
  if (zip.GetCount() == 0 || !zip.GetFileInfo(0, info)) return out;
  if (!info.IsEncrypted() || info.m_uncomprSize != kOrbitImageSize) {
    out.verdict = Verdict::kInvalidSize;
    return out;
  }
  zip.SetPassword(password);
  if (Extract(zip, 0, kOrbitImageSize, kOrbitImageSize, out.image)) {
    out.verdict = Verdict::kFits;
  } else {
    // Extract may fail after bytes were put into the vector; a refused file must not hand out part
    // of an image.
    out.image.clear();
  }
  return out;
}

DataFile ReadDataFile(const uint8_t* bytes, size_t size, uint32_t model, uint16_t machineVersion,
                      std::string_view password) {
  DataFile out;
  const size_t offset = DataFileOffset(model);
  // VersionAt gives 0 for a byte that names no version, so a machine version of 0 would match such
  // a file and is turned away here.
  if (!bytes || !offset || machineVersion == 0) return out;
  CZipArchive zip;
  if (!password.empty() && zip.OpenMemory(bytes, size)) {
    zip.SetPassword(password);
    std::vector<uint8_t> image;
    // The image must hold the whole data file, its version byte with it.
    if (Extract(zip, 0, offset + kDataFileSize, kLargestDataImage, image)) {
      // The version is kept even when it differs from the machine's, so the caller can tell which
      // one was found. For model 56 the byte is at 0x50000 + 0x5FF = 0x505FF, inside the 0x60000
      // bytes demanded above.
      out.version = VersionAt(image.data(), image.size(), offset + kVersionByte);
      if (out.version == machineVersion)
        out.file.assign(image.begin() + offset, image.begin() + offset + kDataFileSize);
    }
  }
  // The plain form is tried whenever the archive gave no fitting file. A version already found in
  // an archive is not overwritten.
  if (out.file.empty() && model == 54 && size == kDataFileSize) {
    const uint16_t plain = VersionAt(bytes, size, kVersionByte);
    if (!out.version) out.version = plain;
    if (plain == machineVersion) out.file.assign(bytes, bytes + size);
  }
  if (!out.file.empty()) out.verdict = Verdict::kFits;
  return out;
}

Firmware ReadFirmware(const uint8_t* bytes, size_t size, std::string_view password, bool weldNumber,
                      bool withSecond) {
  Firmware out;
  CZipArchive zip;
  if (!bytes || password.empty() || !zip.OpenMemory(bytes, size)) return out;
  zip.SetPassword(password);
  if (!Extract(zip, 0, kFirmwareSize, kFirmwareSize, out.firmware)) {
    out.firmware.clear();
    return out;
  }
  out.fields = ReadFirmwareFields(out.firmware.data(), out.firmware.size());
  // When the second image is missing, the firmware and its fields stay filled but the verdict
  // remains kInvalidFile, so callers must go by the verdict.
  if (withSecond && !Extract(zip, weldNumber ? 4 : 1, kSecondImageSize, kSecondImageSize, out.second)) {
    out.second.clear();
    return out;
  }
  out.verdict = Verdict::kFits;
  return out;
}

}  // namespace datafiles
