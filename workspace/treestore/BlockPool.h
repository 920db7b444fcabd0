#pragma once
// The heap under the store's data blocks. Blocks up to 1 KB (every item but
// a machine) are cut from 64 KB chunks and kept on free lists by size, so
// that loading a pool of hundreds of thousands of parts asks the system heap
// once per chunk, not once per item; freed blocks serve the next insertions
// of their size. Larger blocks come from the heap directly. Plain code.
#include <cstddef>
#include <vector>

class CBlockPool {
 public:
  CBlockPool() = default;
  CBlockPool(const CBlockPool&) = delete;
  CBlockPool& operator=(const CBlockPool&) = delete;
  ~CBlockPool();

  // A block of at least bytes (aligned to 16), or nullptr without memory.
  void* Take(size_t bytes);
  // Gives back a block Take gave for the same byte count; nullptr is ignored.
  void Give(void* block, size_t bytes);
  // False under the address sanitizer, which gets every block from the heap.
  static bool Pooling();

  static constexpr size_t kGrain = 16;
  static constexpr size_t kLargest = 1024;
  static constexpr size_t kChunk = 64 * 1024;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static size_t ClassOf(size_t bytes) { return (bytes + kGrain - 1) / kGrain - 1; }

  std::vector<void*> m_chunks;
  FreeBlock* m_free[kLargest / kGrain] = {};
  unsigned char* m_cursor = nullptr;
  size_t m_left = 0;
};
