#pragma once
// The cache files of the device images behind older servers, one per
// server, port and COM number: a ZIP archive protected with the device cache
// password holding the 524804-byte image as "V4o.dat". Plain code.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace older {

// "<folder>\Cache\Z4@<address>_<port %05d>_COM<com %03d>.dat".
std::filesystem::path PeerCacheFile(const std::filesystem::path& programFolder,
                                    const std::string& addressText, uint16_t port, unsigned com);
// The cached image; FALSE for a missing file, a wrong password, an entry of
// another size or any error of the archive.
bool LoadPeerCacheFile(const std::filesystem::path& file, const std::string& password,
                       std::vector<uint8_t>& image);
bool SavePeerCacheFile(const std::filesystem::path& file, const uint8_t* image, const std::string& password);

}  // namespace older
