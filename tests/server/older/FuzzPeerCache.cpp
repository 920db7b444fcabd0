// A cache file of any content: taken only as an encrypted entry of exactly
// the image's size, never more inflated.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/older/PeerCache.h"
#include "server/older/PeerChannel.h"

using namespace older;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fuzz_peer_cache_" + std::to_string(::getpid()) + ".dat");
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::vector<uint8_t> image;
  if (LoadPeerCacheFile(file, "a cache password", image) && image.size() != kPeerImageSize) __builtin_trap();
  return 0;
}
