/*
 * Keeps device images on disk as password-protected ZIP archives. A read checks the first entry's
 * header before it extracts anything; the overload that returns an array only copies what the
 * sized one delivers. A save builds and closes the whole archive under a temporary name before it
 * touches the old file. Failures show only in the return value, and no state is kept between
 * calls.
 */
#include "devicelink/cache/PortCache.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "foundation/zip/ZipArchive.h"

std::filesystem::path DeviceCacheFile(const std::filesystem::path& programFolder, unsigned com) {
  char name[16];
  DeviceCacheFileName(com, name);
  return programFolder / "Cache" / name;
}

bool ReadCacheFile(const std::filesystem::path& path, const std::string& password, size_t size,
                   std::vector<uint8_t>& bytes) {
  bytes.clear();
  CZipArchive zip;
  if (!zip.Open(path, CZipArchive::zipOpenReadOnly)) return false;
  zip.SetPassword(password);
  CZipFileHeader info;
  if (zip.GetCount() < 1 || !zip.GetFileInfo(0, info)) return false;
  // Only the encrypted image of the right size is taken.
  if (!info.IsEncrypted() || info.m_uncomprSize != size) return false;
  // The declared size was checked above, but the extracted length is compared too. On failure the
  // vector is emptied, so the caller gets no partial image.
  if (!zip.ExtractToMemory(0, bytes, size) || bytes.size() != size) {
    bytes.clear();
    return false;
  }
  return true;
}

std::unique_ptr<uint8_t[]> ReadCacheFile(const std::filesystem::path& path,
                                         const std::string& password) {
  std::vector<uint8_t> bytes;
  if (!ReadCacheFile(path, password, kDeviceImageSize, bytes)) return nullptr;
  std::unique_ptr<uint8_t[]> image(new uint8_t[kDeviceImageSize]);
  std::memcpy(image.get(), bytes.data(), kDeviceImageSize);
  return image;
}

namespace {
// Every missing folder of the path, from the root down (one level at a time:
// the library's recursive form stumbles over drive roots under Wine).
void CreateFolders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path sofar;
  for (const std::filesystem::path& part : folder) {
    // For C:\Data\Cache this grows through C:, C:\, C:\Data and C:\Data\Cache; the first two are
    // the root and are skipped.
    sofar /= part;
    if (sofar == sofar.root_path() || sofar == sofar.root_name()) continue;
    if (!std::filesystem::is_directory(sofar, ec)) std::filesystem::create_directory(sofar, ec);
  }
}
}  // namespace

bool SaveCacheFile(const std::filesystem::path& path, const uint8_t image[kDeviceImageSize],
                   const std::string& password) {
  return SaveCacheFile(path, image, kDeviceImageSize, password);
}

bool SaveCacheFile(const std::filesystem::path& path, const uint8_t* image, size_t size,
                   const std::string& password) {
  std::error_code ec;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  CreateFolders(path.parent_path());
  {
    CZipArchive zip;
    if (!zip.Open(tmp, CZipArchive::zipCreate)) return false;
    zip.SetPassword(password);
    if (!zip.AddNewFile(image, size, kCacheEntryName, CZipArchive::kBestCompression)) {
      zip.Close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
    // Closing writes the ZIP's central directory, so a failure here means an incomplete archive,
    // and the old file stays in place.
    if (!zip.Close()) return false;
  }
  // A read-only old file must not keep the new one out.
  if (std::filesystem::exists(path, ec)) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove(path, ec);
  }
  // The rename sets ec anew, so the result reflects this step alone and not the errors of the
  // preparations above.
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}
