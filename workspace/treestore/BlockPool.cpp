#include "workspace/treestore/BlockPool.h"

#include <cstdlib>
#include <new>

namespace {
// Under the address sanitizer every block comes from the heap, so that a
// block used after it was given back is still found.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPassThrough = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif
#else
constexpr bool kPassThrough = false;
#endif
}  // namespace

bool CBlockPool::Pooling() { return !kPassThrough; }

CBlockPool::~CBlockPool() {
  for (void* chunk : m_chunks) std::free(chunk);
}

void* CBlockPool::Take(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (kPassThrough || bytes > kLargest) return std::malloc(bytes);
  const size_t c = ClassOf(bytes);
  if (FreeBlock* b = m_free[c]) {
    m_free[c] = b->next;
    return b;
  }
  const size_t size = (c + 1) * kGrain;
  if (m_left < size) {
    void* chunk = std::malloc(kChunk);
    if (!chunk) return nullptr;
    try {
      m_chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
      std::free(chunk);
      return nullptr;
    }
    // The rest of the old chunk (a multiple of the grain, smaller than the
    // largest class) serves its size class later.
    if (m_left) Give(m_cursor, m_left);
    m_cursor = static_cast<unsigned char*>(chunk);
    m_left = kChunk;
  }
  void* block = m_cursor;
  m_cursor += size;
  m_left -= size;
  return block;
}

void CBlockPool::Give(void* block, size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (kPassThrough || bytes > kLargest) {
    std::free(block);
    return;
  }
  const size_t c = ClassOf(bytes);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = m_free[c];
  m_free[c] = b;
}
