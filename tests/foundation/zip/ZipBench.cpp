// Speed of writing and reading a device backup: one 524804-byte image,
// deflate level 9, encrypted, through a file, as the backup and the caches
// do it. tools/bench-zip runs it beside Info-ZIP zip/unzip on the same data.
//   zip_bench IMAGE WORKDIR [ITERATIONS]
// Prints "write_ms <mean>" and "read_ms <mean>" per archive.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/zip/ZipArchive.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zip_bench IMAGE WORKDIR [ITERATIONS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string archive = std::string(argv[2]) + "/bench.zip";
  const int iterations = argc > 3 ? std::atoi(argv[3]) : 50;
  const char* password = "Secret pass.word 7";
  using Clock = std::chrono::steady_clock;

  auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    CZipArchive zip;
    zip.SetPassword(password);
    if (!zip.Open(archive, CZipArchive::zipCreate) ||
        !zip.AddNewFile(image.data(), image.size(), "1", 9) || !zip.Close()) {
      std::fprintf(stderr, "write: %s\n", zip.GetLastErrorText().c_str());
      return 1;
    }
  }
  double writeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / iterations;

  start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    CZipArchive zip;
    std::vector<uint8_t> out;
    zip.SetPassword(password);
    if (!zip.Open(archive) || !zip.ExtractToMemory(0, out, image.size()) || out != image) {
      std::fprintf(stderr, "read: %s\n", zip.GetLastErrorText().c_str());
      return 1;
    }
  }
  double readMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / iterations;
  std::printf("write_ms %.3f\nread_ms %.3f\n", writeMs, readMs);
  return 0;
}
