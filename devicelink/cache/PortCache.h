#pragma once
// The port cache file: a ZIP archive with exactly one entry "V4o.dat" that
// holds the 33284-byte device image, deflated at level 9 and encrypted with
// the cache password (traditional PKWARE encryption). Plain code.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/protocol/DeviceImage.h"

// "<folder>\Cache\Z4COM%03d.dat".
std::filesystem::path DeviceCacheFile(const std::filesystem::path& programFolder, unsigned com);

// The cached image, or null for a missing file, another entry, an entry that
// is not encrypted or not exactly the image's size, a wrong password or any
// other failure of the archive.
std::unique_ptr<uint8_t[]> ReadCacheFile(const std::filesystem::path& path,
                                         const std::string& password);

// Writes the image under the temporary name (path + ".tmp"), creating the
// missing folders, then replaces the old cache file by it. An interruption
// before the move leaves the old file and the temporary one; the next save
// replaces both.
bool SaveCacheFile(const std::filesystem::path& path, const uint8_t image[kDeviceImageSize],
                   const std::string& password);

// The same for cache files of other image sizes: the entry is taken only
// when it declares exactly `size` bytes, and no more are inflated.
bool ReadCacheFile(const std::filesystem::path& path, const std::string& password, size_t size,
                   std::vector<uint8_t>& out);
bool SaveCacheFile(const std::filesystem::path& path, const uint8_t* image, size_t size,
                   const std::string& password);
