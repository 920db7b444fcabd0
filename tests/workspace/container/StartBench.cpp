// Speed of opening the workspace window over a device pool of many machines:
// from creating the window until its tree shows every machine of the pool,
// as a ratio to a bare read of the same pool file in the same run.
//   workspace_start_bench FOLDER [MACHINES [ITERATIONS]]
// Defaults: 500 one-bank machines with 12 parts each, 3 iterations. Prints
// the mean times in milliseconds and "start_ratio". Needs a display (Xvfb).
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/profile/DataPaths.h"
#include "tests/workspace/container/TreeReading.h"
#include "welddata/record/GasTable.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/PoolFormat.h"
#include "workspace/files/win/StoreFile.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace machineimage;
using Clock = std::chrono::steady_clock;

namespace {

// Answers each load or save error with "ignore" and drops warnings, so no dialog can stop the run
// or add a person's waiting time to it.
class CQuiet : public IFilePrompt {
 public:
  int AskLoad(const FileErrorInfo&) override { return kFileErrorIgnore; }
  int AskSave(const FileErrorInfo&, const std::wstring&) override { return kFileErrorIgnore; }
  void Warn(const std::wstring&) override {}
};

// One bank, three parts in each group.
std::vector<uint8_t> Machine(unsigned number) {
  // Bytes that nothing below sets stay zero.
  std::vector<uint8_t> image(kSize, 0);
  DeviceRecord r{};
  char name[31];
  std::snprintf(name, sizeof(name), "Start machine %04u", number);
  // The name field is 30 characters padded with spaces and takes no terminator: "Start machine
  // 0007" fills 18 of them and leaves 12 spaces.
  std::memset(r.settings.name, ' ', 30);
  std::memcpy(r.settings.name, name, std::strlen(name));
  for (unsigned g = 0; g < 4; ++g)
    for (unsigned i = 0; i < 3; ++i) {
      uint8_t* part = &image[PartOffset(0, g, i)];
      // The bytes vary with machine, group and part, so neighbouring parts differ. The sum wraps
      // at 256: for number 5, g 1 and i 2, byte 0 is 20 and byte 250 is 270 - 256 = 14.
      for (int k = 0; k < 256; ++k) part[k] = uint8_t(k + 7 * i + g + number);
      // Bytes 14 and 15 must be set before PartEntry reads the part, or the directory entry would
      // be made from the fill pattern.
      part[14] = uint8_t(i);
      part[15] = 0;
      r.parts[0][g][i] = PartEntry(part);
    }
  uint8_t directory[kDirectorySize];
  RecordToImage(r, directory, 0, BuiltinGasBlock());
  // RecordToImage leaves the groups' blocks one after another in directory; in the image each has
  // its own place, given by GroupOffset.
  for (unsigned g = 0; g < 4; ++g) std::memcpy(&image[GroupOffset(0, g)], directory + g * kBlock, kBlock);
  image[kIdent + kIdentModel] = 57;
  // The groups count from 0, so the last of the four is 3.
  image[kIdent + kIdentLastGroup] = 3;
  return image;
}

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Returns the bytes read, or 0 if the open or the read fails, if the read comes up short, or if
// the file is empty. The caller ends the run on 0.
size_t BareRead(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size;
  GetFileSizeEx(f, &size);
  std::vector<uint8_t> bytes(size_t(size.QuadPart));
  DWORD got = 0;
  const bool ok = ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size();
  CloseHandle(f);
  return ok ? bytes.size() : 0;
}

// The machines the tree control shows under the device pool's top item.
int ShownMachines(HWND tree, const std::wstring& poolLabel) {
  // Until the pool's item is in the tree the count is 0, which keeps the caller waiting.
  HTREEITEM pool = treetest::Find(tree, {poolLabel});
  return pool ? int(treetest::ChildTexts(tree, pool).size()) : 0;
}

}  // namespace

