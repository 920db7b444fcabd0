// What an item of the workspace costs: heap allocations and time per item
// for the bare store, for the data model's items (store, label and look),
// for a whole 16-bank machine turned into items and back into its image,
// and for rewriting a payload of the same size, which must allocate nothing.
// Times are also given as ratios to copying the same bytes in the same run.
//   workspace_item_bench [MACHINES]   (default 20 machines of 16 banks)
// Not a test: it prints its figures and fails only when something breaks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "welddata/record/GasTable.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

using namespace machineimage;
using Clock = std::chrono::steady_clock;

namespace {
size_t g_allocations = 0;
}  // namespace

// Every C++ allocation of the process is counted (the store's data blocks
// come from its own block pool, which asks the heap once per 64 KB).
void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// A 16-bank machine with every part used.
std::vector<uint8_t> FullMachine(unsigned number) {
  std::vector<uint8_t> image(kSize, 0);
  DeviceRecord r{};
  std::memset(r.settings.name, ' ', 30);
  std::snprintf(r.settings.name, 30, "Bench %04u", number);
  std::memset(r.settings.factory, 'F', 30 * 6);
  r.settings.accessedVersion = 2042;
  for (unsigned b = 0; b < kBanks; ++b)
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned i = 0; i < kPartsPerGroup; ++i) {
        uint8_t* part = &image[PartOffset(b, g, i)];
        for (int k = 0; k < 256; ++k) part[k] = uint8_t(k * 31 + i + g + b + number);
        part[14] = uint8_t(i % 8);
        std::memcpy(part + 176, "Bench part name     ", 20);
        r.parts[b][g][i] = PartEntry(part);
      }
  uint8_t directory[kDirectorySize];
  RecordToImage(r, directory, 0, BuiltinGasBlock());
  for (unsigned b = 0; b < kBanks; ++b)
    for (unsigned g = 0; g < 4; ++g)
      std::memcpy(&image[GroupOffset(b, g)], directory + b * kDirectoryBank + g * kBlock, kBlock);
  image[kIdent + kIdentFirmware] = 130;
  image[kIdent + kIdentModel] = 57;
  image[kIdent + kIdentLastGroup] = 3;
  image[kIdent + kIdentFlags] = kSixteenBanks;
  return image;
}

struct Figure {
  const char* what;
  size_t items;
  size_t allocations;
  double ms;
};

