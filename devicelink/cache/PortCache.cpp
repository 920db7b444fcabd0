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

std::unique_ptr<uint8_t[]> ReadCacheFile(const std::filesystem::path& path,
                                         const std::string& password) {
  CZipArchive zip;
  if (!zip.Open(path, CZipArchive::zipOpenReadOnly)) return nullptr;
  zip.SetPassword(password);
  CZipFileHeader info;
  if (zip.GetCount() < 1 || !zip.GetFileInfo(0, info)) return nullptr;
  // Only the encrypted image of the right size is taken.
  if (!info.IsEncrypted() || info.m_uncomprSize != kDeviceImageSize) return nullptr;
  std::vector<uint8_t> bytes;
  if (!zip.ExtractToMemory(0, bytes, kDeviceImageSize) || bytes.size() != kDeviceImageSize)
    return nullptr;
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
    sofar /= part;
    if (sofar == sofar.root_path() || sofar == sofar.root_name()) continue;
    if (!std::filesystem::is_directory(sofar, ec)) std::filesystem::create_directory(sofar, ec);
  }
}
}  // namespace

bool SaveCacheFile(const std::filesystem::path& path, const uint8_t image[kDeviceImageSize],
                   const std::string& password) {
  std::error_code ec;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  CreateFolders(path.parent_path());
  {
    CZipArchive zip;
    if (!zip.Open(tmp, CZipArchive::zipCreate)) return false;
    zip.SetPassword(password);
    if (!zip.AddNewFile(image, kDeviceImageSize, kCacheEntryName, CZipArchive::kBestCompression)) {
      zip.Close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
    if (!zip.Close()) return false;
  }
  // A read-only old file must not keep the new one out.
  if (std::filesystem::exists(path, ec)) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove(path, ec);
  }
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}
