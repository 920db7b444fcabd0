// Speed of loading and saving the device pool as the program does it (the
// file through ReadWholeFile / WriteStoreFile with its .tmp and .bak, the
// bytes through the pool reader and writer), as ratios to a bare read plus
// MD5 and a bare write of the same file in the same run.
//   workspace_pool_bench FOLDER [MACHINES [BANKS [ITERATIONS]]]
// Defaults: 500 machines of 16 banks, 3 iterations. Prints the mean times in
// milliseconds and "load_ratio" and "save_ratio".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/md5/Md5.h"
#include "welddata/record/GasTable.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace machineimage;
using Clock = std::chrono::steady_clock;

namespace {

// A machine of that many banks with every part used.
std::vector<uint8_t> MachineImage(unsigned banks, unsigned number) {
  // The part bytes go straight into the image, while the record collects an entry for each part.
  // RecordToImage then turns the record into directory blocks, which are copied to their groups.
  std::vector<uint8_t> image(kSize, 0);
  DeviceRecord r{};
  // Room for the 30 bytes of the name field and a terminator. The field itself is padded with
  // spaces and gets no terminator: "Bench machine 0007" fills 18 of the 30.
  char name[31];
  std::snprintf(name, sizeof(name), "Bench machine %04u", number);
  std::memset(r.settings.name, ' ', 30);
  std::memcpy(r.settings.name, name, std::strlen(name));
  std::memset(r.settings.factory, 'F', 30 * 6);
  for (unsigned b = 0; b < banks; ++b)
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned i = 0; i < kPartsPerGroup; ++i) {
        uint8_t* part = &image[PartOffset(b, g, i)];
        // The pattern shifts with part, group, bank and machine, so the file is not one block
        // repeated. The cast keeps the low 8 bits: a sum of 310 is stored as 54.
        for (int k = 0; k < 256; ++k) part[k] = uint8_t(k * 31 + i + g + b + number);
        part[14] = uint8_t(i % 8);
        part[15] = 0;
        // The entry is made from the part's bytes, so this has to follow the last change to them.
        r.parts[b][g][i] = PartEntry(part);
      }
  uint8_t directory[kDirectorySize];
  RecordToImage(r, directory, 0, BuiltinGasBlock());
  // Runs over kBanks and not over banks, so that unused banks get the directory blocks of an empty
  // record too.
  for (unsigned b = 0; b < kBanks; ++b)
    for (unsigned g = 0; g < 4; ++g)
      std::memcpy(&image[GroupOffset(b, g)], directory + b * kDirectoryBank + g * kBlock, kBlock);
  image[kIdent + kIdentFirmware] = 130;
  image[kIdent + kIdentModel] = 57;
  image[kIdent + kIdentLastGroup] = 3;
  // Any count above one sets the same flag, so 2 banks are marked just as 16 are.
  if (banks > 1) image[kIdent + kIdentFlags] = kSixteenBanks;
  return image;
}

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The baseline for loading: the file in one read, then the MD5 of its bytes. A short read counts
// as a failure.
bool BareRead(const std::wstring& path, std::vector<uint8_t>& bytes, uint8_t digest[16]) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  GetFileSizeEx(f, &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD got = 0;
  bool ok = ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size();
  CloseHandle(f);
  CMD5 md5;
  md5.Update(bytes.data(), uint32_t(bytes.size()));
  md5.FinalDigest(digest);
  return ok;
}

bool BareWrite(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  // The flush stands first in the expression so that it runs even after a failed write. With it
  // the measured time includes handing the data to the disk.
  ok = FlushFileBuffers(f) && ok;
  CloseHandle(f);
  return ok;
}

}  // namespace

// Saving runs first, because the load reads the Z4Pool.Bin that it leaves. The exit code is 2
// without a folder argument and 1 when a step fails.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: workspace_pool_bench FOLDER [MACHINES [BANKS [ITERATIONS]]]\n");
    return 2;
  }
  const std::wstring folder = std::wstring(argv[1]) + L"\\";
  const unsigned machines = argc > 2 ? unsigned(_wtoi(argv[2])) : 500;
  const unsigned banks = argc > 3 ? unsigned(_wtoi(argv[3])) : 16;
  const int iterations = argc > 4 ? _wtoi(argv[4]) : 3;
  const std::wstring pool = folder + L"Z4Pool.Bin", bare = folder + L"Bare.Bin";

  size_t fileSize = 0;
  {
    // The enclosing block frees this model before the load is timed.
    CWorkspaceModel model;
    model.BuildFixedShape();
    uint32_t top = model.FindRoot(itemflags::kDevicePool);
    for (unsigned m = 0; m < machines; ++m) {
      std::vector<uint8_t> image = MachineImage(banks, m);
      if (UpdateDeviceFromImage(model, image.data(), top, itemflags::kDevicePool, 0x38000000, 0x38000000, 0,
                                0, kTreeInsertLast) == kTreeItemNone) {
        std::fprintf(stderr, "machine %u: no item\n", m);
        return 1;
      }
    }
    double saveMs = 0, bareWriteMs = 0;
    for (int i = 0; i < iterations; ++i) {
      // The clock covers both making the bytes and storing them; the bare write then gets the same
      // bytes.
      auto start = Clock::now();
      std::vector<uint8_t> bytes = WritePool(model, 0, PoolKind::kDevices);
      FileErrorInfo error;
      if (!WriteStoreFile(pool, bytes, true, error)) {
        std::fprintf(stderr, "save failed\n");
        return 1;
      }
      saveMs += Ms(start);
      fileSize = bytes.size();
      start = Clock::now();
      if (!BareWrite(bare, bytes)) return 1;
      bareWriteMs += Ms(start);
    }
    std::printf("machines %u banks %u file_bytes %zu\n", machines, banks, fileSize);
    // The ratio divides the sums, since the number of iterations cancels out: 300 and 200 ms over
    // 3 runs print 100.0, 66.7 and 1.50.
    std::printf("save_ms %.1f bare_write_ms %.1f save_ratio %.2f\n", saveMs / iterations,
                bareWriteMs / iterations, saveMs / bareWriteMs);
  }
  double loadMs = 0, bareReadMs = 0;
  for (int i = 0; i < iterations; ++i) {
    // A new model for each run, with its fixed items made before the clock starts, so that each
    // load goes into an empty pool.
    CWorkspaceModel model;
    model.BuildFixedShape();
    auto start = Clock::now();
    std::vector<uint8_t> bytes;
    FileErrorInfo error;
    if (!ReadWholeFile(pool, bytes, false, error)) return 1;
    FileResult r = ReadPool(model, model.FindRoot(itemflags::kDevicePool), bytes.data(), bytes.size(),
                            PoolReadOptions{PoolKind::kDevices, false, false});
    loadMs += Ms(start);
    if (!r.ok) {
      std::fprintf(stderr, "load failed\n");
      return 1;
    }
    start = Clock::now();
    uint8_t digest[16];
    if (!BareRead(pool, bytes, digest)) return 1;
    bareReadMs += Ms(start);
  }
  std::printf("load_ms %.1f bare_read_md5_ms %.1f load_ratio %.2f\n", loadMs / iterations,
              bareReadMs / iterations, loadMs / bareReadMs);
  // Only the comparison file is removed; Z4Pool.Bin stays in the folder.
  DeleteFileW(bare.c_str());
  return 0;
}