void Print(const Figure& f, double copyMsPerItem) {
  const double perItem = f.ms / double(f.items);
  std::printf("%-34s items %8zu  allocations/item %6.2f  us/item %7.3f  ratio_to_copy %7.1f\n", f.what, f.items,
              double(f.allocations) / double(f.items), perItem * 1000.0,
              copyMsPerItem > 0 ? perItem / copyMsPerItem : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned machines = argc > 1 ? unsigned(std::atoi(argv[1])) : 20;
  std::vector<std::vector<uint8_t>> images;
  for (unsigned m = 0; m < machines; ++m) images.push_back(FullMachine(m));
  const size_t itemsPerMachine = 1 + kBanks * 4 * (1 + kPartsPerGroup) + 2;
  const size_t items = itemsPerMachine * machines;

  // The baseline: copying every part record's bytes once.
  std::vector<uint8_t> sink(sizeof(PartRecord));
  auto start = Clock::now();
  for (const auto& image : images)
    for (size_t at = 0; at + sizeof(PartRecord) <= kBanks * kBankSize; at += kBlock) {
      std::memcpy(sink.data(), &image[at], sizeof(PartRecord));
      sink[0] ^= sink[1];
    }
  const double copyMsPerItem = Ms(start) / double(machines * kBanks * 4 * 32);

  std::vector<Figure> figures;
  {
    // What the store's own parts cost: a block from the heap per item, and
    // a handle map entry per item.
    std::vector<void*> blocks(items);
    size_t before = g_allocations;
    start = Clock::now();
    for (size_t i = 0; i < items; ++i) blocks[i] = std::malloc(sizeof(PartRecord) + 16);
    figures.push_back({"baseline: malloc of the blocks", items, g_allocations - before, Ms(start)});
    for (void* b : blocks) std::free(b);
    std::unordered_map<uint32_t, uint32_t> map;
    before = g_allocations;
    start = Clock::now();
    for (uint32_t i = 0; i < items; ++i) map[1235 + i] = i;
    figures.push_back({"baseline: a hash map entry", items, g_allocations - before, Ms(start)});
  }
  {
    CTreeMgr store;
    PartRecord part{};
    size_t before = g_allocations;
    start = Clock::now();
    // The shape of machines: a machine node, 64 groups of 31 parts, two lists.
    uint32_t root = store.InsertItem(0, 0, nullptr, kTreeInsertRoot, kTreeInsertLast);
    size_t inserted = 0;  // the root aside
    for (unsigned m = 0; m < machines; ++m) {
      DeviceRecord record{};
      uint32_t machine = store.InsertItem(0x4000, sizeof(record), &record, root, kTreeInsertLast);
      for (uint32_t key = 0; key < kBanks * 4; ++key) {
        uint32_t group = store.InsertItem(0x2000, 4, &key, machine, kTreeInsertLast);
        for (unsigned i = 0; i < kPartsPerGroup; ++i)
          if (store.InsertItem(0x1000, sizeof(part), &part, group, kTreeInsertLast) == kTreeItemNone) return 1;
        inserted += 1 + kPartsPerGroup;
      }
      store.InsertItem(0x800, 0, nullptr, machine, kTreeInsertLast);
      store.InsertItem(0x400, 0, nullptr, machine, kTreeInsertLast);
      inserted += 3;  // the machine and its lists
    }
    if (inserted != items) return 1;
    figures.push_back({"store: insert", items, g_allocations - before, Ms(start)});

    before = g_allocations;
    start = Clock::now();
    size_t rewritten = 0;
    for (uint32_t h = store.Tree().GetNextItem(kTreeItemNone, kTreeItemNone); h != kTreeItemNone;
         h = store.Tree().GetNextItem(h, kTreeItemNone)) {
      uint32_t size = 0;
      store.GetItemData(h, nullptr, &size);
      if (size != sizeof(part)) continue;
      part.index = uint8_t(rewritten++);
      if (store.SetItemData(h, 0x1000, sizeof(part), &part) != 1) return 1;
    }
    figures.push_back({"store: same-size rewrite", rewritten, g_allocations - before, Ms(start)});
  }

  double buildMs = 0, backMs = 0;
  size_t buildAllocations = 0, backAllocations = 0;
  {
    CWorkspaceModel model;
    model.BuildFixedShape();
    uint32_t pool = model.FindRoot(itemflags::kDevicePool);
    std::vector<uint32_t> items;
    size_t before = g_allocations;
    start = Clock::now();
    for (const auto& image : images) {
      uint32_t machine = UpdateDeviceFromImage(model, image.data(), pool, itemflags::kDevicePool, 0x38000000,
                                               0x38000000, 0, 0, kTreeInsertLast);
      if (machine == kTreeItemNone) return 1;
      items.push_back(machine);
    }
    buildMs = Ms(start);
    buildAllocations = g_allocations - before;
    std::vector<uint8_t> back(kSize);
    before = g_allocations;
    start = Clock::now();
    for (size_t m = 0; m < items.size(); ++m) {
      if (!BuildDeviceImage(model, items[m], back.data())) return 1;
      if (std::memcmp(&back[PartOffset(5, 2, 7)], &images[m][PartOffset(5, 2, 7)], 256) != 0) return 1;
    }
    backMs = Ms(start);
    backAllocations = g_allocations - before;
  }
  figures.push_back({"model: image to machine items", items, buildAllocations, buildMs});
  figures.push_back({"model: machine items to image", items, backAllocations, backMs});

  std::printf("machines %u of 16 banks, %zu items each\n", machines, itemsPerMachine);
  for (const Figure& f : figures) Print(f, copyMsPerItem);
  return 0;
}