// Exits with 2 on missing arguments, 1 when a step fails, and 0 once the figures are printed.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: workspace_start_bench FOLDER [MACHINES [ITERATIONS]]\n");
    return 2;
  }
  const std::wstring folder = std::wstring(argv[1]) + L"\\";
  const unsigned machines = argc > 2 ? unsigned(_wtoi(argv[2])) : 500;
  const int iterations = argc > 3 ? _wtoi(argv[3]) : 3;
  CreateDirectoryW(folder.c_str(), nullptr);
  // Set before the default paths are asked for and before the window exists.
  z4::SetProgramFolderOverride(folder);
  InitCommonControls();
  const StorePaths paths = StorePaths::Defaults();
  {
    // This model lives only in this block, to write the pool file; the timed window has to fill
    // its own from disk.
    CWorkspaceModel model;
    model.BuildFixedShape();
    const uint32_t top = model.FindRoot(itemflags::kDevicePool);
    for (unsigned m = 0; m < machines; ++m) {
      std::vector<uint8_t> image = Machine(m);
      if (UpdateDeviceFromImage(model, image.data(), top, itemflags::kDevicePool, 0x38000000, 0x38000000, 0,
                                0, kTreeInsertLast) == kTreeItemNone) {
        std::fprintf(stderr, "machine %u: no item\n", m);
        return 1;
      }
    }
    FileErrorInfo error;
    if (!WriteStoreFile(paths.devicePool, WritePool(model, 0, PoolKind::kDevices), false, error)) {
      std::fprintf(stderr, "pool not written\n");
      return 1;
    }
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"StartBenchFrame";
  wc.hInstance = GetModuleHandleW(nullptr);
  RegisterClassW(&wc);
  HWND frameWnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                  700, nullptr, nullptr, wc.hInstance, nullptr);
  CWnd frame;
  frame.Attach(frameWnd);
  CQuiet prompt;
  double startMs = 0, bareMs = 0;
  size_t fileBytes = 0;
  for (int i = 0; i < iterations; ++i) {
    // The window writes the pool back when it closes: the next round reads
    // the same file again.
    WorkspaceSetup setup;
    setup.paths = paths;
    setup.prompt = &prompt;
    setup.addThisComputer = false;
    setup.client = [] { return static_cast<CZ4ToolClient*>(nullptr); };
    // Taken after the setup is filled, so only creating the window and filling the tree count.
    const auto start = Clock::now();
    CWorkspaceContainer* container = CreateWorkspaceContainer(&frame, 59648, setup);
    if (!container) return 1;
    const std::wstring poolLabel =
        container->Model().Label(container->Model().FindRoot(itemflags::kDevicePool));
    // Messages are dispatched between counts, so work the window has posted to itself can go on.
    // The loop does not sleep, which would round the time up; the counting itself is part of the
    // measured time.
    while (ShownMachines(container->Tree(), poolLabel) < int(machines)) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      // Gives up after ten minutes.
      if (Ms(start) > 600000) {
        std::fprintf(stderr, "the tree never showed %u machines\n", machines);
        return 1;
      }
    }
    // Added before the window is destroyed, so writing the pool back is not counted.
    startMs += Ms(start);
    container->DestroyWindow();
    const auto bare = Clock::now();
    fileBytes = BareRead(paths.devicePool);
    bareMs += Ms(bare);
    if (!fileBytes) return 1;
  }
  // The wrapper lets go of the handle before the window is destroyed, so it never holds a dead
  // one.
  frame.Detach();
  DestroyWindow(frameWnd);
  std::printf("machines %u file_bytes %zu\n", machines, fileBytes);
  // The ratio of the sums equals that of the means: 900 ms and 4.5 ms over 3 rounds print as
  // 300.0, 1.50 and 200.0.
  std::printf("start_ms %.1f bare_read_ms %.2f start_ratio %.1f\n", startMs / iterations, bareMs / iterations,
              startMs / bareMs);
  return 0;
}
