/*
 * Names the cache files of peer images and fixes their size at kPeerImageSize, leaving the archive
 * work to the shared cache functions.
 */
#include "server/older/PeerCache.h"

#include <cstdio>

#include "devicelink/cache/PortCache.h"
#include "server/older/PeerChannel.h"

namespace older {

std::filesystem::path PeerCacheFile(const std::filesystem::path& folder, const std::string& addressText,
                                    uint16_t port, unsigned com) {
  char tail[32];
  // The remainder keeps the COM number to three digits, so the tail is at most 17 characters and
  // fits the buffer. Port 5000 with COM 3 gives "_05000_COM003.dat".
  std::snprintf(tail, sizeof(tail), "_%05u_COM%03u.dat", unsigned(port), com % 1000);
  return folder / "Cache" / ("Z4@" + addressText + tail);
}

bool LoadPeerCacheFile(const std::filesystem::path& file, const std::string& password,
                       std::vector<uint8_t>& image) {
  return ReadCacheFile(file, password, kPeerImageSize, image);
}

bool SavePeerCacheFile(const std::filesystem::path& file, const uint8_t* image, const std::string& password) {
  return SaveCacheFile(file, image, kPeerImageSize, password);
}

}  // namespace older
